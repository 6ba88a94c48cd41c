#include "sync_push.hpp"

#include <map>
#include <set>

#include <fmt/format.h>

#include "base/clock.hpp"
#include "base/money.hpp"
#include "base/number_format.hpp"
#include "contract/sale_money.hpp"
#include "contract/tables.hpp"
#include "discount_password.hpp"
#include "replicated_rows.hpp"
#include "sale_records.hpp"
#include "stock_ledger.hpp"

namespace lumbara::service {

namespace {

struct Outcome {
  std::string status;  // accepted, rejected, retry
  std::string reason, message;
};

Outcome accepted() { return {"accepted", "", ""}; }
Outcome rejected(std::string reason, std::string message) {
  return {"rejected", std::move(reason), std::move(message)};
}
// The sale an event belongs to has not reached the service yet: the device keeps the event and sends
// it again (its sale is ahead of it in the same queue, or on another device).
Outcome saleNotYetHere() {
  return {"retry", "sale_not_found", "Nota belum sampai di server; catatan ini dikirim lagi otomatis."};
}

const std::map<std::string, std::string>& payloadOfKind() {
  static const std::map<std::string, std::string> kinds = {
      {"sale.create", "sale"},         {"sale.payment.create", "payment"}, {"sale.pickup", "pickup"},
      {"sale.return.create", "retur"}, {"customer.create", "customer"},    {"cash-entry.create", "entry"}};
  return kinds;
}

bool isText(const Json& value) { return value.is_string() && !value.get_ref<const std::string&>().empty(); }

// Payments arriving on a sale that holds `held` rupiah: whole rupiah, a known kind with its sign (a
// refund is below zero), and never refunding more than the sale took in.
std::optional<std::string> paymentsProblem(const Json& payments, Rupiah held) {
  if (!payments.is_array()) return "Daftar pembayaran tidak terbaca";
  for (const auto& payment : payments) {
    if (!payment.is_object() || !payment.value("amount", Json()).is_number_integer())
      return "Jumlah pembayaran harus rupiah bulat";
    const Json& kind = payment.value("kind", Json("PAYMENT"));
    Rupiah amount = payment["amount"].get<Rupiah>();
    if (kind == "PAYMENT" ? amount < 0 : kind == "REFUND" ? amount > 0 : true)
      return "Jenis atau tanda jumlah pembayaran tidak sah";
    held += amount;
  }
  if (held < 0) return "Pengembalian uang melebihi yang sudah dibayar";
  return std::nullopt;
}

// What one push needs besides the connection: the store, the catalog read for its events, and the
// sales waiting to be sent to the database together.
struct PushContext {
  pg::Connection& db;
  const PushScope& scope;
  CatalogLookup catalog;
  Json sales = Json::array();

  // Sends the waiting sales; every later event may depend on them.
  Result<void> flushSales() {
    if (sales.empty()) return {};
    RETURN_IF_ERROR(db.exec("SELECT push_sales($1, $2, $3, $4::jsonb)",
                            {scope.tenantId, scope.deviceId, scope.accountId, sales.dump()}));
    sales = Json::array();
    return {};
  }
};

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
Result<std::optional<Outcome>> discountRefusal(PushContext& push, const std::string& id, const Json& event) {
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
Result<Outcome> applySale(PushContext& push, const std::string& id, const Json& event) {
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
  push.sales.push_back(
      {{"sale", std::move(row)}, {"body", event}, {"draws", std::move(draws)}, {"handedOver", std::move(handedOver)}});
  return accepted();
}

// A change to a stored sale; `after` writes what follows from it (stock) once the sale is saved.
Result<Outcome> applyToSale(PushContext& push, const std::string& saleId,
                            const std::function<Outcome(Json& sale)>& change,
                            const std::function<Result<void>(const Json& sale)>& after = {}) {
  if (saleId.empty()) return rejected("invalid_event", "Catatan tanpa nota");
  ASSIGN_OR_RETURN(auto sale, lockedSale(push.db, push.scope.tenantId, saleId));
  if (!sale) return saleNotYetHere();
  Outcome outcome = change(*sale);
  if (outcome.status != "accepted" || outcome.reason == "unchanged") return outcome;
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

// A return on a canceled sale, of more than was sold (another device returned the same goods), or
// refunding more money than the sale holds is refused; the device shows why.
std::optional<Outcome> returnRefusal(const Json& sale, const Json& retur) {
  if (!sale.value("canceledAt", Json()).is_null()) return rejected("invalid_event", "Nota sudah dibatalkan");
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

// Every check that can refuse an event comes before its first write: a refused event leaves no trace
// but its receipt in sync_events, which the caller takes back.
Result<Outcome> applyEvent(PushContext& push, const std::string& id, const std::string& kind, const Json& payload) {
  pg::Connection& db = push.db;
  const PushScope& scope = push.scope;
  if (kind == "sale.payment.create")
    return applyToSale(push, payload.value("saleId", ""), [&](Json& sale) {
      if (auto problem = paymentsProblem(Json::array({payload}), salePaidAmount(sale))) return rejected("invalid_event", *problem);
      Json payment = payload;
      if (!isText(payment.value("userId", Json()))) payment["userId"] = scope.accountId;
      if (!sale.contains("payments") || !sale["payments"].is_array()) sale["payments"] = Json::array();
      sale["payments"].push_back(std::move(payment));
      return accepted();
    });
  if (kind == "sale.pickup")
    return applyToSale(
        push, payload.value("saleId", ""),
        [&](Json& sale) {
          // Handed over once per sale: a second hand-over (another device, or an undo redone offline)
          // changes nothing and moves no stock.
          if (sale.value("status", "") == "DIAMBIL") return Outcome{"accepted", "unchanged", ""};
          sale["status"] = "DIAMBIL";
          sale["pickedUpDate"] = payload.value("pickedUpDate", Json());
          return accepted();
        },
        [&](const Json& sale) {
          Json handedOver = sale;
          handedOver.erase("occurredAt");  // the goods leave now, not when the order was written
          return recordHandOver(db, push.catalog, {scope.tenantId, id}, handedOver, nowIso());
        });
  if (kind == "sale.return.create")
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
  if (kind == "customer.create") {
    if (!isText(payload.value("name", Json()))) return rejected("invalid_event", "Pelanggan tanpa nama");
    ASSIGN_OR_RETURN(auto existing, rowOf(db, scope.tenantId, tables::CUSTOMERS, id));
    if (existing) return accepted();
    Json row = payload;
    row["id"] = id;
    row["active"] = true;
    row["deletedAt"] = nullptr;
    row["createdAt"] = row["updatedAt"] = nowIso();
    RETURN_IF_ERROR(saveRow(db, scope.tenantId, tables::CUSTOMERS, row));
    return accepted();
  }
  // cash-entry.create
  if (!payload.value("amount", Json()).is_number_integer() || payload["amount"].get<std::int64_t>() <= 0)
    return rejected("invalid_event", "Jumlah kas harus lebih dari 0");
  Json row = payload;
  row["id"] = id;
  if (!isText(row.value("userId", Json()))) row["userId"] = scope.accountId;
  row["deletedAt"] = nullptr;
  row["updatedAt"] = nowIso();
  RETURN_IF_ERROR(storeCashEntry(db, scope.tenantId, row));
  return accepted();
}

// The items and units the pushed sales name, read together before the sales are looked at one by one.
Result<void> prefetchCatalogOf(CatalogLookup& catalog, const Json& events) {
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

}  // namespace

Result<Json> applyPushedEvents(pg::Connection& db, const PushScope& scope, const Json& events) {
  Json results = Json::array();
  PushContext push{db, scope, CatalogLookup(db, scope.tenantId)};
  RETURN_IF_ERROR(prefetchCatalogOf(push.catalog, events));
  for (const auto& event : events) {
    Json result = {{"id", event.is_object() && event.contains("id") ? event["id"] : Json()}};
    std::string id = event.is_object() && isText(event.value("id", Json())) ? event["id"].get<std::string>() : "";
    std::string kind =
        event.is_object() && event.value("kind", Json()).is_string() ? event["kind"].get<std::string>() : "";
    auto payloadName = payloadOfKind().find(kind);
    Outcome outcome;
    if (id.empty() || id.size() > 100) {
      outcome = rejected("invalid_event", "Catatan tanpa id yang sah");
    } else if (payloadName == payloadOfKind().end()) {
      outcome = rejected("unknown_kind", fmt::format("Jenis catatan tidak dikenal: {}", kind));
    } else if (!event.contains(payloadName->second) || !event[payloadName->second].is_object()) {
      outcome = rejected("invalid_event", fmt::format("Catatan {} tanpa isi", kind));
    } else if (kind == "sale.create") {
      ASSIGN_OR_RETURN(outcome, applySale(push, id, event));
    } else {
      RETURN_IF_ERROR(push.flushSales());
      ASSIGN_OR_RETURN(auto held,
                       db.exec("INSERT INTO sync_events (tenant_id, event_id, kind, device_id, account_id, body) "
                               "VALUES ($1, $2, $3, $4, $5, $6::jsonb) ON CONFLICT DO NOTHING",
                               {scope.tenantId, id, kind, scope.deviceId, scope.accountId, event.dump()}));
      if (held.affected == 0) {
        outcome = accepted();  // already held: applied once, never again
      } else {
        ASSIGN_OR_RETURN(outcome, applyEvent(push, id, kind, event[payloadName->second]));
      }
      // A refused event wrote nothing but its receipt; taking that back lets a retry apply it later.
      if (outcome.status != "accepted")
        RETURN_IF_ERROR(
            db.exec("DELETE FROM sync_events WHERE tenant_id = $1 AND event_id = $2", {scope.tenantId, id}));
    }
    result["status"] = outcome.status;
    if (outcome.status != "accepted") {
      result["reason"] = outcome.reason;
      result["message"] = outcome.message;
    }
    results.push_back(std::move(result));
  }
  RETURN_IF_ERROR(push.flushSales());
  return results;
}

}  // namespace lumbara::service
