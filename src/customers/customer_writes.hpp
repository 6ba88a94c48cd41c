#pragma once
// A customer created on the device (at the counter or on the customer page without a connection):
// the record and its customer.create event in the caller's transaction.
#include <optional>
#include <string>
#include <tuple>

#include "base/error.hpp"
#include "base/json.hpp"
#include "base/records.hpp"
#include "store/replica.hpp"

namespace lumbara {

struct CustomerInput {
  std::optional<std::string> id;
  std::string name;
  std::optional<std::string> phone, email, identityNumber, gender, birthday, address, memo, createdAt;
  static constexpr std::string_view kRecordName = "CustomerInput";
  static constexpr auto fields() {
    return std::tuple{field("id", &CustomerInput::id),
                      fieldOr("name", &CustomerInput::name),
                      field("phone", &CustomerInput::phone),
                      field("email", &CustomerInput::email),
                      field("identityNumber", &CustomerInput::identityNumber),
                      field("gender", &CustomerInput::gender),
                      field("birthday", &CustomerInput::birthday),
                      field("address", &CustomerInput::address),
                      field("memo", &CustomerInput::memo),
                      field("createdAt", &CustomerInput::createdAt)};
  }
};

// The fields given (others null), active, no referral tier or category yet (those are set online);
// created and updated at the given instant or now. Answers the stored record.
Result<Json> enqueueCustomer(ReplicaTx& tx, const CustomerInput& input);

}  // namespace lumbara
