#pragma once
// Every call to the shop's service goes through ApiClient::apiResult (never throws for status or
// network failures) or ApiClient::api (answers the body or the error). Requests block the calling
// thread: run them off the core loop (EventLoop::runBlocking). Any number may run at once; they
// share connections.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/api_error.hpp"
#include "lib/cancellation.hpp"
#include "lib/json.hpp"
#include "lib/listeners.hpp"
#include "lib/subscription.hpp"
#include "lib/token_store.hpp"

namespace lumbara {

inline constexpr std::string_view CLIENT_VERSION = "0.2.32";
inline constexpr long DEFAULT_TIMEOUT_MS = 15000;
inline constexpr long SYNC_TIMEOUT_MS = 45000;
inline constexpr std::string_view READ_ONLY_MESSAGE = "Mode lihat saja";
inline constexpr std::string_view DEVELOPMENT_BASE_URL = "http://127.0.0.1:6005";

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

using ResponseHeaders = std::map<std::string, std::string>;  // lower-case names

struct ApiResult {
  bool ok = false;
  int status = 0;
  Json data;                     // parsed body when ok
  std::optional<ApiError> error;  // when not ok
  Json body;                     // parsed body or null when not ok
  std::optional<ResponseHeaders> headers;  // none when no answer arrived
};

struct GateSignal {
  std::string kind;  // "update-required" or "session-revoked"
  std::optional<std::string> minVersion, downloadUrl, message;
};
std::optional<GateSignal> gateSignalFor(int status, const Json& body);

class ApiClient {
 public:
  ApiClient(std::string baseUrl, TokenStore& tokens);
  ~ApiClient();
  ApiClient(const ApiClient&) = delete;
  ApiClient& operator=(const ApiClient&) = delete;

  const std::string& baseUrl() const { return baseUrl_; }
  std::string buildUrl(std::string_view path, const std::vector<std::pair<std::string, Json>>& query) const;

  ApiResult apiResult(std::string_view path, const ApiOptions& options = {});
  std::expected<Json, ApiError> api(std::string_view path, const ApiOptions& options = {});

  // Process-wide wiring, installed once at start. Handlers must not block: post work elsewhere.
  void setDeviceIdProvider(std::function<std::optional<std::string>()> provider);
  void setUnauthorizedHandler(std::function<void()> handler);
  void setApiGateHandler(std::function<void(const GateSignal&)> handler);
  // Shows a toast (id, message); repeated toasts with one id replace each other.
  void setToastHandler(std::function<void(std::string_view id, std::string_view message)> handler);
  // Observers of every successful GET /me body, in registration order.
  Subscription onMeResponse(std::function<void(const Json&)> observer);

  TokenStore& tokens() { return tokens_; }

 private:
  struct Transfer;
  Transfer send(const std::string& method, const std::string& url,
                const std::vector<std::pair<std::string, std::string>>& headers, const std::string* body,
                double timeoutMs, const CancellationToken& signal);

  std::string baseUrl_;
  TokenStore& tokens_;
  struct Shared;
  std::unique_ptr<Shared> shared_;  // connection cache shared by all requests

  std::mutex wiringMutex_;
  std::function<std::optional<std::string>()> deviceIdProvider_;
  std::function<void()> unauthorizedHandler_;
  std::function<void(const GateSignal&)> gateHandler_;
  std::function<void(std::string_view, std::string_view)> toastHandler_;
  Listeners<Json> meObservers_;
};

}  // namespace lumbara
