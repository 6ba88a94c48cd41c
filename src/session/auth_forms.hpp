#pragma once
// The sign-in and registration forms: their checks before any request and the sentences their
// failures show.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"
#include "base/records.hpp"

namespace lumbara {

inline constexpr std::string_view CANNOT_REACH_SERVER_RETRY = "Tidak dapat menghubungi server — coba lagi";

struct FieldProblem {
  std::string field;
  std::string message;
  static constexpr std::string_view kRecordName = "FieldProblem";
  static constexpr auto fields() {
    return std::tuple{lumbara::field("field", &FieldProblem::field), lumbara::field("message", &FieldProblem::message)};
  }
};

// 401 → wrong e-mail or password; no answer → the connection sentence; else the service's message.
std::string signInFailureText(const Error& error);
// Other statuses show the service's message.
std::string signUpFailureText(const Error& error);

// A WhatsApp number: 9 to 15 digits, with spaces, brackets, plus and hyphens around them.
bool isWhatsAppNumber(std::string_view phone);
// Step one (`email`) or the whole form (`name`, `email`, `password`, `tokoName`, `phone`), in
// form order; empty when it may be sent.
std::vector<FieldProblem> registrationProblems(const Json& fields, bool emailOnly);

}  // namespace lumbara
