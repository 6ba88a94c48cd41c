/*
 * Turns stored sale JSON into the views that sale lists and the sale page show. loadSales and
 * loadSale gather what a view needs into a SaleViewContext (row lookup, catalog, promo
 * attributions, queued outbox records), and buildSaleView derives names, money, payments, returns
 * and sync state from it. loadSales filters on stored fields first, builds the view, then filters
 * on derived figures, sorts and cuts to the limit. Days are compared as ISO text, which orders the
 * same way as the dates.
 */
#include "selling/sale_view.hpp"

#include "contract/event_kinds.hpp"

#include <algorithm>
#include <cctype>
#include <map>

#include <fmt/format.h>

#include "base/calendar.hpp"
#include "base/quantity.hpp"
#include "base/text.hpp"
#include "contract/sale_money.hpp"
#include "contract/tables.hpp"
#include "customers/customer_search.hpp"
#include "selling/pricing.hpp"
#include "store/stored_rows.hpp"

namespace lumbara {

namespace {

std::optional<std::string> text(const Json& object, std::string_view key) { return textField(object, key); }

// The result points into the catalog row, so it must not be kept longer than that row. groupName
// is written only when an option is found.
const PilihanOption* optionIn(const CatalogRow* row, const std::string& optionId, std::string* groupName) {
  if (!row) return nullptr;
  for (const auto& group : row->modifierGroups)
    for (const auto& option : group.options)
      if (option.id == optionId) {
        *groupName = group.name;
        return &option;
      }
  return nullptr;
}

std::string nameOr(const std::optional<Json>& row, std::string fallback) {
  if (!row) return fallback;
  return textField(*row, "name").value_or(fallback);
}

// The records that belong to a sale: its creation and everything queued against it.
bool belongsTo(const OutboxRecord& record, const std::string& saleId) {
  // A record without a saleId yields null here, which doesn't equal a string, so it can only match
  // by recordId.
  return record.recordId == saleId || record.event.value("saleId", Json()) == saleId;
}

// The row lookup captures the transaction by reference, so the context must not be used after that
// transaction ends. Attributions and outbox records are left for the caller to fill.
SaleViewContext contextFrom(ReplicaTx& tx, const CatalogSnapshot* catalog, const std::string& today,
                            const std::map<std::string, std::string>& knownUsers) {
  SaleViewContext context;
  context.knownUsers = knownUsers;
  context.catalog = catalog;
  context.today = today;
  context.row = [&tx](std::string_view table, const std::string& id) -> std::optional<Json> {
    // An empty id means nothing is referenced, so it is answered without a read.
    if (id.empty()) return std::nullopt;
    return tx.get(table, id);
  };
  return context;
}

// Holds the filters that need a finished view, such as outstanding or overdue. A filter that isn't
// set lets the sale through.
bool matchesPageFilters(const SaleView& view, const SalesQuery& query, const std::string& today) {
  // Only PAYMENT entries count, so a sale paid by transfer and refunded in cash isn't found under
  // cash.
  if (query.methods && !query.methods->empty() && std::ranges::none_of(view.payments, [&](const SalePaymentView& p) {
        return p.kind == "PAYMENT" && std::ranges::find(*query.methods, p.method) != query.methods->end();
      }))
    return false;
  if (query.paymentStatus == "PAID" && view.outstanding > 0) return false;
  if (query.paymentStatus == "UNPAID" && view.outstanding <= 0) return false;
  if (query.promise) {
    const std::string& promise = *query.promise;
    if (promise == "NONE" && view.promiseDate) return false;
    if (promise == "LATE" && !view.overdue) return false;
    // A sale without a promise date compares unequal to today and is dropped as well.
    if (promise == "TODAY" && view.promiseDate != today) return false;
    if (promise == "WEEK") {
      // Monday to Sunday around today: for 2026-12-16, a Wednesday, the range is 2026-12-14 to
      // 2026-12-20, both included.
      std::string monday = mondayOf(today);
      if (!view.promiseDate || *view.promiseDate < monday || *view.promiseDate > addDays(monday, 6)) return false;
    }
  }
  if (query.hasReturn == true && view.returned <= 0 && view.returns.empty()) return false;
  if (query.usesPromo == true && view.promos.empty()) return false;
  if (query.totalMin && view.total < *query.totalMin) return false;
  if (query.totalMax && view.total > *query.totalMax) return false;
  return true;
}

// An empty or unknown sort gives plain newest first. That differs from "NEWEST", which lifts
// orders still waiting for pickup above the rest. Sorting is stable, so full ties keep the order
// in which the table returned them.
void sortSales(std::vector<SaleView>& sales, const std::string& sort) {
  auto newest = [](const SaleView& a, const SaleView& b) { return a.occurredAt > b.occurredAt; };
  if (sort == "OLDEST") {
    std::ranges::stable_sort(sales, [](const SaleView& a, const SaleView& b) { return a.occurredAt < b.occurredAt; });
  } else if (sort == "TOTAL") {
    std::ranges::stable_sort(sales, [&](const SaleView& a, const SaleView& b) {
      return a.total != b.total ? a.total > b.total : newest(a, b);
    });
  } else if (sort == "PROMISE") {
    std::ranges::stable_sort(sales, [&](const SaleView& a, const SaleView& b) {
      // Sales without a promise date go last; a bare comparison of the optionals would put them
      // first.
      if (a.promiseDate.has_value() != b.promiseDate.has_value()) return a.promiseDate.has_value();
      return a.promiseDate != b.promiseDate ? a.promiseDate < b.promiseDate : newest(a, b);
    });
  } else if (sort == "NEWEST") {
    std::ranges::stable_sort(sales, [&](const SaleView& a, const SaleView& b) {
      bool openA = !a.canceled && !a.pickedUpDate, openB = !b.canceled && !b.pickedUpDate;
      return openA != openB ? openA : newest(a, b);
    });
  } else {
    std::ranges::stable_sort(sales, newest);
  }
}

}  // namespace

bool pickupQueuedIn(const std::vector<OutboxRecord>& records) {
  // The object check comes first because value() throws on JSON that isn't an object.
  return std::any_of(records.begin(), records.end(), [](const auto& r) {
    return r.event.is_object() && r.event.value("kind", "") == event_kinds::SALE_PICKUP;
  });
}

// The order of the blocks matters. Lines come before totals, payments are sorted before stages are
// named, and returns are summed after the lines and payments they refer to; outstanding and the
// flags need all of these. Missing rows, catalog or fields degrade to placeholders and don't stop
// the view from being built.
SaleView buildSaleView(const Json& sale, const SaleViewContext& context) {
  SaleView view;
  view.sale = sale;
  view.id = text(sale, "id").value_or("");
  view.nota = text(sale, "nota").value_or("");
  view.orderDate = text(sale, "orderDate").value_or("");
  view.promiseDate = text(sale, "promiseDate");
  view.pickedUpDate = text(sale, "pickedUpDate");
  view.occurredAt = text(sale, "occurredAt");
  view.memo = text(sale, "memo");
  view.refundMethod = text(sale, "refundMethod");
  view.canceledAt = text(sale, "canceledAt");
  view.canceled = view.canceledAt.has_value();
  view.canceledReason = text(sale, "canceledReason");
  // status tells only whether the goods were picked up; cancellation shows in statusLabel. A
  // canceled order therefore has status PESANAN and label "Batal".
  view.status = view.pickedUpDate ? "DIAMBIL" : "PESANAN";
  view.statusLabel = view.canceled ? "Batal" : view.pickedUpDate ? "Selesai" : "Pending";
  auto row = [&](std::string_view table, const std::optional<std::string>& id) -> std::optional<Json> {
    // Without an id or a lookup function there is no row, and callers fall back to their
    // placeholder.
    if (!id || !context.row) return std::nullopt;
    return context.row(table, *id);
  };
  if (auto by = text(sale, "canceledById")) view.canceledByName = nameOr(row(tables::USERS, by), "—");

  view.customerId = text(sale, "customerId");
  // No customer id means a walk-in, shown as "Umum". An id whose row can't be found shows a dash,
  // so the two cases stay distinguishable.
  if (!view.customerId) {
    view.customerName = "Umum";
  } else if (auto customer = row(tables::CUSTOMERS, view.customerId)) {
    view.customerName = textField(*customer, "name").value_or("—");
    view.customerPhone = textField(*customer, "phone");
  } else {
    view.customerName = "—";
  }
  view.cashierId = text(sale, "cashierId").value_or("");
  view.cashierName = nameOr(row(tables::USERS, view.cashierId), "—");
  // knownUsers only fills in when the users table gave no name.
  if (view.cashierName == "—")
    if (auto known = context.knownUsers.find(view.cashierId); known != context.knownUsers.end())
      view.cashierName = known->second;
  view.agentCustomerId = text(sale, "agentCustomerId");
  if (view.agentCustomerId) view.agentName = nameOr(row(tables::CUSTOMERS, view.agentCustomerId), "—");

  std::vector<SaleLineMoney> money;
  for (const Json& line : sale.value("items", Json::array())) {
    SaleLineView out;
    out.line = line;
    out.id = text(line, "id").value_or("");
    out.itemId = text(line, "itemId");
    out.unitId = text(line, "unitId");
    const CatalogRow* item = context.catalog && out.itemId ? context.catalog->row(*out.itemId) : nullptr;
    // The catalog's current name wins; the name stored on the line is the fallback when the item
    // or the catalog isn't there.
    out.name = item ? item->name : text(line, "name").value_or("—");
    if (item && out.unitId)
      for (const auto& unit : item->units)
        if (unit.id == *out.unitId) {
          out.unitName = unit.name;
          // A pack size below 1 is raised to 1, so it can't zero or negate the base quantity
          // computed from it below.
          out.packSize = std::max<std::int64_t>(unit.packSize, 1);
        }
    auto decoded = storedRow<SaleLineMoney>(tables::SALES, line);
    // A line that can't be decoded stays in the list with default money values, so items and money
    // keep matching lengths.
    SaleLineMoney lineMoney = decoded ? *decoded : SaleLineMoney{};
    out.qty = lineMoney.qty;
    out.price = lineMoney.price;
    out.discount = lineMoney.discount;
    out.lineTotal = lineTotal(lineMoney);
    out.baseQty = saleItemBaseQty(lineMoney, out.packSize);
    out.memo = text(line, "memo");
    for (const Json& modifier : line.value("modifiers", Json::array())) {
      SaleModifierView m;
      m.id = text(modifier, "id").value_or("");
      m.optionId = text(modifier, "optionId").value_or("");
      // The price difference comes from the sale, while the option's name comes from the catalog.
      // A later catalog change can alter the label but not the amount charged.
      m.priceDelta = rupiahField(modifier, "priceDelta");
      std::string groupName;
      const PilihanOption* option = optionIn(item, m.optionId, &groupName);
      m.name = option ? option->name : "—";
      if (option) m.groupName = groupName;
      out.modifierDelta += m.priceDelta;
      out.modifiers.push_back(std::move(m));
    }
    // Price of one unit with its options: 10,000 with deltas of 2,000 and -500 gives 11,500.
    out.unitPrice = out.price + out.modifierDelta;
    out.returnedQty = returnedQtyOf(sale, out.id);
    out.returnableQty = returnableQtyOf(sale, out.id);
    out.creditable = returnCreditableOf(sale, out.id);
    // An item counts as a service only when its recipe is empty; without a catalog row the flag is
    // false.
    out.isService = item && item->kind == item_kind::JASA && item->recipe.empty();
    money.push_back(lineMoney);
    view.items.push_back(std::move(out));
  }
  view.subtotal = saleSubtotal(money);
  view.discount = rupiahField(sale, "discount");
  PpnTerms terms = salePpnTermsOf(sale);
  if (terms.rate > 0) {
    view.ppnRate = terms.rate;
    view.ppnMode = terms.mode;
  }
  // Tax applies after the discount. For 30,000 at an exclusive 11%, total is 33,300, ppn 3,300 and
  // dpp 30,000. Taking dpp as total minus ppn makes the two parts add up to the total whatever the
  // rounding.
  Rupiah taxed = view.subtotal - view.discount;
  view.total = ppnGross(taxed, terms);
  view.ppn = ppnAmount(taxed, terms);
  view.dpp = view.total - view.ppn;

  std::vector<SalePayment> payments;
  for (const Json& payment : sale.value("payments", Json::array()))
    if (auto decoded = fromJson<SalePayment>(payment)) payments.push_back(std::move(*decoded));
  // Refunds are stored as negative amounts, so this is the net paid: 20,000 - 2,000 = 18,000.
  for (const auto& payment : payments) view.paidAmount += payment.amount;
  payments = paymentsInPayOrder(std::move(payments), view.occurredAt.value_or(""));
  // Must follow the sorting: stages are numbered by first appearance, and labels are matched to
  // payments by index just below.
  std::vector<std::string> stages = paymentStagesOf(payments);
  for (std::size_t i = 0; i < payments.size(); ++i)
    view.payments.push_back({payments[i], stages[i].empty() ? std::nullopt : std::optional<std::string>(stages[i])});

  for (const Json& attribution : context.attributions) {
    std::string promoId = textField(attribution, "promoId").value_or("");
    Rupiah amount = rupiahField(attribution, "amount");
    view.promos.push_back({promoId, nameOr(row(tables::PROMOS, promoId), "—"), amount});
    // Promo amounts come off here and the sale's full discount is added after the loop, so a
    // discount of 5,000 with promos worth 3,000 contributes 2,000.
    view.otherDiscount -= amount;
  }
  view.otherDiscount += view.discount;

  // A copy that gains names, totals and refunds for display; view.sale keeps the stored form.
  view.returns = sale.value("returns", Json::array());
  if (!view.returns.is_array()) view.returns = Json::array();
  for (Json& retur : view.returns) {
    if (!retur.is_object()) continue;
    Rupiah returnTotal = 0;
    for (Json& line : retur["lines"]) {
      if (!line.is_object()) continue;
      // An amount that isn't an integer adds nothing to the return's total.
      if (line.value("amount", Json()).is_number_integer()) returnTotal += line["amount"].get<Rupiah>();
      std::string saleItemId = text(line, "saleItemId").value_or("");
      // Return lines hold only the sale line's id, so name and unit are taken from the view lines
      // built above.
      auto sold = std::ranges::find(view.items, saleItemId, &SaleLineView::id);
      line["name"] = sold != view.items.end() ? sold->name : "—";
      line["unitName"] = sold != view.items.end() && sold->unitName ? Json(*sold->unitName) : Json();
    }
    retur["total"] = returnTotal;
    retur["userName"] = nameOr(row(tables::USERS, text(retur, "userId")), "—");
    // Here a name from knownUsers replaces the one from the users table, unlike for the cashier
    // above.
    if (auto known = context.knownUsers.find(text(retur, "userId").value_or("")); known != context.knownUsers.end())
      retur["userName"] = known->second;
    // Stays null unless a refund payment carries this return's id; if several do, the last in pay
    // order is shown.
    retur["refund"] = nullptr;
    for (const auto& payment : payments)
      if (payment.kind == "REFUND" && payment.returnId && *payment.returnId == text(retur, "id"))
        retur["refund"] = toJson(payment);
    view.returned += returnTotal;
  }
  view.netTotal = view.total - view.returned;
  // Not clamped, so a negative figure means money is owed to the customer: 27,000 less 9,000
  // returned with 20,000 paid gives -2,000 until the refund is recorded.
  view.outstanding = view.canceled ? 0 : view.netTotal - view.paidAmount;
  // A sale stays open until it is both handed over and fully paid, or is canceled.
  view.isOpen = !view.canceled && (!view.pickedUpDate || view.outstanding > 0);
  view.returnable = !view.canceled && view.pickedUpDate &&
                    std::ranges::any_of(view.items, [](const SaleLineView& line) { return line.returnableQty > 0; });
  view.aging = agingFor(sale, context.today);
  view.orderAge = relativeDayLabel(view.orderDate, context.today);
  // Strictly before today: an order promised for today isn't late yet.
  view.overdue = !view.canceled && !view.pickedUpDate && view.promiseDate && *view.promiseDate < context.today;

  std::vector<OutboxRecord> mine;
  // The context holds the whole queue, shared by all views of a list, so this sale's records are
  // picked out here.
  for (const auto& record : context.records)
    if (belongsTo(record, view.id)) mine.push_back(record);
  if (auto badge = syncBadgeOf(mine)) view.sync = badge->state;
  view.pickupQueued = pickupQueuedIn(mine);
  return view;
}

// Gives no label once the sale is canceled or picked up, or when the promise date is missing or
// unreadable. Counted from today, a promise of yesterday gives "Telat 1 hari", one in two days
// "Diambil 2 hari lagi", and from three days on the day and month are shown.
std::optional<std::string> agingFor(const Json& sale, const std::string& today) {
  auto promise = textField(sale, "promiseDate");
  if (!promise || saleIsCanceled(sale) || saleStatus(sale) == "DIAMBIL") return std::nullopt;
  auto day = parseIsoDay(*promise);
  if (!day) return std::nullopt;
  std::int64_t d = daysBetween(today, *promise);
  if (d < 0) return fmt::format("Telat {} hari", -d);
  if (d == 0) return "Diambil hari ini";
  if (d <= 2) return fmt::format("Diambil {} hari lagi", d);
  std::chrono::year_month_day date{*day};
  return fmt::format("Janji {} {}", static_cast<unsigned>(date.day()),
                     shortMonthName(static_cast<unsigned>(date.month())));
}

// Future days also read "Hari ini". Weeks and months are whole divisions by 7 and 30: 13 days is
// "1 minggu lalu", 29 days "4 minggu lalu", 59 days "1 bulan lalu" and 60 days "2 bulan lalu".
std::string relativeDayLabel(const std::string& day, const std::string& today) {
  std::int64_t days = daysBetween(day, today);
  if (days <= 0) return "Hari ini";
  if (days == 1) return "Kemarin";
  if (days < 7) return fmt::format("{} hari lalu", days);
  if (days < 30) return days / 7 == 1 ? "1 minggu lalu" : fmt::format("{} minggu lalu", days / 7);
  return days / 30 == 1 ? "1 bulan lalu" : fmt::format("{} bulan lalu", days / 30);
}

std::vector<SaleView> loadSales(ReplicaTx& tx, const CatalogSnapshot* catalog, const SalesQuery& query,
                                const std::string& today, const std::map<std::string, std::string>& knownUsers) {
  SaleViewContext context = contextFrom(tx, catalog, today, knownUsers);
  // Grouped by sale in one pass, so the loop below needs no promo query per sale.
  std::map<std::string, std::vector<Json>> attributions;
  for (const Json& row : tx.all(tables::SALE_PROMOS))
    if (row.value("deletedAt", Json()).is_null()) attributions[textField(row, "saleId").value_or("")].push_back(row);
  for (auto& record : outboxQueue(tx)) context.records.push_back(std::move(record));

  std::string needle = asciiLowercase(trimmedText(query.query.value_or("")));
  // Kept apart from the text so that a phone number can match on digits alone, however it is
  // punctuated.
  std::string needleDigits = phoneDigits(needle);
  std::vector<SaleView> out;
  for (const Json& sale : tx.all(tables::SALES)) {
    if (!sale.value("deletedAt", Json()).is_null()) continue;
    // A sale without an order date becomes an empty string, which sorts before any day and so
    // fails a fromDay filter but passes toDay.
    std::string day = textField(sale, "orderDate").value_or("");
    if (query.fromDay && day < *query.fromDay) continue;
    if (query.toDay && day > *query.toDay) continue;
    if (query.customerId && textField(sale, "customerId") != query.customerId) continue;
    if (query.cashierId && textField(sale, "cashierId") != query.cashierId) continue;
    bool canceled = !sale.value("canceledAt", Json()).is_null();
    // Only an explicit false hides canceled sales; when the option is unset they stay in.
    if (query.includeCanceled == false && canceled) continue;
    if (query.canceledOnly == true && !canceled) continue;
    // A status or payment chip shows live sales unless canceled ones are asked for.
    if ((query.status || query.paymentStatus) && canceled && query.canceledOnly != true) continue;
    if (query.cashierIds && !query.cashierIds->empty() &&
        std::ranges::find(*query.cashierIds, textField(sale, "cashierId").value_or("")) == query.cashierIds->end())
      continue;
    if (query.customerIds && !query.customerIds->empty() &&
        std::ranges::find(*query.customerIds, textField(sale, "customerId").value_or("UMUM")) ==
            query.customerIds->end())
      continue;
    if (query.hasReferral == true && !textField(sale, "agentCustomerId")) continue;
    // Looking up a sale without promos yields an empty list, which also clears what the previous
    // sale left in the shared context.
    context.attributions = attributions[textField(sale, "id").value_or("")];
    SaleView view = buildSaleView(sale, context);
    if (query.status && view.status != *query.status) continue;
    if (query.owingOnly == true && view.outstanding <= 0) continue;
    if (query.overdueOnly == true && !view.overdue) continue;
    if (!matchesPageFilters(view, query, today)) continue;
    if (query.paidFrom &&
        std::ranges::none_of(view.payments, [&](const SalePaymentView& p) { return p.payDate >= query.paidFrom; }))
      continue;
    if (!needle.empty()) {
      std::string haystack = asciiLowercase(view.nota + " " + view.customerName);
      for (const auto& line : view.items) haystack += " " + asciiLowercase(line.name);
      // The digits must not be empty, because searching for an empty string succeeds and would
      // match any sale with a phone number.
      bool phoneHit = !needleDigits.empty() && view.customerPhone &&
                      phoneDigits(*view.customerPhone).find(needleDigits) != std::string::npos;
      if (haystack.find(needle) == std::string::npos && !phoneHit) continue;
    }
    out.push_back(std::move(view));
  }
  // Sorting comes before the cut, so the limit keeps the top of the chosen order. A negative limit
  // is ignored.
  sortSales(out, query.sort.value_or(""));
  if (query.limit && *query.limit >= 0 && out.size() > static_cast<std::size_t>(*query.limit))
    out.resize(static_cast<std::size_t>(*query.limit));
  return out;
}

// Counts only the views it is given, so filters or a limit applied while loading them also shape
// these figures.
SalesHeadline salesHeadlineOf(const std::vector<SaleView>& sales, const std::string& today) {
  SalesHeadline headline;
  for (const auto& sale : sales) {
    if (sale.canceled) continue;
    if (!sale.pickedUpDate) ++headline.openOrders;
    ++(sale.pickedUpDate ? headline.done : headline.pending);
    if (sale.overdue) ++headline.lateOrders;
    if (sale.orderDate == today) {
      ++headline.salesToday;
      // Net of returns, and booked on the sale's order date, not on the day of the return.
      headline.todayTotal += sale.netTotal;
    }
    // Overpaid sales don't offset debts: 5,000 owed on one and -2,000 on another still gives
    // 5,000.
    if (sale.outstanding > 0) headline.unpaid += sale.outstanding;
  }
  return headline;
}

// Builds one sale through the same buildSaleView as the list, so both show the same figures.
// Returns nothing when the id isn't stored here.
std::optional<SaleView> loadSale(ReplicaTx& tx, const CatalogSnapshot* catalog, const std::string& id,
                                 const std::string& today, const std::map<std::string, std::string>& knownUsers) {
  auto sale = tx.get(tables::SALES, id);
  if (!sale) return std::nullopt;
  SaleViewContext context = contextFrom(tx, catalog, today, knownUsers);
  for (const Json& row : tx.where(tables::SALE_PROMOS, "saleId", id))
    if (row.value("deletedAt", Json()).is_null()) context.attributions.push_back(row);
  for (auto& record : outboxQueue(tx)) context.records.push_back(std::move(record));
  return buildSaleView(*sale, context);
}

}  // namespace lumbara
