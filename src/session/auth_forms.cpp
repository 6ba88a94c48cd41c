/*
 * Checks the registration form before anything is sent and picks the sentence for a failed sign-in
 * or sign-up. Both failure texts rest on one reading of the error's status, and the form checks
 * read loosely typed JSON, so a missing or mistyped field counts as empty and does not throw.
 */
#include "session/auth_forms.hpp"

#include <algorithm>
#include <cctype>

#include "base/text.hpp"

namespace lumbara {

namespace {
// An integer status in the detail wins over the category. Without one, Unavailable gives 0,
// meaning no answer, and other categories give -1, which matches no case below and so shows the
// error's message.
int statusOf(const Error& error) {
  if (error.detail.is_object() && error.detail.value("status", Json()).is_number_integer())
    return error.detail["status"].get<int>();
  return error.category == ErrorCategory::Unavailable ? 0 : -1;
}

std::string trimmed(const Json& fields, const char* name) {
  // The conditional yields a temporary, which this reference keeps alive until the function
  // returns.
  const Json& value = fields.is_object() ? fields.value(name, Json()) : Json();
  return value.is_string() ? trimmedText(value.get_ref<const std::string&>()) : std::string();
}

}  // namespace

std::string signInFailureText(const Error& error) {
  int status = statusOf(error);
  if (status == 0) return std::string(CANNOT_REACH_SERVER_RETRY);
  if (status == 401) return "Email atau kata sandi salah.";
  return error.message;
}

std::string signUpFailureText(const Error& error) {
  return statusOf(error) == 0 ? std::string(CANNOT_REACH_SERVER_RETRY) : error.message;
}

bool isWhatsAppNumber(std::string_view phone) {
  std::size_t digits = 0;
  for (char c : phone) {
    // The cast matters because isdigit is undefined for negative char values. "+62 812-3456-789"
    // counts 12 digits and passes; a letter fails at once, and empty text fails on the count.
    if (std::isdigit(static_cast<unsigned char>(c)))
      ++digits;
    else if (c != ' ' && c != '(' && c != ')' && c != '+' && c != '-')
      return false;
  }
  return digits >= 9 && digits <= 15;
}

// Each field adds at most one problem, since the format is tested only once something is filled
// in.
std::vector<FieldProblem> registrationProblems(const Json& fields, bool emailOnly) {
  std::vector<FieldProblem> problems;
  std::string email = trimmed(fields, "email");
  if (email.empty())
    problems.push_back({"email", "Email wajib diisi"});
  else if (!looksLikeEmail(email))
    problems.push_back({"email", "Format email tidak valid"});
  if (emailOnly) return problems;
  if (trimmed(fields, "tokoName").empty()) problems.push_back({"tokoName", "Nama toko wajib diisi"});
  if (trimmed(fields, "name").empty()) problems.push_back({"name", "Nama Anda wajib diisi"});
  std::string phone = trimmed(fields, "phone");
  if (phone.empty())
    problems.push_back({"phone", "Nomor WhatsApp wajib diisi"});
  else if (!isWhatsAppNumber(phone))
    problems.push_back({"phone", "Nomor WhatsApp harus 9–15 angka"});
  // Read without trimming, unlike the other fields, so spaces count towards the 8 characters.
  const Json& password = fields.is_object() ? fields.value("password", Json()) : Json();
  if (!password.is_string() || password.get<std::string>().empty())
    problems.push_back({"password", "Password wajib diisi"});
  else if (characterCount(password.get<std::string>()) < 8)
    problems.push_back({"password", "Password minimal 8 karakter"});
  return problems;
}

}  // namespace lumbara
