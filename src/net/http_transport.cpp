/*
 * Runs one HTTP request per call on libcurl and blocks until it has ended. Each perform call
 * builds its own easy and multi handle, and the curl callbacks fill the HttpResponse while a loop
 * drives the transfer and watches the deadline and the cancellation flag. Only once the handles
 * have been detached is curl's result turned into an outcome, so a 404 is still Answered while a
 * refused connection is Failed. Shared carries what outlives a single call, guarded by its own
 * mutexes because calls may overlap.
 */
#include "net/http_transport.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include <fmt/format.h>

#include "base/text.hpp"

namespace lumbara {

namespace {

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

}  // namespace

struct HttpTransport::Shared {
  CURLSH* share = nullptr;
  // One mutex for each kind of shared data, so a thread using the name cache does not hold up one
  // using TLS sessions.
  std::mutex locks[CURL_LOCK_DATA_LAST];
  Shared() {
    // The static is initialised once, even when two threads build transports together, so
    // curl_global_init has finished before the first curl_share_init.
    static CurlGlobal global;
    share = curl_share_init();
    curl_share_setopt(
        share, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data data, curl_lock_access, void* self) {
          // The access kind is ignored: readers take the mutex exclusively too.
          static_cast<Shared*>(self)->locks[data].lock();
        });
    curl_share_setopt(
        share, CURLSHOPT_UNLOCKFUNC,
        +[](CURL*, curl_lock_data data, void* self) { static_cast<Shared*>(self)->locks[data].unlock(); });
    // The lock callbacks get this address back, so a Shared must not move; HttpTransport keeps it
    // on the heap.
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    // Without this the connections would belong to the multi handle, which each perform call
    // destroys, and none could be reused.
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  ~Shared() { curl_share_cleanup(share); }
};

HttpTransport::HttpTransport() : shared_(std::make_unique<Shared>()) {}
// Defaulted here because deleting the unique_ptr needs the complete Shared type.
HttpTransport::~HttpTransport() = default;

HttpResponse HttpTransport::perform(const HttpRequest& request) {
  const std::string& method = request.method;
  const std::string* body = request.body ? &*request.body : nullptr;
  const double timeoutMs = request.timeoutMs;
  const CancellationToken& signal = request.signal;
  HttpResponse transfer;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_SHARE, shared_->share);
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  // Keeps curl from using signals for its timeouts, which does not work reliably with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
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
    // Every other method is set up as a POST so that curl sends the body; for a PUT, say,
    // CUSTOMREQUEST then replaces just the method word.
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // The explicit size lets a body with zero bytes inside go out whole. curl does not copy the
    // body, so the request must stay unchanged until the transfer ends.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body ? body->size() : 0));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body ? body->c_str() : "");
    if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    // A POST stays a POST after a 301 or 302, where curl would otherwise switch to GET; 303 is not
    // in the mask.
    curl_easy_setopt(h, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_301 | CURL_REDIR_POST_302));
  }

  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> list(nullptr, curl_slist_free_all);
  // A header name without a value removes the one curl would add itself, so a large body does not
  // wait for a 100 Continue.
  curl_slist* raw = curl_slist_append(nullptr, "Expect:");
  for (const auto& [name, value] : request.headers)
    raw = curl_slist_append(raw, fmt::format("{}: {}", name, value).c_str());
  list.reset(raw);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());

  if (request.uploadProgress) {
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &request.uploadProgress);
    curl_easy_setopt(
        h, CURLOPT_XFERINFOFUNCTION, +[](void* self, curl_off_t, curl_off_t, curl_off_t total, curl_off_t sent) -> int {
          // The total is zero while no upload size is known; skipping those calls also lets a
          // listener divide by it.
          if (total > 0)
            (*static_cast<const std::function<void(std::uint64_t, std::uint64_t)>*>(self))(
                static_cast<std::uint64_t>(sent), static_cast<std::uint64_t>(total));
          return 0;
        });
  }

  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(
      h, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* self) -> size_t {
        static_cast<HttpResponse*>(self)->body.append(data, size * count);
        return size * count;
      });
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(
      h, CURLOPT_HEADERFUNCTION, +[](char* data, size_t size, size_t count, void* self) -> size_t {
        auto* t = static_cast<HttpResponse*>(self);
        std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) t->headers.clear();  // a new answer (redirect, 100 Continue)
        auto colon = line.find(':');
        // The status line and the closing blank line normally have no colon and are skipped.
        // Cutting at the first colon keeps those inside a value such as an address.
        if (colon != std::string_view::npos) {
          std::string name = asciiLowercase(line.substr(0, colon));
          auto value = line.substr(colon + 1);
          while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
          while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
            value.remove_suffix(1);
          auto& slot = t->headers[name];
          // Repeated headers are joined: "a" and then "b" become "a, b".
          slot = slot.empty() ? std::string(value) : slot + ", " + std::string(value);
        }
        return size * count;
      });

  // The multi interface lets a cancellation or a deadline end the request at once.
  struct Waker {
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

  // Checked before the cast below, since converting NaN or infinity to an integer is undefined.
  const bool hasDeadline = std::isfinite(timeoutMs) && timeoutMs > 0;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(hasDeadline ? static_cast<long long>(timeoutMs) : 0);
  int running = 1;
  CURLcode result = CURLE_OK;
  bool finished = false;
  while (true) {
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
    // Completion is tested before cancellation and deadline, so an answer that has fully arrived
    // is not thrown away.
    if (finished || running == 0) break;
    {
      std::lock_guard lock(waker->mutex);
      if (waker->cancelled) {
        transfer.outcome = HttpResponse::Outcome::Canceled;
        break;
      }
    }
    int waitMs = 1000;
    if (hasDeadline) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) {
        transfer.outcome = HttpResponse::Outcome::TimedOut;
        break;
      }
      // Waits for the time left, at most a second per round: 15000 ms left gives 1000, 300 gives
      // 300.
      waitMs = static_cast<int>(std::min<long long>(left, waitMs));
    }
    curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
  }

  // The order matters: once the pointer is cleared under the lock, a callback still running can no
  // longer wake the multi handle that is destroyed next.
  signal.unsubscribe(subscription);
  {
    std::lock_guard lock(waker->mutex);
    waker->multi = nullptr;
  }
  curl_multi_remove_handle(multi, h);
  curl_multi_cleanup(multi);

  // This must come before the result check: result is still CURLE_OK after a break from the loop,
  // and the call would otherwise pass as Answered.
  if (transfer.outcome == HttpResponse::Outcome::TimedOut || transfer.outcome == HttpResponse::Outcome::Canceled)
    return transfer;
  if (result != CURLE_OK) {
    transfer.outcome = HttpResponse::Outcome::Failed;
    if (transfer.failure.empty()) transfer.failure = curl_easy_strerror(result);
    return transfer;
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  transfer.status = static_cast<int>(status);
  transfer.outcome = HttpResponse::Outcome::Answered;
  return transfer;
}

}  // namespace lumbara
