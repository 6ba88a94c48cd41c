/*
 * Finds customers in rows already read from the device. A query is tried first as a phone number
 * and then as words, and phone hits come before ranked ones. Numbers on both sides go through
 * phoneDigits, so spacing and the country prefix do not matter. The referral search is a plain
 * substring match on top of the same list of live, active customers.
 */
#include "customers/customer_search.hpp"

#include <algorithm>
#include <cctype>

#include "base/text.hpp"
#include "base/text_search.hpp"
#include "contract/tables.hpp"

namespace lumbara {

std::string phoneDigits(std::string_view phone) {
  std::string digits;
  for (char c : phone)
    if (c >= '0' && c <= '9') digits += c;
  // "+62 812-3456-789" gives 628123456789, twelve digits, and becomes 08123456789. The length
  // check leaves short input such as "6281" as typed.
  if (digits.size() >= 10 && digits.starts_with("62")) digits = "0" + digits.substr(2);
  return digits;
}

std::vector<CustomerPick> searchCustomerRows(const std::vector<CustomerPick>& rows, std::string_view query,
                                             std::optional<std::size_t> limit) {
  std::vector<CustomerPick> out;
  auto full = [&] { return limit && out.size() >= *limit; };
  // A query without words lists the rows in their given order, up to the limit.
  if (queryTokens(query).empty()) {
    for (const auto& row : rows) {
      if (full()) break;
      out.push_back(row);
    }
    return out;
  }
  // Marks the rows taken by the phone pass; the marks are handed to the searcher so it can tell
  // which rows are already listed.
  std::vector<bool> found(rows.size(), false);
  std::string digits = phoneDigits(query);
  if (digits.size() >= PHONE_MIN_DIGITS)
    for (std::size_t i = 0; i < rows.size() && !full(); ++i)
      if (rows[i].phone && phoneDigits(*rows[i].phone).find(digits) != std::string::npos) {
        found[i] = true;
        out.push_back(rows[i]);
      }
  if (full()) return out;
  std::vector<std::vector<std::string>> texts;
  for (const auto& row : rows) texts.push_back({row.name, row.email.value_or("")});
  Searcher searcher({{"name", 1.0}, {"email", 0.6}}, texts);
  // Cannot go below zero, because a full list has returned above: a limit of 20 with 3 phone hits
  // leaves 17.
  std::optional<std::size_t> left = limit ? std::optional(*limit - out.size()) : std::nullopt;
  for (const auto& hit : searcher.search(query, left, &found)) out.push_back(rows[hit.row]);
  return out;
}

std::vector<CustomerPick> loadCustomerPicks(ReplicaTx& tx) {
  std::vector<CustomerPick> out;
  for (const Json& row : tx.all(tables::CUSTOMERS)) {
    if (!row.value("deletedAt", Json()).is_null()) continue;
    auto customer = fromJson<CustomerPick>(row);
    if (customer && customer->active) out.push_back(std::move(*customer));
  }
  std::ranges::sort(out, [](const CustomerPick& a, const CustomerPick& b) {
    return std::tie(a.name, a.id) < std::tie(b.name, b.id);
  });
  return out;
}

std::vector<CustomerPick> findReferralAgents(ReplicaTx& tx, std::string_view query) {
  std::string needle = asciiLowercase(std::string(query));
  std::vector<CustomerPick> out;
  for (auto& customer : loadCustomerPicks(tx)) {
    if (!customer.agentTierId || customer.agentTierId->empty()) continue;
    auto tier = tx.get(tables::AGENT_TIERS, *customer.agentTierId);
    // A customer may still point to a tier that has since been deleted; such a customer no longer
    // counts as an agent.
    if (!tier || !tier->value("deletedAt", Json()).is_null()) continue;
    std::string text = asciiLowercase(customer.name + " " + customer.identityNumber.value_or(""));
    if (!needle.empty() && text.find(needle) == std::string::npos) continue;
    out.push_back(std::move(customer));
  }
  return out;
}

}  // namespace lumbara
