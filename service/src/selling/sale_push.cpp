#include "selling/sale_push.hpp"

#include <map>
#include <set>

#include <fmt/format.h>

#include "base/clock.hpp"
#include "base/money.hpp"
#include "base/number_format.hpp"
#include "contract/event_kinds.hpp"
#include "contract/policies.hpp"
#include "contract/sale_money.hpp"
#include "selling/sale_records.hpp"
#include "shop/discount_password.hpp"
#include "stock/stock_ledger.hpp"
#include "sync/push_handlers.hpp"

namespace lumbara::service {

namespace {

// The part of a sale's discount beyond its promotions: the cashier's own discount and the rounding.
Rupiah manualDiscountOf(const Json& event) {
  const Json& discount = event["sale"].value("discount", Json());
  Rupiah manual = discount.is_number_integer() ? discount.get<Rupiah>() : 0;
  for (const auto& promo : event.value("promos", Json::array()))
    if (promo.is_object() && promo.value("amount", Json()).is_number_integer()) manual -= promo["amount"].get<Rupiah>();
  return std::max<Rupiah>(manual, 0);
}

// A discount given without the right to give one was approved with the store's discount password
// for this very sale, for at least this amount; rounding alone needs no approval. A refused sale stays
// on the device, where someone who may give discounts can send it again.
Result<std::optional<PushOutcome>> discountRefusal(PushContext& push, const std::string& id, const Json& event) {
  Rupiah manual = manualDiscountOf(event);
  if (push.scope.givesDiscounts || manual <= UNAPPROVED_DISCOUNT_LIMIT) return std::nullopt;
  ASSIGN_OR_RETURN(bool approved, discountApproved(push.db, push.scope.tenantId, id, manual));
  if (approved) return std::nullopt;
  return rejected("discount_not_approved",
                  fmt::format("Diskon {} pada nota ini belum disetujui: perlu izin Beri Diskon di Kasir atau kata "
                              "sandi diskon.",
                              formatIDR(manual)));
}

// Consecutive sales go to the database together, written set by set (their receipts, the sales, and
// the stock their hand-overs take). Sales are most of what devices push, and each statement costs
// more than the work itself.
Result<PushOutcome> applySale(PushContext& push, const std::string& id, const Json& event) {
  const Json& sale = event["sale"];
  if (!isText(sale.value("nota", Json()))) return rejected("invalid_event", "Nota tanpa nomor");
  if (!sale.contains("items") || !sale["items"].is_array() || sale["items"].empty())
    return rejected("invalid_event", "Nota tanpa barang");
  for (const auto& line : sale["items"]) {
    auto qty = line.is_object() ? wireMilli(line.value("qty", Json())) : std::nullopt;
    if (!qty || *qty <= 0) return rejected("invalid_event", "Jumlah barang harus lebih dari 0");
  }
  if (auto problem = paymentsProblem(sale.value("payments", Json::array()), 0))
    return rejected("invalid_event", *problem);
  ASSIGN_OR_RETURN(auto refusal, discountRefusal(push, id, event));
  if (refusal) return *refusal;
  Json row = sale;
  row["id"] = id;
  row["status"] = isText(sale.value("pickedUpDate", Json())) ? "DIAMBIL" : "PESANAN";
  row["returns"] = Json::array();
  row["canceledAt"] = nullptr;
  row["deletedAt"] = nullptr;
  row["updatedAt"] = nowIso();
  Json draws = Json::array();
  if (row["status"] == "DIAMBIL") {
    ASSIGN_OR_RETURN(draws, handOverDraws(push.catalog, row));
  }
  std::string handedOver = handOverInstant(row, nowIso());
  Json& held = push.held[std::string(event_kinds::SALE_CREATE)];
  if (!held.is_array()) held = Json::array();
  held.push_back(
      {{"sale", std::move(row)}, {"body", event}, {"draws", std::move(draws)}, {"handedOver", std::move(handedOver)}});
  return accepted();
}

// A change to a stored sale; `after` writes what follows from it (stock) once the sale is saved.
Result<PushOutcome> applyToSale(PushContext& push, const std::string& saleId,
                                const std::function<PushOutcome(Json& sale)>& change,
                                const std::function<Result<void>(const Json& sale)>& after = {}) {
  if (saleId.empty()) return rejected("invalid_event", "Catatan tanpa nota");
  ASSIGN_OR_RETURN(auto sale, lockedSale(push.db, push.scope.tenantId, saleId));
  if (!sale) return saleNotYetHere();
  PushOutcome outcome = change(*sale);
  if (outcome.status != "accepted" || outcome.reason == unchanged().reason) return outcome;
  (*sale)["updatedAt"] = nowIso();
  RETURN_IF_ERROR(storeSale(push.db, push.scope.tenantId, *sale));
  if (after) RETURN_IF_ERROR(after(*sale));
  return outcome;
}

// Quantities returned so far per sale line, in thousandths.
std::map<std::string, std::int64_t> returnedMilli(const Json& sale) {
  std::map<std::string, std::int64_t> returned;
  for (const auto& retur : sale.value("returns", Json::array()))
    for (const auto& line : retur.value("lines", Json::array()))
      if (line.is_object() && line.value("saleItemId", Json()).is_string())
        returned[line["saleItemId"].get<std::string>()] += wireMilli(line.value("qty", Json())).value_or(0);
  return returned;
}

// A return on a canceled sale or on goods not yet handed over, of more than was sold (another device
// returned the same goods), or refunding more money than the sale holds is refused; the device shows why.
std::optional<PushOutcome> returnRefusal(const Json& sale, const Json& retur) {
  if (!sale.value("canceledAt", Json()).is_null()) return rejected("invalid_event", "Nota sudah dibatalkan");
  if (sale.value("status", "") != "DIAMBIL") return rejected("invalid_event", "Barang nota ini belum diserahkan");
  auto returned = returnedMilli(sale);
  for (const auto& line : retur["lines"]) {
    std::string saleItemId = line["saleItemId"].get<std::string>();
    returned[saleItemId] += *wireMilli(line["qty"]);
    for (const auto& sold : sale["items"])
      if (sold.is_object() && sold.value("id", Json()) == saleItemId &&
          returned[saleItemId] > wireMilli(sold.value("qty", Json())).value_or(0))
        return rejected("invalid_event", "Jumlah retur melebihi yang terjual");
  }
  const Json& refund = retur.value("refund", Json());
  if (refund.is_object()) {
    Rupiah paid = salePaidAmount(sale);
    const Json& amount = refund.value("amount", Json());
    if (!amount.is_number_integer() || amount.get<Rupiah>() < 0 || amount.get<Rupiah>() > paid)
      return rejected("invalid_event", "Pengembalian uang melebihi kelebihan bayar setelah retur");
  }
  return std::nullopt;
}

// The refund a return carries, as the sale's payment.
Json returnRefundPayment(const Json& retur, const std::string& fallbackUser) {
  const Json& refund = retur["refund"];
  Json payment = {{"id", refund.value("id", Json())},
                  {"kind", "REFUND"},
                  {"amount", -refund["amount"].get<Rupiah>()},
                  {"method", refund.value("method", Json("CASH"))},
                  {"accountId", refund.value("accountId", Json())},
                  {"payDate", retur.value("returnDate", Json())},
                  {"note", "Pengembalian retur"},
                  {"userId", isText(retur.value("userId", Json())) ? retur["userId"] : Json(fallbackUser)},
                  {"occurredAt", refund.value("occurredAt", retur.value("occurredAt", Json()))},
                  {"returnId", retur.value("id", Json())}};
  return payment;
}

bool linesOfSale(const Json& sale, const Json& retur) {
  const Json& lines = retur.value("lines", Json());
  const Json& sold = sale.value("items", Json());
  if (!lines.is_array() || lines.empty() || !sold.is_array()) return false;
  for (const auto& line : lines) {
    if (!line.is_object()) return false;
    auto qty = wireMilli(line.value("qty", Json()));
    if (!qty || *qty <= 0) return false;
    std::string saleItemId = line.value("saleItemId", Json()).is_string() ? line["saleItemId"].get<std::string>() : "";
    if (std::none_of(sold.begin(), sold.end(),
                     [&](const Json& s) { return s.is_object() && s.value("id", Json()) == saleItemId; }))
      return false;
  }
  return true;
}

Result<PushOutcome> applyPayment(PushContext& push, const std::string&, const Json& event) {
  const Json& payload = event["payment"];
  const PushScope& scope = push.scope;
  return applyToSale(push, payload.value("saleId", ""), [&](Json& sale) {
    // Money taken on a canceled sale would have nowhere to go: the sale's money was settled when it
    // was canceled.
    if (!sale.value("canceledAt", Json()).is_null()) return rejected("invalid_event", "Nota sudah dibatalkan");
    if (auto problem = paymentsProblem(Json::array({payload}), salePaidAmount(sale)))
      return rejected("invalid_event", *problem);
    Json payment = payload;
    if (!isText(payment.value("userId", Json()))) payment["userId"] = scope.accountId;
    if (!sale.contains("payments") || !sale["payments"].is_array()) sale["payments"] = Json::array();
    sale["payments"].push_back(std::move(payment));
    return accepted();
  });
}

Result<PushOutcome> applyPickup(PushContext& push, const std::string& id, const Json& event) {
  const Json& payload = event["pickup"];
  pg::Connection& db = push.db;
  const PushScope& scope = push.scope;
  return applyToSale(
      push, payload.value("saleId", ""),
      [&](Json& sale) {
        // Handed over once per sale: a second hand-over (another device, or an undo redone offline)
        // changes nothing and moves no stock.
        if (sale.value("status", "") == "DIAMBIL") return unchanged();
        sale["status"] = "DIAMBIL";
        sale["pickedUpDate"] = payload.value("pickedUpDate", Json());
        return accepted();
      },
      [&](const Json& sale) {
        Json handedOver = sale;
        handedOver.erase("occurredAt");  // the goods leave now, not when the order was written
        return recordHandOver(db, push.catalog, {scope.tenantId, id}, handedOver, nowIso());
      });
}

Result<PushOutcome> applyReturn(PushContext& push, const std::string& id, const Json& event) {
  const Json& payload = event["retur"];
  pg::Connection& db = push.db;
  const PushScope& scope = push.scope;
  return applyToSale(
      push, payload.value("saleId", ""),
      [&](Json& sale) {
        if (!linesOfSale(sale, payload)) return rejected("invalid_event", "Baris retur tidak ada di nota ini");
        if (auto refusal = returnRefusal(sale, payload)) return *refusal;
        if (!sale.contains("returns") || !sale["returns"].is_array()) sale["returns"] = Json::array();
        Json retur = payload;
        retur.erase("refund");
        if (!isText(retur.value("userId", Json()))) retur["userId"] = scope.accountId;
        sale["returns"].push_back(std::move(retur));
        if (payload.value("refund", Json()).is_object() && payload["refund"]["amount"].get<Rupiah>() > 0) {
          if (!sale.contains("payments") || !sale["payments"].is_array()) sale["payments"] = Json::array();
          sale["payments"].push_back(returnRefundPayment(payload, scope.accountId));
        }
        return accepted();
      },
      [&](const Json& sale) {
        return recordReturnRestock(db, push.catalog, {scope.tenantId, id}, sale, payload);
      });
}

// The items and units the pushed sales name, read together before the sales are looked at one by one.
Result<void> prefetchCatalogOf(PushContext& push, const Json& events) {
  CatalogLookup& catalog = push.catalog;
  std::set<std::string> itemIds, unitIds;
  for (const auto& event : events) {
    if (!event.is_object()) continue;
    auto sale = event.find("sale");
    if (sale == event.end() || !sale->is_object()) continue;
    auto lines = sale->find("items");
    if (lines == sale->end() || !lines->is_array()) continue;
    for (const auto& line : *lines) {
      if (!line.is_object()) continue;
      if (isText(line.value("itemId", Json()))) itemIds.insert(line["itemId"].get<std::string>());
      if (isText(line.value("unitId", Json()))) unitIds.insert(line["unitId"].get<std::string>());
    }
  }
  return catalog.prefetch(itemIds, unitIds);
}

// Sends the held sales together (their receipts, the sales, and the stock their hand-overs take);
// every later event may depend on them.
Result<void> flushSales(PushContext& push) {
  auto held = push.held.find(event_kinds::SALE_CREATE);
  if (held == push.held.end() || held->second.empty()) return {};
  const PushScope& scope = push.scope;
  RETURN_IF_ERROR(push.db.exec("SELECT push_sales($1, $2, $3, $4::jsonb)",
                               {scope.tenantId, scope.deviceId, scope.accountId, held->second.dump()}));
  held->second = Json::array();
  return {};
}

}  // namespace

void registerSalePushHandlers() {
  registerPushHandler(PushHandler{std::string(event_kinds::SALE_CREATE), "sale", std::string(policy::SALE_LIST_CREATE),
                                  prefetchCatalogOf, applySale, flushSales});
  registerPushHandler(PushHandler{std::string(event_kinds::SALE_PAYMENT_CREATE), "payment",
                                  std::string(policy::SALE_PAYMENT_CREATE), nullptr, applyPayment, nullptr});
  registerPushHandler(PushHandler{std::string(event_kinds::SALE_PICKUP), "pickup",
                                  std::string(policy::SALE_PICKUP_CREATE), nullptr, applyPickup, nullptr});
  registerPushHandler(PushHandler{std::string(event_kinds::SALE_RETURN_CREATE), "retur",
                                  std::string(policy::SALE_RETURN_CREATE), nullptr, applyReturn, nullptr});
}

}  // namespace lumbara::service
