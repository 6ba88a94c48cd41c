#pragma once
// Finding a customer as the cashier types: phone digits first, then the ranked name search.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/records.hpp"
#include "store/replica.hpp"

namespace lumbara {

inline constexpr std::size_t PHONE_MIN_DIGITS = 3;

// Digits only; a leading "62" of a number with at least 10 digits becomes "0".
std::string phoneDigits(std::string_view phone);

// The fields the cashier's picker shows and the search reads.
struct CustomerPick {
  std::string id, name;
  std::optional<std::string> phone, email, categoryId, agentTierId, identityNumber;
  bool active = true;
  static constexpr std::string_view kRecordName = "CustomerPick";
  static constexpr auto fields() {
    return std::tuple{field("id", &CustomerPick::id),
                      fieldOr("name", &CustomerPick::name),
                      field("phone", &CustomerPick::phone),
                      field("email", &CustomerPick::email),
                      field("categoryId", &CustomerPick::categoryId),
                      field("agentTierId", &CustomerPick::agentTierId),
                      fieldOr("active", &CustomerPick::active),
                      field("identityNumber", &CustomerPick::identityNumber)};
  }
};

// Phone hits (in list order) first, then the ranked search over name and e-mail; cut to `limit`.
std::vector<CustomerPick> searchCustomerRows(const std::vector<CustomerPick>& rows, std::string_view query,
                                             std::optional<std::size_t> limit);

// Live, active customers by name.
std::vector<CustomerPick> loadCustomerPicks(ReplicaTx& tx);
// Referral agents (customers with a live agent tier) whose name or code contains the text.
std::vector<CustomerPick> findReferralAgents(ReplicaTx& tx, std::string_view query);

}  // namespace lumbara
