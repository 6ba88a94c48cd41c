/*
 * Sends JSON requests to the service with libcurl and turns every answer, timeout, cancellation or
 * network failure into one result type. `apiResult` builds the headers, picks token and device id,
 * blocks writes under a read-only token, then hands over to `send`, which blocks the calling
 * thread until the transfer ends. The answer then passes the gate handler, the global 401 handler
 * and the /me observers before it is returned. Handlers are shared state under `wiringMutex_`:
 * they are copied under the lock and called after it is released, so a handler may itself call a
 * setter without deadlock.
 */
#include "lib/api_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "lib/diagnostics.hpp"
#include "lib/service_contract.hpp"

namespace lumbara {

std::string_view clientPlatform() {
#if defined(_WIN32)
  return "desktop-windows";
#elif defined(__APPLE__)
  return "desktop-macos";
#else
  return "desktop-linux";
#endif
}

// Trailing slashes go because paths are appended as they are and bring their own. An empty
// setting, or one made of slashes only, falls back to the development address.
std::string resolveBase(std::string_view configured) {
  std::string base(configured);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base.empty() ? std::string(DEVELOPMENT_BASE_URL) : base;
}

// An outdated client is recognised by the status alone, and missing details just stay empty. A
// revoked session needs both the 401 and the code in the body, since a plain 401 is not a gate.
std::optional<GateSignal> gateSignalFor(int status, const Json& body) {
  if (status == contract::STATUS_UPDATE_REQUIRED) {
    GateSignal signal{"update-required"};
    signal.minVersion = nonEmptyText(body, "minVersion");
    signal.downloadUrl = nonEmptyText(body, "downloadUrl");
    signal.message = nonEmptyText(body, contract::FIELD_MESSAGE);
    if (!signal.message) signal.message = nonEmptyText(body, contract::FIELD_ERROR);
    return signal;
  }
  if (status == contract::STATUS_UNAUTHORIZED && nonEmptyText(body, contract::FIELD_CODE) == contract::CODE_SESSION_REVOKED)
    return GateSignal{"session-revoked"};
  return std::nullopt;
}

namespace {

// application/x-www-form-urlencoded, as a browser's URLSearchParams writes it.
std::string formEncode(std::string_view text) {
  std::string out;
  // Works byte by byte, and unsigned so that bytes above 127 are valid input for `isalnum`. "a
  // b&c" becomes "a+b%26c", and a two-byte UTF-8 letter becomes two escapes.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') out.push_back(static_cast<char>(c));
    else if (c == ' ') out.push_back('+');
    else out += fmt::format("%{:02X}", c);
  }
  return out;
}

std::string queryText(const Json& value) {
  // Taken without the quotes that `dump()` would add.
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  if (value.is_number_float()) {
    double d = value.get<double>();
    // Whole numbers lose their fraction, so 5.0 is sent as "5" while 2.5 stays "2.5". From 1e21
    // on, the JSON form is used, the same point at which JavaScript switches to exponents.
    if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 1e21) return fmt::format("{:.0f}", d);
    return Json(d).dump();
  }
  return value.dump();
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Ordered headers where a later value for the same name (any case) replaces the earlier one.
void setHeader(std::vector<std::pair<std::string, std::string>>& headers, std::string_view name, std::string value) {
  std::string key = lower(name);
  for (auto& [existing, existingValue] : headers)
    if (lower(existing) == key) {
      // The header keeps its place and its first spelling; only the value changes.
      existingValue = std::move(value);
      return;
    }
  headers.emplace_back(std::string(name), std::move(value));
}

// A line break would end the header early and let the rest pass as another header; a NUL would cut
// the text short when it is handed to curl as a C string.
bool validHeaderText(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

Json readBody(int status, const std::string& text) {
  if (status == 204 || status == 205 || text.empty()) return nullptr;
  // Text that is not JSON, such as a proxy's error page, is kept as a JSON string, so an
  // unreadable answer does not turn into a failure of its own.
  if (auto parsed = parseJson(text)) return std::move(*parsed);
  return text;
}

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

}  // namespace

// State that outlives single requests. Each `send` makes its own curl handles, so without this
// share every call would repeat the DNS lookup and the TLS handshake.
struct ApiClient::Shared {
  CURLSH* share = nullptr;
  std::mutex locks[CURL_LOCK_DATA_LAST];
  Shared() {
    // A function-local static is initialised once, even if several threads build clients at the
    // same time, and before the first share handle is made.
    static CurlGlobal global;
    share = curl_share_init();
    // One mutex per kind of shared data. The access mode is ignored, so readers exclude each other
    // as well.
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data data, curl_lock_access, void* self) {
      static_cast<Shared*>(self)->locks[data].lock();
    });
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data data, void* self) {
      static_cast<Shared*>(self)->locks[data].unlock();
    });
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  ~Shared() { curl_share_cleanup(share); }
};

struct ApiClient::Transfer {
  enum class Outcome { Answered, Failed, TimedOut, Canceled } outcome = Outcome::Failed;
  int status = 0;
  std::string body;
  ResponseHeaders headers;
  std::string failure;  // curl's reason, for diagnostics
};

ApiClient::ApiClient(std::string baseUrl, TokenStore& tokens)
    : baseUrl_(resolveBase(baseUrl)), tokens_(tokens), shared_(std::make_unique<Shared>()) {}

ApiClient::~ApiClient() = default;

// Null parameters are left out. A path that already has a query is extended: "/x?a=1" with b =
// true gives "/x?a=1&b=true".
std::string ApiClient::buildUrl(std::string_view path, const std::vector<std::pair<std::string, Json>>& query) const {
  std::string url = baseUrl_ + std::string(path);
  std::string encoded;
  for (const auto& [name, value] : query) {
    if (value.is_null()) continue;
    encoded += fmt::format("{}{}={}", encoded.empty() ? "" : "&", formEncode(name), formEncode(queryText(value)));
  }
  if (!encoded.empty()) url += (path.find('?') == std::string_view::npos ? "?" : "&") + encoded;
  return url;
}

// Runs one transfer to its end on the calling thread. It reports problems through the outcome, and
// the status is set only when the service answered.
ApiClient::Transfer ApiClient::send(const std::string& method, const std::string& url,
                                    const std::vector<std::pair<std::string, std::string>>& headers,
                                    const std::string* body, double timeoutMs, const CancellationToken& signal) {
  Transfer transfer;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_SHARE, shared_->share);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // Keeps curl from using signals for timeouts, which is unsafe in a program with several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  // Redirects are held to the same protocols, so an answer cannot send the client to a local file.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 20L);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);

  if (method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // The length is given explicitly, so a NUL byte would not end the body. Curl keeps only the
    // pointer to the data, so the body must stay alive until the transfer is over.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body ? body->size() : 0));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body ? body->c_str() : "");
    // Replaces just the method word; the body is still sent the way a POST sends it.
    if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    // By default curl turns a POST into a GET on a 301 or 302, which would drop the body. A 303
    // still switches to GET.
    curl_easy_setopt(h, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_301 | CURL_REDIR_POST_302));
  }

  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> list(nullptr, curl_slist_free_all);
  // An empty value removes the header curl may add for larger bodies, which would make it wait for
  // a "100 Continue" first.
  curl_slist* raw = curl_slist_append(nullptr, "Expect:");
  for (const auto& [name, value] : headers) raw = curl_slist_append(raw, fmt::format("{}: {}", name, value).c_str());
  list.reset(raw);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());

  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* self) -> size_t {
    static_cast<Transfer*>(self)->body.append(data, size * count);
    // Reporting fewer bytes than were received would make curl abort the transfer.
    return size * count;
  });
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, +[](char* data, size_t size, size_t count, void* self) -> size_t {
    auto* t = static_cast<Transfer*>(self);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) t->headers.clear();  // a new answer (redirect, 100 Continue)
    auto colon = line.find(':');
    if (colon != std::string_view::npos) {
      std::string name = lower(line.substr(0, colon));
      auto value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.remove_suffix(1);
      auto& slot = t->headers[name];
      // Repeated headers are joined, so two lines with "a" and "b" become "a, b".
      slot = slot.empty() ? std::string(value) : slot + ", " + std::string(value);
    }
    return size * count;
  });

  // The multi interface lets a cancellation or a deadline end the request at once.
  struct Waker {
    // Held by shared pointer, as the cancel callback may run on another thread. `multi` is
    // non-null just while the handle may be woken.
    std::mutex mutex;
    CURLM* multi = nullptr;
    bool cancelled = false;
  };
  auto waker = std::make_shared<Waker>();
  CURLM* multi = curl_multi_init();
  waker->multi = multi;
  curl_multi_add_handle(multi, h);
  auto subscription = signal.onCancel([waker] {
    std::lock_guard lock(waker->mutex);
    waker->cancelled = true;
    if (waker->multi) curl_multi_wakeup(waker->multi);
  });

  // Zero, negative, infinite and NaN timeouts all mean no deadline.
  const bool hasDeadline = std::isfinite(timeoutMs) && timeoutMs > 0;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(hasDeadline ? static_cast<long long>(timeoutMs) : 0);
  int running = 1;
  CURLcode result = CURLE_OK;
  bool finished = false;
  while (true) {
    // Comes before the cancel and deadline checks, so a transfer that has just finished counts as
    // finished.
    CURLMcode mc = curl_multi_perform(multi, &running);
    if (mc != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      transfer.failure = curl_multi_strerror(mc);
      finished = true;
    }
    int pending = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &pending))
      if (msg->msg == CURLMSG_DONE) {
        result = msg->data.result;
        finished = true;
      }
    if (finished || running == 0) break;
    {
      // The flag is what ends the loop; the wakeup merely cuts the wait short, so the loop gets
      // here sooner.
      std::lock_guard lock(waker->mutex);
      if (waker->cancelled) {
        transfer.outcome = Transfer::Outcome::Canceled;
        break;
      }
    }
    // Waits for at most a second, or until the deadline if that is nearer: with 250 ms left it
    // polls for 250. Traffic or a wakeup ends the wait early.
    int waitMs = 1000;
    if (hasDeadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) {
        transfer.outcome = Transfer::Outcome::TimedOut;
        break;
      }
      waitMs = static_cast<int>(std::min<long long>(left, waitMs));
    }
    curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
  }

  signal.unsubscribe(subscription);
  {
    std::lock_guard lock(waker->mutex);
    // Must happen under the lock and before the cleanup below, or a late cancellation could wake a
    // handle that is already freed.
    waker->multi = nullptr;
  }
  curl_multi_remove_handle(multi, h);
  curl_multi_cleanup(multi);

  // `result` is still CURLE_OK after these two exits, so without this check they would be taken
  // for answers.
  if (transfer.outcome == Transfer::Outcome::TimedOut || transfer.outcome == Transfer::Outcome::Canceled)
    return transfer;
  if (result != CURLE_OK) {
    transfer.outcome = Transfer::Outcome::Failed;
    if (transfer.failure.empty()) transfer.failure = curl_easy_strerror(result);
    return transfer;
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  transfer.status = static_cast<int>(status);
  transfer.outcome = Transfer::Outcome::Answered;
  return transfer;
}

// Network and HTTP failures come back inside the result. A caller's header with an empty name, a
// line break or a NUL throws instead, before anything is sent.
ApiResult ApiClient::apiResult(std::string_view path, const ApiOptions& options) {
  // 1. Standard headers, then the caller's.
  std::vector<std::pair<std::string, std::string>> headers;
  setHeader(headers, contract::HEADER_APP_VERSION, std::string(CLIENT_VERSION));
  setHeader(headers, contract::HEADER_APP_PLATFORM, std::string(clientPlatform()));
  for (const auto& [name, value] : options.headers) {
    if (name.empty() || !validHeaderText(name) || !validHeaderText(value))
      throw std::invalid_argument("request header with a line break");
    setHeader(headers, name, value);
  }

  // 2. Token and method.
  std::optional<std::string> token = options.token ? options.token : tokens_.get();
  const std::string method = options.method.empty() ? "GET" : options.method;

  // 3. A read-only token never writes: refused here, nothing is sent.
  if (method != "GET" && token && isReadOnlyToken(*token)) {
    // Shaped like a refusal from the service, so callers need no special case for it.
    Json body = {{contract::FIELD_ERROR, READ_ONLY_MESSAGE}, {contract::FIELD_CODE, contract::CODE_READ_ONLY}};
    ApiResult refused;
    refused.status = 403;
    refused.error = errorFor(403, body);
    refused.body = body;
    // Callers that opted out of global handling get the error without the toast.
    if (!options.skipGlobalUnauthorized) {
      std::function<void(std::string_view, std::string_view)> toast;
      {
        std::lock_guard lock(wiringMutex_);
        toast = toastHandler_;
      }
      if (toast) toast("impersonation-read-only", READ_ONLY_MESSAGE);
    }
    return refused;
  }

  // 4. Authorization and content type.
  if (token && !token->empty() && validHeaderText(*token))
    setHeader(headers, contract::HEADER_AUTHORIZATION, "Bearer " + *token);
  // Declared outside the branch because `send` passes a pointer to this text on to curl.
  std::string bodyText;
  if (options.body) {
    bodyText = options.body->dump();
    setHeader(headers, "Content-Type", "application/json");
  }

  // 5. Device id.
  std::optional<std::string> deviceId;
  // An explicit id wins over the provider. An explicit empty one also does, and so suppresses the
  // header.
  if (options.deviceId) {
    deviceId = *options.deviceId;
  } else if (options.sendDeviceId) {
    std::function<std::optional<std::string>()> provider;
    {
      std::lock_guard lock(wiringMutex_);
      provider = deviceIdProvider_;
    }
    if (provider) {
      try {
        deviceId = provider();
      } catch (...) {
        // A failing provider costs the request its device header, not the request itself.
        deviceId.reset();
      }
    }
  }
  if (deviceId && !deviceId->empty() && validHeaderText(*deviceId))
    setHeader(headers, contract::HEADER_DEVICE_ID, *deviceId);

  // 6–8. Send under the deadline and the caller's cancellation.
  Transfer transfer = send(method, buildUrl(path, options.query), headers, options.body ? &bodyText : nullptr,
                           options.timeoutMs, options.signal);
  if (transfer.outcome != Transfer::Outcome::Answered) {
    ApiResult failed;
    if (transfer.outcome == Transfer::Outcome::TimedOut) {
      failed.error = timeoutError(static_cast<long>(options.timeoutMs));
    } else if (transfer.outcome == Transfer::Outcome::Canceled || options.signal.cancelled()) {
      // Also covers a transfer that failed on its own while the caller was cancelling: the caller
      // sees the abort, not a network error.
      failed.error = abortError();
    } else {
      diag::warn("[api]", "{} {} failed: {}", method, path, transfer.failure);
      failed.error = networkError();
    }
    return failed;
  }

  // 9. Body.
  ApiResult result;
  result.status = transfer.status;
  Json body = readBody(transfer.status, transfer.body);
  result.headers = std::move(transfer.headers);

  // 10. Gate signals come before anything else is done with the answer.
  if (auto gate = gateSignalFor(transfer.status, body)) {
    // Does not end the processing: a 401 with the revoked code reaches this handler and then the
    // global 401 handler too.
    std::function<void(const GateSignal&)> handler;
    {
      std::lock_guard lock(wiringMutex_);
      handler = gateHandler_;
    }
    if (handler) {
      try {
        handler(*gate);
      } catch (...) {
        diag::warn("[api]", "gate handler threw");
      }
    }
  }

  // 11. The global 401 handler, unless the caller chose its own token or opted out.
  if (transfer.status == 401 && !options.token && !options.skipGlobalUnauthorized) {
    std::function<void()> handler;
    {
      std::lock_guard lock(wiringMutex_);
      handler = unauthorizedHandler_;
    }
    if (handler) {
      try {
        handler();
      } catch (...) {
        diag::warn("[api]", "unauthorized handler threw");
      }
    }
  }

  // 12. Success.
  if (transfer.status >= 200 && transfer.status < 300) {
    // Observers see the body before it is moved into the result. The path must match exactly, and
    // failed answers are not reported to them.
    if (method == "GET" && path == contract::ME) meObservers_.notify("[api]", "/me observer threw", body);
    result.ok = true;
    result.data = std::move(body);
    return result;
  }

  // 13. Failure.
  result.error = errorFor(transfer.status, body);
  result.body = std::move(body);
  return result;
}

std::expected<Json, ApiError> ApiClient::api(std::string_view path, const ApiOptions& options) {
  ApiResult result = apiResult(path, options);
  // Each failing path in `apiResult` sets `error`, which makes the dereference valid. Status,
  // headers and the error body are dropped here.
  if (!result.ok) return std::unexpected(std::move(*result.error));
  return std::move(result.data);
}

void ApiClient::setDeviceIdProvider(std::function<std::optional<std::string>()> provider) {
  // A request that has already copied the earlier provider may still call it after this returns;
  // the same holds for the other setters.
  std::lock_guard lock(wiringMutex_);
  deviceIdProvider_ = std::move(provider);
}
void ApiClient::setUnauthorizedHandler(std::function<void()> handler) {
  std::lock_guard lock(wiringMutex_);
  unauthorizedHandler_ = std::move(handler);
}
void ApiClient::setApiGateHandler(std::function<void(const GateSignal&)> handler) {
  std::lock_guard lock(wiringMutex_);
  gateHandler_ = std::move(handler);
}
void ApiClient::setToastHandler(std::function<void(std::string_view, std::string_view)> handler) {
  std::lock_guard lock(wiringMutex_);
  toastHandler_ = std::move(handler);
}

Subscription ApiClient::onMeResponse(std::function<void(const Json&)> observer) {
  return meObservers_.add(std::move(observer));
}

}  // namespace lumbara
