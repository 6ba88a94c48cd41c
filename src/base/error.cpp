/*
 * Maps error categories to fixed lower-case names; the views point at string literals and so never
 * expire.
 */
#include "base/error.hpp"

namespace lumbara {

std::string_view categoryName(ErrorCategory category) {
  // There is no default case, which lets compilers warn when a new category lacks a name.
  switch (category) {
    case ErrorCategory::Invalid:
      return "invalid";
    case ErrorCategory::NotFound:
      return "not-found";
    case ErrorCategory::Conflict:
      return "conflict";
    case ErrorCategory::Forbidden:
      return "forbidden";
    case ErrorCategory::Unauthorized:
      return "unauthorized";
    case ErrorCategory::RateLimited:
      return "rate-limited";
    case ErrorCategory::TooLarge:
      return "too-large";
    case ErrorCategory::Offline:
      return "offline";
    case ErrorCategory::Canceled:
      return "canceled";
    case ErrorCategory::Busy:
      return "busy";
    case ErrorCategory::OutstandingWork:
      return "outstanding-work";
    case ErrorCategory::Storage:
      return "storage";
    case ErrorCategory::Unavailable:
      return "unavailable";
    case ErrorCategory::Rejected:
      return "rejected";
    case ErrorCategory::Internal:
      return "internal";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "internal";
}

}  // namespace lumbara
