#pragma once
// Failures of service calls. Every answer outside 2xx, and every request that got no answer,
// becomes an ApiError whose kind says whether trying again can help.
#include <optional>
#include <string>
#include <string_view>

#include "lib/error.hpp"
#include "lib/json.hpp"

namespace lumbara {

enum class ApiErrorKind { Network, Timeout, Canceled, Unauthorized, Forbidden, Conflict, Verdict, RateLimited, Server, Client };

std::string_view kindName(ApiErrorKind kind);  // "network", "rate-limited", …
ApiErrorKind kindForStatus(int status);
bool retryableForKind(ApiErrorKind kind);

struct ApiError {
  std::string type;  // ApiNetworkError, ApiTimeoutError, ApiAbortError, ApiUnauthorizedError, ApiForbiddenError,
                     // ApiConflictError, ApiVerdictError, ApiServerError or ApiError
  int status = 0;
  ApiErrorKind kind = ApiErrorKind::Network;
  bool retryable = true;
  std::string message;  // the user-facing text
  Json body;            // parsed error body, or null
  std::optional<std::string> reason;   // ApiVerdictError: the body's reason
  std::optional<long> timeoutMs;       // ApiTimeoutError: the deadline that fired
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
// As a plain Error (code = the kind's name) for callers that only show it.
Error toError(const ApiError& error);

}  // namespace lumbara
