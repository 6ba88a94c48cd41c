/*
 * Turns a path and options into one HTTP exchange and reports the outcome as an ApiResult.
 * apiResult gathers headers, token and device id, hands the blocking transfer to the event loop,
 * and suspends until it ends. On resuming it runs the gate handler, then the unauthorized handler,
 * then the /me observers, each under its own condition, before the caller sees the result. The
 * setters install the providers and handlers it consults, and api reduces the result to either
 * data or an error.
 */
#include "net/api_client.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "base/diagnostics.hpp"
#include "base/text.hpp"
#include "contract/service_contract.hpp"
#include "contract/token_claims.hpp"

namespace lumbara {

// Chosen at compile time; anything that is neither Windows nor an Apple system reports as Linux.
std::string_view clientPlatform() {
#if defined(_WIN32)
  return "desktop-windows";
#elif defined(__APPLE__)
  return "desktop-macos";
#else
  return "desktop-linux";
#endif
}

// Trailing slashes are dropped because buildUrl appends the path directly: "host//" plus "/me"
// must give "host/me". A value that is empty or only slashes falls back to the development
// address.
std::string resolveBase(std::string_view configured) {
  std::string base(configured);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base.empty() ? std::string(DEVELOPMENT_BASE_URL) : base;
}

// An update is signalled by the status alone, with its details optional, whereas a 401 counts as a
// revoked session only when the body carries that code. Other answers give no signal.
std::optional<GateSignal> gateSignalFor(int status, const Json& body) {
  if (status == contract::STATUS_UPDATE_REQUIRED) {
    GateSignal signal{"update-required"};
    signal.minVersion = nonEmptyText(body, "minVersion");
    signal.downloadUrl = nonEmptyText(body, "downloadUrl");
    signal.message = nonEmptyText(body, contract::FIELD_MESSAGE);
    if (!signal.message) signal.message = nonEmptyText(body, contract::FIELD_ERROR);
    return signal;
  }
  if (status == contract::STATUS_UNAUTHORIZED &&
      nonEmptyText(body, contract::FIELD_CODE) == contract::CODE_SESSION_REVOKED)
    return GateSignal{"session-revoked"};
  return std::nullopt;
}

std::string formEncode(std::string_view text) {
  std::string out;
  // Taking each byte as unsigned keeps isalnum defined above 127 and the escape at two digits. For
  // example "a b&c" becomes "a+b%26c".
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_')
      out.push_back(static_cast<char>(c));
    else if (c == ' ')
      out.push_back('+');
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

// Keeps the order of the pairs and any repeated names. Empty parts are skipped and a name without
// "=" gets an empty value, so "?a=1&&b" gives a with "1" and b with "".
std::vector<std::pair<std::string, std::string>> formDecode(std::string_view query) {
  if (query.starts_with('?')) query.remove_prefix(1);
  auto decoded = [](std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (c == '+') {
        out.push_back(' ');
      } else if (c == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                 std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
        out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
        i += 2;
      } else {
        // An incomplete or malformed escape is kept as it stands: "100%" decodes to "100%".
        out.push_back(c);
      }
    }
    return out;
  };
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!query.empty()) {
    std::size_t end = query.find('&');
    std::string_view part = query.substr(0, end);
    if (!part.empty()) {
      // Splits at the first "=" and before decoding, so "a=b=c" gives the value "b=c" and an
      // escaped "=" in a name does not split it.
      std::size_t eq = part.find('=');
      pairs.emplace_back(decoded(part.substr(0, eq)),
                         eq == std::string_view::npos ? std::string() : decoded(part.substr(eq + 1)));
    }
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return pairs;
}

namespace {

std::string queryText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  if (value.is_number_float()) {
    double d = value.get<double>();
    // Whole numbers are written without a fraction, so 5.0 is sent as "5"; other floating values
    // use their JSON form.
    if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 1e21) return fmt::format("{:.0f}", d);
    return Json(d).dump();
  }
  // Arrays and objects travel as compact JSON text.
  return value.dump();
}

// Ordered headers where a later value for the same name (any case) replaces the earlier one.
void setHeader(std::vector<std::pair<std::string, std::string>>& headers, std::string_view name, std::string value) {
  std::string key = asciiLowercase(name);
  for (auto& [existing, existingValue] : headers)
    if (asciiLowercase(existing) == key) {
      // The replaced header keeps its position and the spelling of its first use.
      existingValue = std::move(value);
      return;
    }
  headers.emplace_back(std::string(name), std::move(value));
}

// A line break inside a value would end the header and begin another. Callers' headers that fail
// this raise an exception, while a failing token or device id is left out of the request.
bool validHeaderText(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// An answer without content becomes null, and text that is not JSON becomes a JSON string, so
// later steps have a Json value in every case.
Json readBody(int status, const std::string& text) {
  if (status == 204 || status == 205 || text.empty()) return nullptr;
  if (auto parsed = parseJson(text)) return std::move(*parsed);
  return text;
}
}  // namespace

// The transport is shared so that each transfer running on the loop can hold its own reference to
// it.
ApiClient::ApiClient(EventLoop& loop, std::string baseUrl)
    : loop_(loop), baseUrl_(resolveBase(baseUrl)), transport_(std::make_shared<HttpTransport>()) {}

ApiClient::~ApiClient() = default;

std::string ApiClient::buildUrl(std::string_view path, const std::vector<std::pair<std::string, Json>>& query) const {
  std::string url = baseUrl_ + std::string(path);
  std::string encoded;
  for (const auto& [name, value] : query) {
    // A null value leaves the parameter out altogether, while an empty string is sent as "name=".
    if (value.is_null()) continue;
    encoded += fmt::format("{}{}={}", encoded.empty() ? "" : "&", formEncode(name), formEncode(queryText(value)));
  }
  // A path that already has a query is extended: "/x?a=1" with b set to 2 gives "/x?a=1&b=2".
  if (!encoded.empty()) url += (path.find('?') == std::string_view::npos ? "?" : "&") + encoded;
  return url;
}

Task<HttpResponse> ApiClient::exchange(HttpRequest request) {
  auto work =
      loop_.blocking([transport = transport_, request = std::move(request)] { return transport->perform(request); });
  HttpResponse response = co_await work;
  co_return response;
}

// Path and options are taken by value because the coroutine suspends during the transfer and still
// needs them afterwards.
Task<ApiResult> ApiClient::apiResult(std::string path, ApiOptions options) {
  CHECK_SEQUENCE(sequence_);
  // 1. Standard headers, then the caller's.
  std::vector<std::pair<std::string, std::string>> headers;
  // Set before the caller's headers, so a caller can replace either one by using the same name.
  setHeader(headers, contract::HEADER_APP_VERSION, std::string(CLIENT_VERSION));
  setHeader(headers, contract::HEADER_APP_PLATFORM, std::string(clientPlatform()));
  for (const auto& [name, value] : options.headers) {
    if (name.empty() || !validHeaderText(name) || !validHeaderText(value))
      throw std::invalid_argument("request header with a line break");
    setHeader(headers, name, value);
  }

  // 2. Token and method.
  std::optional<std::string> token = options.token;
  // The provider is asked only when the caller gave no token. An explicitly empty token therefore
  // skips the provider and sends no Authorization header.
  if (!token && tokenProvider_) token = tokenProvider_();
  const std::string method = options.method.empty() ? "GET" : options.method;

  // 3. A read-only token never writes: refused here, nothing is sent.
  if (method != "GET" && token && isReadOnlyToken(*token)) {
    // Built in the shape of a service error body, so errorFor handles it like a real 403 answer.
    Json body = {{contract::FIELD_ERROR, READ_ONLY_MESSAGE}, {contract::FIELD_CODE, contract::CODE_READ_ONLY}};
    ApiResult refused;
    refused.status = 403;
    refused.error = errorFor(403, body);
    refused.body = body;
    if (!options.skipGlobalUnauthorized && toastHandler_) toastHandler_("impersonation-read-only", READ_ONLY_MESSAGE);
    co_return refused;
  }

  // 4. Authorization and content type.
  if (token && !token->empty() && validHeaderText(*token))
    setHeader(headers, contract::HEADER_AUTHORIZATION, "Bearer " + *token);
  HttpRequest request;
  if (options.body) {
    request.body = options.body->dump();
    // Applied after the caller's headers, so a request with a body replaces any Content-Type the
    // caller chose.
    setHeader(headers, "Content-Type", "application/json");
  }

  // 5. Device id.
  std::optional<std::string> deviceId;
  // An explicit id wins even when sendDeviceId is off, and an explicitly empty one suppresses the
  // header.
  if (options.deviceId) {
    deviceId = *options.deviceId;
  } else if (options.sendDeviceId) {
    if (deviceIdProvider_) {
      // A failing provider costs only the header; the request still goes out.
      try {
        deviceId = deviceIdProvider_();
      } catch (...) {
        deviceId.reset();
      }
    }
  }
  if (deviceId && !deviceId->empty() && validHeaderText(*deviceId))
    setHeader(headers, contract::HEADER_DEVICE_ID, *deviceId);

  // 6–8. Send under the deadline and the caller's cancellation.
  request.method = method;
  request.url = buildUrl(path, options.query);
  request.headers = std::move(headers);
  request.timeoutMs = options.timeoutMs;
  request.signal = options.signal;
  // The request is moved into the work here, so the code below reads method, path and options
  // instead. The transport is captured by value, not reached through this.
  auto exchange =
      loop_.blocking([transport = transport_, request = std::move(request)] { return transport->perform(request); });
  HttpResponse transfer = co_await exchange;
  if (transfer.outcome != HttpResponse::Outcome::Answered) {
    ApiResult failed;
    // Checked first, so a transfer that timed out is reported as a timeout even if the caller has
    // cancelled as well.
    if (transfer.outcome == HttpResponse::Outcome::TimedOut) {
      failed.error = timeoutError(static_cast<long>(options.timeoutMs));
    } else if (transfer.outcome == HttpResponse::Outcome::Canceled || options.signal.cancelled()) {
      // Also covers a transfer that failed in some other way after the caller cancelled, so it is
      // not logged as a network failure.
      failed.error = abortError();
    } else {
      diag::warn("[api]", "{} {} failed: {}", method, path, transfer.failure);
      failed.error = networkError();
    }
    co_return failed;
  }

  // 9. Body.
  ApiResult result;
  result.status = transfer.status;
  Json body = readBody(transfer.status, transfer.body);
  result.headers = std::move(transfer.headers);

  // 10. Gate signals come before anything else is done with the answer.
  if (auto gate = gateSignalFor(transfer.status, body)) {
    if (gateHandler_) {
      // An exception from the handler is logged and swallowed so that it cannot replace the answer
      // the caller is waiting for.
      try {
        gateHandler_(*gate);
      } catch (...) {
        diag::warn("[api]", "gate handler threw");
      }
    }
  }

  // 11. The global 401 handler, unless the caller chose its own token or opted out.
  if (transfer.status == 401 && !options.token && !options.skipGlobalUnauthorized) {
    if (unauthorizedHandler_) {
      try {
        unauthorizedHandler_();
      } catch (...) {
        diag::warn("[api]", "unauthorized handler threw");
      }
    }
  }

  // 12. Success.
  if (transfer.status >= 200 && transfer.status < 300) {
    // Only a successful GET whose path is exactly "/me" is announced, and this comes before body
    // is moved into the result.
    if (method == "GET" && path == contract::ME) meObservers_.notify("[api]", "/me observer threw", body);
    result.ok = true;
    result.data = std::move(body);
    co_return result;
  }

  // 13. Failure.
  result.error = errorFor(transfer.status, body);
  result.body = std::move(body);
  co_return result;
}

Task<std::expected<Json, ApiError>> ApiClient::api(std::string path, ApiOptions options) {
  ApiResult result = co_await apiResult(std::move(path), std::move(options));
  // Relies on apiResult setting error whenever ok is false, which each of its failing returns
  // does. Status, headers and raw body are dropped here.
  if (!result.ok) co_return std::unexpected(std::move(*result.error));
  co_return std::move(result.data);
}

// An empty function switches the provider off, since apiResult tests it before calling; the same
// holds for the other setters below.
void ApiClient::setTokenProvider(std::function<std::optional<std::string>()> provider) {
  CHECK_SEQUENCE(sequence_);
  tokenProvider_ = std::move(provider);
}
void ApiClient::setDeviceIdProvider(std::function<std::optional<std::string>()> provider) {
  CHECK_SEQUENCE(sequence_);
  deviceIdProvider_ = std::move(provider);
}
void ApiClient::setUnauthorizedHandler(std::function<void()> handler) {
  CHECK_SEQUENCE(sequence_);
  unauthorizedHandler_ = std::move(handler);
}
void ApiClient::setApiGateHandler(std::function<void(const GateSignal&)> handler) {
  CHECK_SEQUENCE(sequence_);
  gateHandler_ = std::move(handler);
}
void ApiClient::setToastHandler(std::function<void(std::string_view, std::string_view)> handler) {
  CHECK_SEQUENCE(sequence_);
  toastHandler_ = std::move(handler);
}

Subscription ApiClient::onMeResponse(std::function<void(const Json&)> observer) {
  return meObservers_.add(std::move(observer));
}

}  // namespace lumbara
