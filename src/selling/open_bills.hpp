#pragma once
// Open bills: carts parked on this device under a name, without a receipt and without touching
// stock, and the cashier's draft (the same record under the id "draft"). Reopening rebuilds the
// lines against today's catalog and says what it had to leave out.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/clock.hpp"
#include "selling/cart.hpp"
#include "store/replica.hpp"

namespace lumbara {

struct OpenBillLine {
  std::string itemId, unitId;
  double qty = 0;
  Rupiah price = 0;
  std::optional<bool> priceOverridden;                // only when true
  std::optional<std::vector<std::string>> optionIds;  // only when not empty
  std::optional<std::string> memo;
  static constexpr std::string_view kRecordName = "OpenBillLine";
  static constexpr auto fields() {
    return std::tuple{fieldOr("itemId", &OpenBillLine::itemId),
                      fieldOr("unitId", &OpenBillLine::unitId),
                      fieldOr("qty", &OpenBillLine::qty),
                      fieldOr("price", &OpenBillLine::price),
                      field("priceOverridden", &OpenBillLine::priceOverridden),
                      field("optionIds", &OpenBillLine::optionIds),
                      field("memo", &OpenBillLine::memo)};
  }
};

struct OpenBillCustomer {
  std::string mode;
  std::optional<std::string> customerId, name, phone;
  static constexpr std::string_view kRecordName = "OpenBillCustomer";
  static constexpr auto fields() {
    return std::tuple{fieldOr("mode", &OpenBillCustomer::mode), field("customerId", &OpenBillCustomer::customerId),
                      field("name", &OpenBillCustomer::name), field("phone", &OpenBillCustomer::phone)};
  }
};

struct OpenBill {
  std::string id, label;
  std::vector<OpenBillLine> lines;
  std::optional<OpenBillCustomer> customer;
  std::optional<std::string> agentCustomerId;
  Rupiah discount = 0;
  std::vector<std::string> promoIds;
  std::optional<std::vector<std::string>> declinedPromoIds;  // only when not empty
  std::optional<std::string> cashierId;
  std::string createdAt, updatedAt;
  static constexpr std::string_view kRecordName = "OpenBill";
  static constexpr auto fields() {
    return std::tuple{field("id", &OpenBill::id),
                      fieldOr("label", &OpenBill::label),
                      fieldOr("lines", &OpenBill::lines),
                      field("customer", &OpenBill::customer),
                      field("agentCustomerId", &OpenBill::agentCustomerId),
                      fieldOr("discount", &OpenBill::discount),
                      fieldOr("promoIds", &OpenBill::promoIds),
                      field("declinedPromoIds", &OpenBill::declinedPromoIds),
                      field("cashierId", &OpenBill::cashierId),
                      fieldOr("createdAt", &OpenBill::createdAt),
                      fieldOr("updatedAt", &OpenBill::updatedAt)};
  }
};

// The stored form: the "only when" fields left out when they say nothing.
Json openBillJson(const OpenBill& bill);

std::vector<OpenBill> loadOpenBills(ReplicaTx& tx);  // newest first
void saveOpenBill(ReplicaTx& tx, const OpenBill& bill);
void deleteOpenBill(ReplicaTx& tx, const std::string& id);

// Trimmed, inner whitespace collapsed, at most 40 characters.
std::string openBillLabel(std::string_view typed);

// The cart as a bill; the discount is the computed rupiah amount.
OpenBill billFromCart(const CartState& cart, Rupiah discount);

struct Rehydrated {
  CartState cart;
  std::int64_t droppedLines = 0, droppedOptions = 0;
};
// Lines whose item is gone, deleted or not sellable, or whose unit is gone, are dropped; unknown
// options are dropped and counted; lines that now share a key are merged. The discount comes back
// in rupiah; declined promotions belong to the bill's customer.
Rehydrated rehydrateOpenBill(const OpenBill& bill,
                             const std::function<const CatalogRow*(std::string_view itemId)>& row);

// One row of "Bill terbuka".
struct OpenBillRow {
  std::string id, label, savedText;
  double unitCount = 0;
  std::optional<std::string> cashierName;
  Rupiah amount = 0;
  bool inCart = false;
  static constexpr std::string_view kRecordName = "OpenBillRow";
  static constexpr auto fields() {
    return std::tuple{field("id", &OpenBillRow::id),
                      field("label", &OpenBillRow::label),
                      field("savedText", &OpenBillRow::savedText),
                      field("unitCount", &OpenBillRow::unitCount),
                      field("cashierName", &OpenBillRow::cashierName),
                      field("amount", &OpenBillRow::amount),
                      field("inCart", &OpenBillRow::inCart)};
  }
};
// When a bill was last saved: today the time, within 6 days the weekday and time, else the day,
// month and time ("Sen 14.05", "3 Des 09.30").
std::string billSavedText(Instant saved, Instant now);
OpenBillRow openBillRowOf(const OpenBill& bill, const std::optional<std::string>& cashierName,
                          const std::optional<std::string>& reopenedId, Instant now);

}  // namespace lumbara
