#pragma once
// Expected failures travel as values: Result<T> holds a T or an Error. The message is the sentence
// shown to the user (Indonesian where the user sees it); the category lets callers branch without
// reading it; `detail` carries extra fields for the caller ({"outstanding": 1}).
//
// Propagate with the macros at the end of this file:
//
//   Result<Sale> loadSale(ReplicaTx& tx, const std::string& id) {
//     ASSIGN_OR_RETURN(Json row, readRow(tx, id));
//     RETURN_IF_ERROR(check(row));
//     return saleFrom(row);
//   }
//
// Exceptions are kept for programmer errors and fatal start-up. Each layer has one boundary that
// turns its libraries' exceptions into an Error (Replica::transact for SQLite).
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace lumbara {

enum class ErrorCategory {
  Invalid,          // the input is wrong; the message says how
  NotFound,         // what was asked for does not exist
  Conflict,         // it clashes with what exists (duplicate, another tenant's replica …)
  Forbidden,        // the caller may not do this
  Unauthorized,     // no valid sign-in
  RateLimited,      // too many attempts; try later
  TooLarge,         // the input exceeds a size limit
  Offline,          // the service could not be reached or did not answer in time
  Canceled,         // the caller gave up
  Busy,             // someone else holds what is needed; try again shortly
  OutstandingWork,  // refused while unsynced records wait
  Storage,          // the local store or the service's database failed
  Unavailable,      // a service or device needed for this is not there
  Rejected,         // the service answered with a refusal of its own (see detail)
  Internal,         // a fault of ours
};

std::string_view categoryName(ErrorCategory category);

struct Error {
  ErrorCategory category = ErrorCategory::Internal;
  std::string message;
  nlohmann::json detail;  // null when there is nothing more to say

  Error() = default;
  Error(ErrorCategory errorCategory, std::string text, nlohmann::json extra = nullptr)
      : category(errorCategory), message(std::move(text)), detail(std::move(extra)) {}
};

template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  Result(std::expected<T, Error>&& other) : std::expected<T, Error>(std::move(other)) {}
  Result(const std::expected<T, Error>& other) : std::expected<T, Error>(other) {}
};

inline std::unexpected<Error> fail(ErrorCategory category, std::string message, nlohmann::json detail = nullptr) {
  return std::unexpected(Error(category, std::move(message), std::move(detail)));
}
inline std::unexpected<Error> fail(Error error) { return std::unexpected(std::move(error)); }

}  // namespace lumbara

#define LUMBARA_CONCAT_INNER_(a, b) a##b
#define LUMBARA_CONCAT_(a, b) LUMBARA_CONCAT_INNER_(a, b)

// Returns the error of `expr` (a Result) from the enclosing function.
#define RETURN_IF_ERROR(expr)                                                         \
  do {                                                                                \
    if (auto&& lumbara_status_ = (expr); !lumbara_status_)                            \
      return ::std::unexpected<::lumbara::Error>(std::move(lumbara_status_).error()); \
  } while (false)

// Declares or assigns `lhs` from the value of `expr`, or returns its error.
#define ASSIGN_OR_RETURN(lhs, expr) ASSIGN_OR_RETURN_IMPL_(LUMBARA_CONCAT_(lumbara_result_, __LINE__), lhs, expr)
#define ASSIGN_OR_RETURN_IMPL_(tmp, lhs, expr)                                  \
  auto tmp = (expr);                                                            \
  if (!tmp) return ::std::unexpected<::lumbara::Error>(std::move(tmp).error()); \
  lhs = std::move(*tmp)

// The same inside coroutines.
#define CO_RETURN_IF_ERROR(expr)                                                         \
  do {                                                                                   \
    if (auto&& lumbara_status_ = (expr); !lumbara_status_)                               \
      co_return ::std::unexpected<::lumbara::Error>(std::move(lumbara_status_).error()); \
  } while (false)
#define CO_ASSIGN_OR_RETURN(lhs, expr) CO_ASSIGN_OR_RETURN_IMPL_(LUMBARA_CONCAT_(lumbara_result_, __LINE__), lhs, expr)
#define CO_ASSIGN_OR_RETURN_IMPL_(tmp, lhs, expr)                                  \
  auto tmp = (expr);                                                               \
  if (!tmp) co_return ::std::unexpected<::lumbara::Error>(std::move(tmp).error()); \
  lhs = std::move(*tmp)
