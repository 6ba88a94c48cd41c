/*
 * Turns the outcome of a service call into an ApiError, and an ApiError into what callers read
 * from it: a message, a code, a number, a category. For an answer, errorFor derives the kind from
 * the status, and the kind decides the type name and whether a retry can help. Requests without an
 * answer get their errors from networkError, timeoutError and abortError, all with status 0.
 * Nothing here keeps state between calls.
 */
#include "net/api_error.hpp"

#include <cctype>
#include <cmath>

#include <fmt/format.h>

namespace lumbara {

// Searches the EnumNames table. Each declared kind is listed there, so the final "server" serves
// only a value outside the enum.
std::string_view kindName(ApiErrorKind kind) {
  for (const auto& [value, name] : EnumNames<ApiErrorKind>::values)
    if (value == kind) return name;
  return "server";
}

// Statuses with a kind of their own are matched first, the ranges after: 409 is Conflict, 404
// falls through to Client and 503 to Server.
ApiErrorKind kindForStatus(int status) {
  switch (status) {
    case 0:
      return ApiErrorKind::Network;
    case 401:
      return ApiErrorKind::Unauthorized;
    case 403:
      return ApiErrorKind::Forbidden;
    case 409:
      return ApiErrorKind::Conflict;
    case 422:
      return ApiErrorKind::Verdict;
    case 429:
      return ApiErrorKind::RateLimited;
    default:
      break;
  }
  if (status >= 500) return ApiErrorKind::Server;
  if (status >= 400) return ApiErrorKind::Client;
  // Anything else below 400, such as 302, counts as a server failure and is therefore retryable.
  return ApiErrorKind::Server;
}

// A kind not listed here is not retryable, so a new one has to be added if trying again can help.
bool retryableForKind(ApiErrorKind kind) {
  switch (kind) {
    case ApiErrorKind::Network:
    case ApiErrorKind::Timeout:
    case ApiErrorKind::Unauthorized:
    case ApiErrorKind::RateLimited:
    case ApiErrorKind::Server:
      return true;
    default:
      return false;
  }
}

namespace {
// Each error in this file is built here, which keeps `retryable` in step with the kind. The body
// stays null when no answer arrived.
ApiError make(std::string type, int status, ApiErrorKind kind, std::string message, Json body = nullptr) {
  ApiError error;
  error.type = std::move(type);
  error.status = status;
  error.kind = kind;
  error.retryable = retryableForKind(kind);
  error.message = std::move(message);
  error.body = std::move(body);
  return error;
}

// True for empty text as well. The cast matters because isspace is undefined for negative values,
// which bytes of non-ASCII text can be where char is signed.
bool isBlank(std::string_view text) {
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

// Text length as the user sees it (UTF-16 code units, as the web client counts).
std::size_t textLength(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    // UTF-8 continuation bytes add nothing; a character is counted once, at its lead byte.
    if ((byte & 0xC0) == 0x80) continue;
    // A four-byte character takes a surrogate pair in UTF-16. So "é" (two bytes) counts 1 and an
    // emoji of four bytes counts 2.
    units += (byte >= 0xF0) ? 2 : 1;
  }
  return units;
}
}  // namespace

ApiError networkError() { return make("ApiNetworkError", 0, ApiErrorKind::Network, "Tidak dapat menghubungi server"); }

ApiError timeoutError(long timeoutMs) {
  auto error = make("ApiTimeoutError", 0, ApiErrorKind::Timeout, "Server tidak merespons");
  error.timeoutMs = timeoutMs;
  return error;
}

ApiError abortError() { return make("ApiAbortError", 0, ApiErrorKind::Canceled, "Permintaan dibatalkan"); }

std::string messageFrom(int status, const Json& body) {
  if (auto error = nonEmptyText(body, "error")) return *error;
  if (body.is_string()) {
    const auto& text = body.get_ref<const std::string&>();
    // Exactly 200 units still pass. Longer text is more likely an error page than a sentence for
    // the user.
    if (!isBlank(text) && textLength(text) <= 200) return text;
  }
  return fmt::format("Permintaan gagal ({})", status);
}

ApiError errorFor(int status, const Json& body) {
  std::string message = messageFrom(status, body);
  ApiErrorKind kind = kindForStatus(status);
  switch (kind) {
    case ApiErrorKind::Unauthorized:
      return make("ApiUnauthorizedError", status, kind, message, body);
    case ApiErrorKind::Forbidden:
      return make("ApiForbiddenError", status, kind, message, body);
    case ApiErrorKind::Conflict:
      return make("ApiConflictError", status, kind, message, body);
    case ApiErrorKind::Verdict: {
      auto error = make("ApiVerdictError", status, kind, message, body);
      // Only a 422 fills `reason`; for other kinds it stays unset even if the body has one.
      error.reason = nonEmptyText(body, "reason");
      return error;
    }
    // Both share one type name, so callers must look at the kind or status to tell a 429 from a
    // 5xx.
    case ApiErrorKind::RateLimited:
    case ApiErrorKind::Server:
      return make("ApiServerError", status, kind, message, body);
    default:
      return make("ApiError", status, kind, message, body);
  }
}

bool isRetryableError(const ApiError& error) { return error.retryable; }

bool isOfflineError(const ApiError& error) {
  return error.kind == ApiErrorKind::Network || error.kind == ApiErrorKind::Timeout;
}

std::optional<std::string> apiErrorCode(const ApiError& error) { return nonEmptyText(error.body, "code"); }

// Gives nothing when the body is not an object or the field is missing, not a number or not
// finite. A number sent as text, such as "5", is not converted.
std::optional<double> apiErrorNumber(const ApiError& error, std::string_view field) {
  if (!error.body.is_object()) return std::nullopt;
  auto it = error.body.find(field);
  if (it == error.body.end() || !it->is_number()) return std::nullopt;
  double value = it->get<double>();
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::string messageForUser(const ApiError& error, std::string_view fallback) {
  // Checked first because network and timeout errors carry messages of their own, which would
  // otherwise be returned.
  if (isOfflineError(error)) return "Tidak dapat menghubungi server — periksa koneksi.";
  if (!error.message.empty()) return error.message;
  return std::string(fallback);
}

// Lists each kind without a default, so compilers that check switches over enums can point out a
// newly added one.
ErrorCategory categoryForKind(ApiErrorKind kind) {
  switch (kind) {
    case ApiErrorKind::Network:
    case ApiErrorKind::Timeout:
      return ErrorCategory::Offline;
    case ApiErrorKind::Canceled:
      return ErrorCategory::Canceled;
    case ApiErrorKind::Unauthorized:
      return ErrorCategory::Unauthorized;
    case ApiErrorKind::Forbidden:
      return ErrorCategory::Forbidden;
    case ApiErrorKind::Conflict:
      return ErrorCategory::Conflict;
    case ApiErrorKind::RateLimited:
      return ErrorCategory::RateLimited;
    case ApiErrorKind::Server:
      return ErrorCategory::Unavailable;
    case ApiErrorKind::Verdict:
    case ApiErrorKind::Client:
      return ErrorCategory::Rejected;
  }
  return ErrorCategory::Rejected;
}

// A 422 with reason "stok_kurang" becomes a Rejected error whose detail holds status 422, kind
// "verdict" and that reason. Absent code and reason are left out of the detail, not stored as
// null.
Error toError(const ApiError& error) {
  Json detail = {{"status", error.status}, {"kind", kindName(error.kind)}};
  if (auto code = apiErrorCode(error)) detail["code"] = *code;
  if (error.reason) detail["reason"] = *error.reason;
  return Error(categoryForKind(error.kind), error.message, std::move(detail));
}

}  // namespace lumbara
