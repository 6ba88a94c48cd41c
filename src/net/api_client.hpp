#pragma once
// Every call to the shop's service goes through ApiClient::apiResult (never fails for status or
// network problems: the answer says what happened) or ApiClient::api (the body or the error).
// Both are tasks of the core loop: the exchange itself runs on a worker, and every handler and
// observer runs on the loop. The client never retries; callers decide from the error's kind.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cancellation.hpp"
#include "base/event_loop.hpp"
#include "base/json.hpp"
#include "base/listeners.hpp"
#include "base/sequence_checker.hpp"
#include "base/subscription.hpp"
#include "base/task.hpp"
#include "base/version.hpp"
#include "net/api_error.hpp"
#include "net/http_transport.hpp"

namespace lumbara {

inline constexpr long DEFAULT_TIMEOUT_MS = 15000;
inline constexpr long SYNC_TIMEOUT_MS = 45000;
inline constexpr std::string_view READ_ONLY_MESSAGE = "Mode lihat saja";
inline constexpr std::string_view DEVELOPMENT_BASE_URL = "http://127.0.0.1:6005";

// application/x-www-form-urlencoded, as a browser's URLSearchParams writes and reads it.
std::string formEncode(std::string_view text);
std::vector<std::pair<std::string, std::string>> formDecode(std::string_view query);

// "desktop-linux" on this platform ("desktop-windows", "desktop-macos" elsewhere).
std::string_view clientPlatform();
// The configured base URL without trailing slashes; empty → the development default.
std::string resolveBase(std::string_view configured);

struct ApiOptions {
  std::string method = "GET";
  std::vector<std::pair<std::string, Json>> query;  // null values are left out
  std::optional<Json> body;                         // sent JSON-encoded
  std::vector<std::pair<std::string, std::string>> headers;
  // The bearer token instead of the stored one; "" sends none. Either keeps the 401 handler out.
  std::optional<std::string> token;
  // The device id to send instead of the provider's; an empty inner value sends none.
  std::optional<std::optional<std::string>> deviceId;
  bool sendDeviceId = true;
  double timeoutMs = DEFAULT_TIMEOUT_MS;  // zero, negative or not finite: no deadline
  CancellationToken signal;
  bool skipGlobalUnauthorized = false;
};

struct ApiResult {
  bool ok = false;
  int status = 0;
  Json data;                               // parsed body when ok
  std::optional<ApiError> error;           // when not ok
  Json body;                               // parsed body or null when not ok
  std::optional<ResponseHeaders> headers;  // none when no answer arrived
};

struct GateSignal {
  std::string kind;  // "update-required" or "session-revoked"
  std::optional<std::string> minVersion, downloadUrl, message;
};
std::optional<GateSignal> gateSignalFor(int status, const Json& body);

class ApiClient {
 public:
  ApiClient(EventLoop& loop, std::string baseUrl);
  ~ApiClient();
  ApiClient(const ApiClient&) = delete;
  ApiClient& operator=(const ApiClient&) = delete;

  const std::string& baseUrl() const { return baseUrl_; }
  std::string buildUrl(std::string_view path, const std::vector<std::pair<std::string, Json>>& query) const;

  Task<ApiResult> apiResult(std::string path, ApiOptions options = ApiOptions());
  Task<std::expected<Json, ApiError>> api(std::string path, ApiOptions options = ApiOptions());
  // A plain exchange with another address (an upload's storage, a picture): none of the service's
  // headers, token or handlers; on a worker, answered on the loop.
  Task<HttpResponse> exchange(HttpRequest request);

  // Process-wide wiring, installed once at start on the loop.
  void setTokenProvider(std::function<std::optional<std::string>()> provider);
  void setDeviceIdProvider(std::function<std::optional<std::string>()> provider);
  // Called on a 401 (not awaited: the handler starts its own recovery).
  void setUnauthorizedHandler(std::function<void()> handler);
  void setApiGateHandler(std::function<void(const GateSignal&)> handler);
  // Shows a toast (id, message); repeated toasts with one id replace each other.
  void setToastHandler(std::function<void(std::string_view id, std::string_view message)> handler);
  // Observers of every successful GET /me body, in registration order.
  Subscription onMeResponse(std::function<void(const Json&)> observer);

  EventLoop& loop() { return loop_; }

 private:
  EventLoop& loop_;
  std::string baseUrl_;
  std::shared_ptr<HttpTransport> transport_;
  SequenceChecker sequence_;

  std::function<std::optional<std::string>()> tokenProvider_;
  std::function<std::optional<std::string>()> deviceIdProvider_;
  std::function<void()> unauthorizedHandler_;
  std::function<void(const GateSignal&)> gateHandler_;
  std::function<void(std::string_view, std::string_view)> toastHandler_;
  Listeners<Json> meObservers_;
};

}  // namespace lumbara
