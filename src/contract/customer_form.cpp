/*
 * Brings a typed customer into one tidy shape, then checks it or turns it into a request body. The
 * checker and the body builder each tidy the raw form themselves, so callers may pass it as typed
 * and both see the same values. Neither calls the other: a body is built even for a form with
 * problems, so the check has to be run separately.
 */
#include "contract/customer_form.hpp"

#include "base/clock.hpp"
#include "base/text.hpp"

namespace lumbara {

namespace {

// None and blank text both come out as none, so a later test for presence also means the text is
// not empty.
std::optional<std::string> tidy(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string trimmed = trimmedText(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

}  // namespace

// Fields are copied one by one, so a new form field must be added here too, or it is lost before
// the checks and the body.
CustomerForm tidyCustomerForm(const CustomerForm& form) {
  CustomerForm out;
  out.name = trimmedText(form.name);
  out.phone = tidy(form.phone);
  out.email = tidy(form.email);
  out.identityNumber = tidy(form.identityNumber);
  out.gender = tidy(form.gender);
  out.birthday = tidy(form.birthday);
  out.address = tidy(form.address);
  out.memo = tidy(form.memo);
  out.agentTierId = tidy(form.agentTierId);
  out.categoryId = tidy(form.categoryId);
  return out;
}

std::map<std::string, std::string> customerFormProblems(const CustomerForm& typed, const std::string& today) {
  CustomerForm form = tidyCustomerForm(typed);
  std::map<std::string, std::string> problems;
  if (form.name.empty()) problems["name"] = "Nama tidak boleh kosong";
  if (form.identityNumber) {
    const std::string& digits = *form.identityNumber;
    // Length is counted in bytes, which equals digits once other characters are refused: "12345"
    // fails and "123456" passes.
    if (digits.size() < 6 || digits.size() > 20 || digits.find_first_not_of("0123456789") != std::string::npos)
      problems["identityNumber"] = "No. identitas hanya boleh angka (6–20 digit)";
  }
  if (form.gender && *form.gender != "L" && *form.gender != "P") problems["gender"] = "Jenis kelamin tidak dikenal";
  if (form.birthday) {
    // The format is checked first because the comparison below is plain text order, which matches
    // date order only for ISO dates. A birthday equal to today passes.
    if (!isIsoDate(*form.birthday))
      problems["birthday"] = "Tanggal lahir tidak valid";
    else if (*form.birthday > today)
      problems["birthday"] = "Tanggal lahir tidak boleh melebihi hari ini";
  }
  if (form.phone && form.phone->find_first_not_of("0123456789+()- ") != std::string::npos)
    problems["phone"] = "No. WhatsApp hanya boleh berisi angka";
  if (form.email) {
    const std::string& email = *form.email;
    auto at = email.find('@');
    auto dot = at == std::string::npos ? std::string::npos : email.find('.', at + 2);
    bool valid = email.find_first_of(" \t") == std::string::npos && at != std::string::npos && at > 0 &&
                 email.find('@', at + 1) == std::string::npos && dot != std::string::npos && dot + 1 < email.size();
    if (!valid) problems["email"] = "Format email tidak valid";
  }
  return problems;
}

Json customerBody(const CustomerForm& typed) {
  CustomerForm form = tidyCustomerForm(typed);
  // An empty field is sent as an explicit null, so its key is present in the body.
  auto orNull = [](const std::optional<std::string>& text) { return text ? Json(*text) : Json(); };
  return Json{{"name", form.name},
              {"phone", orNull(form.phone)},
              {"email", orNull(form.email)},
              {"identityNumber", orNull(form.identityNumber)},
              {"gender", orNull(form.gender)},
              {"birthday", orNull(form.birthday)},
              {"address", orNull(form.address)},
              {"memo", orNull(form.memo)},
              {"agentTierId", orNull(form.agentTierId)},
              {"categoryId", orNull(form.categoryId)}};
}

}  // namespace lumbara
