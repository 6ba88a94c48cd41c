/*
 * Moves a sale between the live cart, its stored bill record and the list row shown for it.
 * billFromCart flattens a cart into ids, quantities and prices, and leaves id, label, cashier and
 * timestamps empty for the caller to fill in before saveOpenBill. Reading goes the other way:
 * loadOpenBills parses the rows, and rehydrateOpenBill looks every line up again, so names and
 * option prices are current while line prices are the stored ones. billFromCart and
 * rehydrateOpenBill must agree on which customer a declined promotion belongs to, or the list is
 * lost on the next save.
 */
#include "selling/open_bills.hpp"

#include <algorithm>
#include <ctime>

#include <fmt/format.h>

#include "base/calendar.hpp"
#include "base/quantity.hpp"
#include "base/text.hpp"
#include "contract/tables.hpp"

namespace lumbara {

namespace {

constexpr std::size_t BILL_LABEL_MAX = 40;

// Broken-down time in the device's time zone. localtime_r fills the caller's own struct, so there
// is no shared static buffer to race on.
std::tm localTm(Instant instant) {
  std::time_t seconds =
      std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::system_clock::duration>(instant));
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

}  // namespace

Json openBillJson(const OpenBill& bill) {
  Json out = toJson(bill);
  for (Json& line : out["lines"]) {
    // Only true is kept; false and absent both end up as a missing field.
    if (line["priceOverridden"] != true) line.erase("priceOverridden");
    if (!line["optionIds"].is_array() || line["optionIds"].empty()) line.erase("optionIds");
  }
  if (!out["declinedPromoIds"].is_array() || out["declinedPromoIds"].empty()) out.erase("declinedPromoIds");
  if (out["customer"].is_object()) {
    Json& customer = out["customer"];
    // An existing customer is stored by id alone, any other mode by name and phone alone, so a
    // record never carries both kinds of identity.
    if (customer["mode"] == "existing") {
      customer.erase("name");
      customer.erase("phone");
    } else {
      customer.erase("customerId");
    }
  }
  return out;
}

std::vector<OpenBill> loadOpenBills(ReplicaTx& tx) {
  std::vector<OpenBill> bills;
  // Rows that do not parse are skipped without an error, and the draft is not filtered out here.
  for (const Json& row : tx.all(tables::OPEN_BILLS))
    if (auto bill = fromJson<OpenBill>(row)) bills.push_back(std::move(*bill));
  // The timestamps are compared as text, so newest first holds only while they are all written in
  // one format that sorts by time.
  std::ranges::sort(bills, [](const OpenBill& a, const OpenBill& b) { return a.updatedAt > b.updatedAt; });
  return bills;
}

void saveOpenBill(ReplicaTx& tx, const OpenBill& bill) { tx.put(tables::OPEN_BILLS, openBillJson(bill)); }

void deleteOpenBill(ReplicaTx& tx, const std::string& id) { tx.remove(tables::OPEN_BILLS, id); }

std::string openBillLabel(std::string_view typed) {
  std::string collapsed;
  bool space = false;
  // Whitespace is only remembered, then written as one space before the next visible character:
  // "Meja \t 4" becomes "Meja 4". Testing single bytes is fine for UTF-8, because these four
  // values never occur inside a multi-byte character.
  for (char c : trimmedText(typed)) {
    bool isSpace = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    if (isSpace) {
      space = true;
      continue;
    }
    if (space && !collapsed.empty()) collapsed += ' ';
    space = false;
    collapsed += c;
  }
  // The cut can fall right after an inner space, so the result is trimmed once more.
  return trimmedText(firstCharacters(collapsed, BILL_LABEL_MAX));
}

OpenBill billFromCart(const CartState& cart, Rupiah discount) {
  OpenBill bill;
  for (const auto& line : cart.lines) {
    OpenBillLine out;
    // The item's own id wins; the unit's itemId stands in when the item is not an object or its id
    // is not a string.
    const Json& id = line.item.is_object() ? line.item.value("id", Json()) : Json();
    out.itemId = id.is_string() ? id.get<std::string>() : line.unit.itemId;
    out.unitId = line.unit.id;
    out.qty = line.qty;
    out.price = line.price;
    if (line.priceOverridden) out.priceOverridden = true;
    if (!line.modifiers.empty()) {
      out.optionIds.emplace();
      for (const auto& modifier : line.modifiers) out.optionIds->push_back(modifier.optionId);
    }
    out.memo = line.memo;
    bill.lines.push_back(std::move(out));
  }
  if (cart.customer) {
    OpenBillCustomer customer;
    customer.mode = cart.customer->mode;
    if (customer.mode == "existing") {
      customer.customerId = cart.customer->customerId;
    } else {
      customer.name = cart.customer->name;
      customer.phone = cart.customer->phone;
    }
    bill.customer = std::move(customer);
  }
  bill.agentCustomerId = cart.agentCustomerId;
  // A negative discount would raise the total, so it is stored as 0.
  bill.discount = std::max<Rupiah>(discount, 0);
  bill.promoIds = cart.promoIds;
  // The empty string stands for a cart without an existing customer. Declined promotions are
  // stored only if they were declined for the customer now on the cart: declined for "c1" and then
  // switched to "c2", they are left out.
  std::string who = cart.customer && cart.customer->mode == "existing" ? cart.customer->customerId.value_or("") : "";
  if (cart.declinedFor == who && !cart.declinedPromoIds.empty()) bill.declinedPromoIds = cart.declinedPromoIds;
  return bill;
}

Rehydrated rehydrateOpenBill(const OpenBill& bill,
                             const std::function<const CatalogRow*(std::string_view itemId)>& rowOf) {
  Rehydrated out;
  for (const auto& stored : bill.lines) {
    // With no lookup function every line counts as dropped.
    const CatalogRow* row = rowOf ? rowOf(stored.itemId) : nullptr;
    if (!row || row->deleted || !row->sellable) {
      ++out.droppedLines;
      continue;
    }
    auto unit = std::ranges::find(row->units, stored.unitId, &ItemUnit::id);
    if (unit == row->units.end()) {
      ++out.droppedLines;
      continue;
    }
    std::vector<CartModifier> modifiers;
    std::vector<std::string> kept;
    for (const auto& optionId : stored.optionIds.value_or(std::vector<std::string>())) {
      bool found = false;
      // The first group holding the option wins; found keeps a second group with the same option
      // id from adding it twice.
      for (const auto& group : row->modifierGroups)
        for (const auto& option : group.options)
          if (option.id == optionId && !found) {
            modifiers.push_back({group.id, option.id, option.name, option.priceDelta});
            kept.push_back(option.id);
            found = true;
          }
      if (!found) ++out.droppedOptions;
    }
    // The key uses only the options that survived, so two stored lines can become equal: 2 with a
    // vanished option and 1 without any merge into one line of 3. The first line's price and memo
    // stay.
    std::string key = cartLineKey(row->id, unit->id, kept);
    auto same = std::ranges::find(out.cart.lines, key, &CartLine::key);
    if (same != out.cart.lines.end()) {
      same->qty = qtyRound(same->qty + stored.qty);
      continue;
    }
    CartLine line;
    line.key = key;
    line.item = Json{{"id", row->id}, {"name", row->name}};
    line.unit = *unit;
    line.qty = qtyRound(stored.qty);
    // The price is the one stored in the bill, not today's catalog price; the option surcharges
    // above do come from the catalog row.
    line.price = stored.price;
    line.priceOverridden = stored.priceOverridden.value_or(false);
    line.modifiers = std::move(modifiers);
    line.memo = stored.memo;
    out.cart.lines.push_back(std::move(line));
  }
  if (bill.customer) {
    CartCustomer customer;
    customer.mode = bill.customer->mode == "new" ? "new" : "existing";
    customer.customerId = bill.customer->customerId;
    customer.name = bill.customer->name;
    customer.phone = bill.customer->phone;
    out.cart.customer = std::move(customer);
  }
  out.cart.agentCustomerId = bill.agentCustomerId;
  out.cart.discount = CartDiscount{"RUPIAH", static_cast<double>(bill.discount)};
  out.cart.promoIds = bill.promoIds;
  if (bill.declinedPromoIds) {
    out.cart.declinedPromoIds = *bill.declinedPromoIds;
    // Same rule as in billFromCart, so saving the reopened cart again keeps the declined list.
    out.cart.declinedFor =
        bill.customer && bill.customer->mode == "existing" ? bill.customer->customerId.value_or("") : std::string();
  }
  return out;
}

std::string billSavedText(Instant saved, Instant now) {
  // Indexed by tm_wday, which counts from Sunday as 0, so "Min" has to stay first.
  static constexpr const char* DAYS[] = {"Min", "Sen", "Sel", "Rab", "Kam", "Jum", "Sab"};
  std::tm when = localTm(saved);
  std::string clock = localClock(saved);
  std::string savedDay = businessDate(saved), today = businessDate(now);
  if (savedDay == today) return clock;
  auto days = std::chrono::duration_cast<std::chrono::days>(*localDayStart(today) - *localDayStart(savedDay)).count();
  // Seven days back would show the same weekday name as today, hence the limit of 6. A save date
  // after today gives a negative count and falls through to the dated form.
  if (days > 0 && days <= 6) return fmt::format("{} {}", DAYS[when.tm_wday], clock);
  return fmt::format("{} {} {}", when.tm_mday, shortMonthName(static_cast<unsigned>(when.tm_mon + 1)), clock);
}

OpenBillRow openBillRowOf(const OpenBill& bill, const std::optional<std::string>& cashierName,
                          const std::optional<std::string>& reopenedId, Instant now) {
  OpenBillRow row;
  row.id = bill.id;
  row.label = bill.label;
  row.cashierName = cashierName;
  row.inCart = reopenedId == bill.id;
  double units = 0;
  for (const auto& line : bill.lines) {
    units += line.qty;
    // Each line is rounded to whole rupiah before it is added, and the bill's discount is not
    // taken off.
    row.amount += qtyTimesIDR(line.qty, line.price);
  }
  row.unitCount = qtyRound(units);
  // A timestamp that cannot be parsed leaves the text empty instead of failing the row.
  auto saved = parseInstant(bill.updatedAt);
  row.savedText = saved ? billSavedText(*saved, now) : "";
  return row;
}

}  // namespace lumbara
