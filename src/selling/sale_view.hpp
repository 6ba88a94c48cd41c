#pragma once
// A stored sale as every screen and receipt reads it: names resolved against today's catalog,
// customers, users and promotions; money derived (subtotal, PPN, total, returns, paid, owed); the
// payments in pay order with their stages; whether it is open or late and what still waits to sync.
// Also the sales list with its filters.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/json.hpp"
#include "catalog/catalog_cache.hpp"
#include "selling/sale_payments.hpp"
#include "store/replica.hpp"
#include "sync/outbox.hpp"

namespace lumbara {

struct SaleModifierView {
  std::string id, optionId, name;
  std::optional<std::string> groupName;
  Rupiah priceDelta = 0;
  static constexpr std::string_view kRecordName = "SaleModifierView";
  static constexpr auto fields() {
    return std::tuple{field("id", &SaleModifierView::id), field("optionId", &SaleModifierView::optionId),
                      field("name", &SaleModifierView::name), field("groupName", &SaleModifierView::groupName),
                      field("priceDelta", &SaleModifierView::priceDelta)};
  }
};

struct SaleLineView {
  Json line;
  std::string id;
  std::optional<std::string> itemId;
  std::string name;
  std::optional<std::string> unitId, unitName;
  std::int64_t packSize = 1;
  double qty = 0, baseQty = 0;
  Rupiah price = 0, discount = 0, lineTotal = 0, modifierDelta = 0, unitPrice = 0;
  std::vector<SaleModifierView> modifiers;
  std::optional<std::string> memo;
  double returnedQty = 0, returnableQty = 0;
  Rupiah creditable = 0;   // what a return may still credit for this line
  bool isService = false;  // a service that is not a composite: nothing goes back on the shelf
  static constexpr std::string_view kRecordName = "SaleLineView";
  static constexpr auto fields() {
    return std::tuple{field("line", &SaleLineView::line),
                      field("id", &SaleLineView::id),
                      field("itemId", &SaleLineView::itemId),
                      field("name", &SaleLineView::name),
                      field("unitId", &SaleLineView::unitId),
                      field("unitName", &SaleLineView::unitName),
                      field("packSize", &SaleLineView::packSize),
                      field("qty", &SaleLineView::qty),
                      field("baseQty", &SaleLineView::baseQty),
                      field("price", &SaleLineView::price),
                      field("discount", &SaleLineView::discount),
                      field("lineTotal", &SaleLineView::lineTotal),
                      field("modifierDelta", &SaleLineView::modifierDelta),
                      field("unitPrice", &SaleLineView::unitPrice),
                      field("modifiers", &SaleLineView::modifiers),
                      field("memo", &SaleLineView::memo),
                      field("returnedQty", &SaleLineView::returnedQty),
                      field("returnableQty", &SaleLineView::returnableQty),
                      field("creditable", &SaleLineView::creditable),
                      field("isService", &SaleLineView::isService)};
  }
};

// A payment record as stored, with its stage label beside its own fields, so the view's payments
// read as payment records wherever one is expected (receipts among them).
struct SalePaymentView : SalePayment {
  std::optional<std::string> stageLabel;
  static constexpr std::string_view kRecordName = "SalePaymentView";
  static constexpr auto fields() {
    return std::tuple_cat(SalePayment::fields(), std::tuple{field("stageLabel", &SalePaymentView::stageLabel)});
  }
};

struct SalePromoView {
  std::string promoId, name;
  Rupiah amount = 0;
  static constexpr std::string_view kRecordName = "SalePromoView";
  static constexpr auto fields() {
    return std::tuple{field("promoId", &SalePromoView::promoId), field("name", &SalePromoView::name),
                      field("amount", &SalePromoView::amount)};
  }
};

struct SaleView {
  Json sale;
  std::string id, nota, orderDate;
  std::optional<std::string> promiseDate, pickedUpDate, occurredAt, memo, refundMethod;
  std::string status, statusLabel;
  bool canceled = false;
  std::optional<std::string> canceledAt, canceledReason, canceledByName;
  std::optional<std::string> customerId;
  std::string customerName;
  std::optional<std::string> customerPhone;
  std::string cashierId, cashierName;
  std::optional<std::string> agentCustomerId, agentName;
  std::vector<SaleLineView> items;
  std::vector<SalePaymentView> payments;
  std::vector<SalePromoView> promos;
  Rupiah subtotal = 0, discount = 0;
  std::optional<std::int64_t> ppnRate;
  std::optional<std::string> ppnMode;
  Rupiah ppn = 0, dpp = 0, total = 0, returned = 0, netTotal = 0, paidAmount = 0, outstanding = 0;
  Rupiah otherDiscount = 0;  // the sale's discount beyond its promotions (manual and rounding)
  Json returns;
  bool isOpen = false, overdue = false, pickupQueued = false;
  bool returnable = false;           // handed over, not canceled, and some line can still come back
  std::optional<std::string> aging;  // an open order's promise: "Telat 2 hari", "Diambil hari ini", …
  std::string orderAge;              // "Hari ini", "Kemarin", "3 hari lalu", …
  std::optional<std::string> sync;
  static constexpr std::string_view kRecordName = "SaleView";
  static constexpr auto fields() {
    return std::tuple{field("sale", &SaleView::sale),
                      field("id", &SaleView::id),
                      field("nota", &SaleView::nota),
                      field("orderDate", &SaleView::orderDate),
                      field("promiseDate", &SaleView::promiseDate),
                      field("pickedUpDate", &SaleView::pickedUpDate),
                      field("occurredAt", &SaleView::occurredAt),
                      field("memo", &SaleView::memo),
                      field("refundMethod", &SaleView::refundMethod),
                      field("status", &SaleView::status),
                      field("statusLabel", &SaleView::statusLabel),
                      field("canceled", &SaleView::canceled),
                      field("canceledAt", &SaleView::canceledAt),
                      field("canceledReason", &SaleView::canceledReason),
                      field("canceledByName", &SaleView::canceledByName),
                      field("customerId", &SaleView::customerId),
                      field("customerName", &SaleView::customerName),
                      field("customerPhone", &SaleView::customerPhone),
                      field("cashierId", &SaleView::cashierId),
                      field("cashierName", &SaleView::cashierName),
                      field("agentCustomerId", &SaleView::agentCustomerId),
                      field("agentName", &SaleView::agentName),
                      field("items", &SaleView::items),
                      field("payments", &SaleView::payments),
                      field("promos", &SaleView::promos),
                      field("subtotal", &SaleView::subtotal),
                      field("discount", &SaleView::discount),
                      field("ppnRate", &SaleView::ppnRate),
                      field("ppnMode", &SaleView::ppnMode),
                      field("ppn", &SaleView::ppn),
                      field("dpp", &SaleView::dpp),
                      field("total", &SaleView::total),
                      field("returned", &SaleView::returned),
                      field("netTotal", &SaleView::netTotal),
                      field("paidAmount", &SaleView::paidAmount),
                      field("outstanding", &SaleView::outstanding),
                      field("otherDiscount", &SaleView::otherDiscount),
                      field("returns", &SaleView::returns),
                      field("isOpen", &SaleView::isOpen),
                      field("overdue", &SaleView::overdue),
                      field("pickupQueued", &SaleView::pickupQueued),
                      field("returnable", &SaleView::returnable),
                      field("aging", &SaleView::aging),
                      field("orderAge", &SaleView::orderAge),
                      field("sync", &SaleView::sync)};
  }
};

// Where a view finds names; each lookup answers null when it does not know the id.
struct SaleViewContext {
  const CatalogSnapshot* catalog = nullptr;
  std::function<std::optional<Json>(std::string_view table, const std::string& id)> row;
  std::vector<Json> attributions;     // the sale's salePromos rows
  std::vector<OutboxRecord> records;  // the sale's unsynced outbox records
  std::string today;
  std::map<std::string, std::string> knownUsers;  // names known without the users table (the signed-in user)
};

SaleView buildSaleView(const Json& sale, const SaleViewContext& context);
// Whether a hand-over waits among these outbox records.
bool pickupQueuedIn(const std::vector<OutboxRecord>& records);

// An order's promise as lists show it, for orders not canceled nor picked up that have one.
std::optional<std::string> agingFor(const Json& sale, const std::string& today);
// How long ago a day was: "Hari ini", "Kemarin", "{n} hari lalu", "{n} minggu lalu", "{n} bulan lalu".
std::string relativeDayLabel(const std::string& day, const std::string& today);

struct SalesQuery {
  std::optional<std::string> fromDay, toDay, customerId, cashierId, paidFrom, status, query;
  std::optional<bool> includeCanceled, owingOnly, overdueOnly;
  std::optional<std::int64_t> limit;
  // The sales page's filters: several cashiers or customers ("UMUM" = walk-in), sales with a
  // payment by one of the methods, "PAID"/"UNPAID", the promise ("TODAY", "WEEK" Monday to Sunday,
  // "LATE", "NONE"), returns, only canceled ones, promotions, a referral, a total range; and the
  // order: "NEWEST" (open orders first), "OLDEST", "TOTAL", "PROMISE".
  std::optional<std::vector<std::string>> cashierIds, customerIds, methods;
  std::optional<std::string> paymentStatus, promise, sort;
  std::optional<bool> hasReturn, canceledOnly, usesPromo, hasReferral;
  std::optional<Rupiah> totalMin, totalMax;
  static constexpr std::string_view kRecordName = "SalesQuery";
  static constexpr auto fields() {
    return std::tuple{field("fromDay", &SalesQuery::fromDay),
                      field("toDay", &SalesQuery::toDay),
                      field("customerId", &SalesQuery::customerId),
                      field("cashierId", &SalesQuery::cashierId),
                      field("paidFrom", &SalesQuery::paidFrom),
                      field("status", &SalesQuery::status),
                      field("query", &SalesQuery::query),
                      field("includeCanceled", &SalesQuery::includeCanceled),
                      field("owingOnly", &SalesQuery::owingOnly),
                      field("overdueOnly", &SalesQuery::overdueOnly),
                      field("limit", &SalesQuery::limit),
                      field("cashierIds", &SalesQuery::cashierIds),
                      field("customerIds", &SalesQuery::customerIds),
                      field("methods", &SalesQuery::methods),
                      field("paymentStatus", &SalesQuery::paymentStatus),
                      field("promise", &SalesQuery::promise),
                      field("sort", &SalesQuery::sort),
                      field("hasReturn", &SalesQuery::hasReturn),
                      field("canceledOnly", &SalesQuery::canceledOnly),
                      field("usesPromo", &SalesQuery::usesPromo),
                      field("hasReferral", &SalesQuery::hasReferral),
                      field("totalMin", &SalesQuery::totalMin),
                      field("totalMax", &SalesQuery::totalMax)};
  }
};

// The figures above the sales list, over sales not canceled: open orders, today's sales and their
// total, late orders, and what is still owed.
struct SalesHeadline {
  std::int64_t openOrders = 0, salesToday = 0, lateOrders = 0;
  std::int64_t pending = 0, done = 0;  // the status chips' counts
  Rupiah todayTotal = 0, unpaid = 0;
  static constexpr std::string_view kRecordName = "SalesHeadline";
  static constexpr auto fields() {
    return std::tuple{field("openOrders", &SalesHeadline::openOrders), field("salesToday", &SalesHeadline::salesToday),
                      field("lateOrders", &SalesHeadline::lateOrders), field("todayTotal", &SalesHeadline::todayTotal),
                      field("pending", &SalesHeadline::pending),       field("done", &SalesHeadline::done),
                      field("unpaid", &SalesHeadline::unpaid)};
  }
};
SalesHeadline salesHeadlineOf(const std::vector<SaleView>& sales, const std::string& today);

// Newest first (by occurredAt).
std::vector<SaleView> loadSales(ReplicaTx& tx, const CatalogSnapshot* catalog, const SalesQuery& query,
                                const std::string& today, const std::map<std::string, std::string>& knownUsers = {});
std::optional<SaleView> loadSale(ReplicaTx& tx, const CatalogSnapshot* catalog, const std::string& id,
                                 const std::string& today, const std::map<std::string, std::string>& knownUsers = {});

}  // namespace lumbara
