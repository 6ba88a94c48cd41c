#pragma once
// Failures of service calls. Every answer outside 2xx, and every request that got no answer,
// becomes an ApiError whose kind says whether trying again can help.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "base/error.hpp"
#include "base/json.hpp"
#include "base/records.hpp"

namespace lumbara {

enum class ApiErrorKind {
  Network,
  Timeout,
  Canceled,
  Unauthorized,
  Forbidden,
  Conflict,
  Verdict,
  RateLimited,
  Server,
  Client
};

template <>
struct EnumNames<ApiErrorKind> {
  static constexpr std::string_view kName = "ApiErrorKind";
  static constexpr std::array values{
      std::pair{ApiErrorKind::Network, std::string_view("network")},
      std::pair{ApiErrorKind::Timeout, std::string_view("timeout")},
      std::pair{ApiErrorKind::Canceled, std::string_view("canceled")},
      std::pair{ApiErrorKind::Unauthorized, std::string_view("unauthorized")},
      std::pair{ApiErrorKind::Forbidden, std::string_view("forbidden")},
      std::pair{ApiErrorKind::Conflict, std::string_view("conflict")},
      std::pair{ApiErrorKind::Verdict, std::string_view("verdict")},
      std::pair{ApiErrorKind::RateLimited, std::string_view("rate-limited")},
      std::pair{ApiErrorKind::Server, std::string_view("server")},
      std::pair{ApiErrorKind::Client, std::string_view("client")},
  };
};

std::string_view kindName(ApiErrorKind kind);  // "network", "rate-limited", …
ApiErrorKind kindForStatus(int status);
bool retryableForKind(ApiErrorKind kind);

struct ApiError {
  std::string type;  // ApiNetworkError, ApiTimeoutError, ApiAbortError, ApiUnauthorizedError, ApiForbiddenError,
                     // ApiConflictError, ApiVerdictError, ApiServerError or ApiError
  int status = 0;
  ApiErrorKind kind = ApiErrorKind::Network;
  bool retryable = true;
  std::string message;                // the user-facing text
  Json body;                          // parsed error body, or null
  std::optional<std::string> reason;  // ApiVerdictError: the body's reason
  std::optional<long> timeoutMs;      // ApiTimeoutError: the deadline that fired
  static constexpr std::string_view kRecordName = "ApiError";
  static constexpr auto fields() {
    return std::tuple{field("type", &ApiError::type),       field("status", &ApiError::status),
                      field("kind", &ApiError::kind),       field("retryable", &ApiError::retryable),
                      field("message", &ApiError::message), fieldOr("body", &ApiError::body),
                      field("reason", &ApiError::reason),   field("timeoutMs", &ApiError::timeoutMs)};
  }
};

ApiError networkError();
ApiError timeoutError(long timeoutMs);
ApiError abortError();
// The error for an answer with this status and parsed body.
ApiError errorFor(int status, const Json& body);
// The body's `error`, else a short non-blank text body, else "Permintaan gagal ({status})".
std::string messageFrom(int status, const Json& body);

bool isRetryableError(const ApiError& error);
bool isOfflineError(const ApiError& error);  // network or timeout
std::optional<std::string> apiErrorCode(const ApiError& error);
std::optional<double> apiErrorNumber(const ApiError& error, std::string_view field);

// What a screen shows for it: offline → the connection sentence; else the message; else `fallback`.
std::string messageForUser(const ApiError& error, std::string_view fallback);
// As a plain Error for callers that only show it: the category follows the kind, the detail holds
// the status, the kind's name and the service's `code` and `reason` when present.
Error toError(const ApiError& error);
ErrorCategory categoryForKind(ApiErrorKind kind);

}  // namespace lumbara
