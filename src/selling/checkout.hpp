/*
 * Turns the drafts of a sale into stored records. SaleRequest carries the line, payment and
 * promotion drafts; buildLine and buildPayment turn lines and payments into the JSON that is
 * stored, and enqueueSale assembles the sale, takes its receipt number and queues its event inside
 * the transaction it is handed. EnqueuedSale returns what was written. The store's settings and
 * the device slot have to be on the device before the first sale, since the receipt number is made
 * from both.
 */
#pragma once
// Writing a sale on the device: lines and payments built from their drafts, the next receipt
// number, the sale, its promotion attributions and its outbox record in one local transaction.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"
#include "selling/pricing.hpp"
#include "store/replica.hpp"
#include "sync/outbox.hpp"

namespace lumbara {

// The error message of enqueueSale while no receipt prefix is known: the store settings have yet
// to reach this device, and connecting once will bring them.
inline constexpr std::string_view SETTINGS_NOT_ON_DEVICE =
    "pengaturan toko belum tersinkron ke perangkat ini — sambungkan ke internet sekali";

struct LineDraft {
  std::optional<std::string> id, itemId, name, unitId;
  double qty = 0;
  Rupiah price = 0;
  // Empty is stored as 0, so a stored line has a discount either way.
  std::optional<Rupiah> discount;
  std::optional<std::string> memo;
  // Left empty, the stored line has no modifiers key at all, not an empty list.
  std::optional<std::vector<SaleLineModifierDraft>> modifiers;
  // When true, the stored line's id is listed under priceOverrides in the sale.create event.
  bool priceOverride = false;
  static constexpr std::string_view kRecordName = "LineDraft";
  // Members that are not std::optional go through fieldOr, the optional ones through field. A new
  // member has to be added here too, or code that walks fields() will not see it.
  static constexpr auto fields() {
    return std::tuple{field("id", &LineDraft::id),
                      field("itemId", &LineDraft::itemId),
                      field("name", &LineDraft::name),
                      field("unitId", &LineDraft::unitId),
                      fieldOr("qty", &LineDraft::qty),
                      fieldOr("price", &LineDraft::price),
                      field("discount", &LineDraft::discount),
                      field("memo", &LineDraft::memo),
                      field("modifiers", &LineDraft::modifiers),
                      fieldOr("priceOverride", &LineDraft::priceOverride)};
  }
};

// The stored sign follows from kind, not from the caller: 3000 with kind REFUND becomes -3000.
struct PaymentDraft {
  std::optional<std::string> id, kind;
  Rupiah amount = 0;
  std::string method = "CASH";
  std::optional<std::string> accountId, payDate, note, userId, occurredAt, returnId;
  static constexpr std::string_view kRecordName = "PaymentDraft";
  static constexpr auto fields() {
    return std::tuple{field("id", &PaymentDraft::id),
                      field("kind", &PaymentDraft::kind),
                      fieldOr("amount", &PaymentDraft::amount),
                      fieldOr("method", &PaymentDraft::method),
                      field("accountId", &PaymentDraft::accountId),
                      field("payDate", &PaymentDraft::payDate),
                      field("note", &PaymentDraft::note),
                      field("userId", &PaymentDraft::userId),
                      field("occurredAt", &PaymentDraft::occurredAt),
                      field("returnId", &PaymentDraft::returnId)};
  }
};

// One promotion's share of the sale. An amount of 0 leaves no attribution: of p1 with 500 and p0
// with 0, only p1 is stored.
struct PromoAttributionDraft {
  std::string promoId;
  Rupiah amount = 0;
  static constexpr std::string_view kRecordName = "PromoAttributionDraft";
  static constexpr auto fields() {
    return std::tuple{field("promoId", &PromoAttributionDraft::promoId),
                      field("amount", &PromoAttributionDraft::amount)};
  }
};

struct SaleRequest {
  std::optional<std::string> id, customerId;
  std::string cashierId;
  std::optional<std::string> agentCustomerId;
  std::vector<LineDraft> items;
  std::vector<PaymentDraft> payments;
  // Taken off the sale as a whole. Promo amounts are not subtracted on top: 2 x 6000 with a
  // discount of 500 and a promo amount of 500 comes to 11500.
  Rupiah discount = 0;
  std::optional<PpnTerms> ppn;
  std::vector<PromoAttributionDraft> promos;
  // Without orderDate the sale still gets a day of its own. A given one also feeds the date codes
  // of the receipt number: 2026-12-16 renders {thn} as 26.
  std::optional<std::string> orderDate, occurredAt, promiseDate, pickedUpDate, memo, notaPrefix;
  bool backdated = false;
  static constexpr std::string_view kRecordName = "SaleRequest";
  static constexpr auto fields() {
    return std::tuple{field("id", &SaleRequest::id),
                      field("customerId", &SaleRequest::customerId),
                      fieldOr("cashierId", &SaleRequest::cashierId),
                      field("agentCustomerId", &SaleRequest::agentCustomerId),
                      fieldOr("items", &SaleRequest::items),
                      fieldOr("payments", &SaleRequest::payments),
                      fieldOr("discount", &SaleRequest::discount),
                      field("ppn", &SaleRequest::ppn),
                      fieldOr("promos", &SaleRequest::promos),
                      field("orderDate", &SaleRequest::orderDate),
                      field("occurredAt", &SaleRequest::occurredAt),
                      field("promiseDate", &SaleRequest::promiseDate),
                      field("pickedUpDate", &SaleRequest::pickedUpDate),
                      field("memo", &SaleRequest::memo),
                      field("notaPrefix", &SaleRequest::notaPrefix),
                      fieldOr("backdated", &SaleRequest::backdated)};
  }
};

// A stored sale line: its id (given or new), the item or a name, options only when chosen.
Json buildLine(const LineDraft& draft);
// A stored payment: refunds negative, payments positive; the day and instant default to the sale's.
Json buildPayment(const PaymentDraft& draft, const std::string& orderDate, const std::string& occurredAt);

struct EnqueuedSale {
  Json sale;
  OutboxRecord record;
  std::string nota;
  // Only the attributions that were stored, so this can be shorter than the request's promos.
  std::vector<Json> attributions;
  static constexpr std::string_view kRecordName = "EnqueuedSale";
  static constexpr auto fields() {
    return std::tuple{field("sale", &EnqueuedSale::sale), field("record", &EnqueuedSale::record),
                      field("nota", &EnqueuedSale::nota), field("attributions", &EnqueuedSale::attributions)};
  }
};

// In the caller's transaction (which must cover tenantSettings, sales, salePromos, outbox and meta):
// refused as not ready without a receipt prefix, and without a device slot; nothing written then.
Result<EnqueuedSale> enqueueSale(ReplicaTx& tx, const SaleRequest& request);

}  // namespace lumbara
