#pragma once
// What a valid customer is, for the device's form and the service alike.
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "base/json.hpp"
#include "base/records.hpp"

namespace lumbara {

// The customer form as typed.
struct CustomerForm {
  std::string name;
  std::optional<std::string> phone, email, identityNumber, gender, birthday, address, memo, agentTierId, categoryId;
  static constexpr std::string_view kRecordName = "CustomerForm";
  static constexpr auto fields() {
    return std::tuple{fieldOr("name", &CustomerForm::name),
                      field("phone", &CustomerForm::phone),
                      field("email", &CustomerForm::email),
                      field("identityNumber", &CustomerForm::identityNumber),
                      field("gender", &CustomerForm::gender),
                      field("birthday", &CustomerForm::birthday),
                      field("address", &CustomerForm::address),
                      field("memo", &CustomerForm::memo),
                      field("agentTierId", &CustomerForm::agentTierId),
                      field("categoryId", &CustomerForm::categoryId)};
  }
};
// Values trimmed, empty text as none.
CustomerForm tidyCustomerForm(const CustomerForm& form);
// Each field's problem, by field name; empty when the form may be saved.
std::map<std::string, std::string> customerFormProblems(const CustomerForm& form, const std::string& today);
// The body the service takes for a customer.
Json customerBody(const CustomerForm& form);

}  // namespace lumbara
