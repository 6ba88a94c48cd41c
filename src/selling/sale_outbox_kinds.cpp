/*
 * Converts the four sale events from their stored form to the payload the service reads, and
 * registers each converter with the outbox under its kind. The converters copy named fields only,
 * so anything else on a local record stays on the device. They fill gaps from the surrounding
 * event or with defaults, and none of them returns an error. registerSaleOutboxKinds must run
 * before such an event is converted or labelled.
 */
#include "selling/sale_outbox_kinds.hpp"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "contract/event_kinds.hpp"
#include "sync/outbox_kinds.hpp"

namespace lumbara {

// The event must have a `sale` member, as it is read without a fallback. Lists missing from the
// sale or the event still go out as arrays.
Result<Json> saleCreateWire(const Json& event) {
  const Json& sale = event["sale"];
  std::vector<std::string> overridden;
  for (const auto& lineId : arrayField(event, "priceOverrides"))
    if (lineId.is_string()) overridden.push_back(lineId);
  Json lines = Json::array();
  for (const auto& line : arrayField(sale, "items")) {
    Json out = pickFields(line, {"id", "itemId", "name", "unitId", "qty", "price", "discount", "memo"});
    // Every line gets an explicit true or false. With priceOverrides ["l1"], line l1 is marked
    // true and l2 false; a line without a string id can't match and is false.
    out["priceOverride"] =
        line.contains("id") && line["id"].is_string() &&
        std::find(overridden.begin(), overridden.end(), line["id"].get<std::string>()) != overridden.end();
    Json modifiers = Json::array();
    for (const auto& modifier : arrayField(line, "modifiers"))
      modifiers.push_back(pickFields(modifier, {"id", "optionId", "priceDelta"}));
    out["modifiers"] = std::move(modifiers);
    lines.push_back(std::move(out));
  }
  Json payments = Json::array();
  // Who took the money travels with it, so a later push under another sign-in credits the right person.
  for (const auto& payment : arrayField(sale, "payments"))
    payments.push_back(pickFields(
        payment, {"id", "kind", "method", "accountId", "amount", "payDate", "note", "userId", "occurredAt"}));
  Json promos = Json::array();
  for (const auto& promo : arrayField(event, "promos"))
    promos.push_back(pickFields(promo, {"id", "promoId", "amount"}));
  Json out = pickFields(sale, {"id", "nota", "customerId", "cashierId", "agentCustomerId", "discount", "ppnRate",
                               "ppnMode", "orderDate", "promiseDate", "pickedUpDate", "memo", "occurredAt"});
  out["items"] = std::move(lines);
  out["payments"] = std::move(payments);
  out["promos"] = std::move(promos);
  // Indexing a mutable object adds a missing key as null, so an absent field and a null one get
  // the same default.
  if (out["discount"].is_null()) out["discount"] = 0;
  if (out["ppnRate"].is_null()) out["ppnRate"] = 0;
  if (out["ppnMode"].is_null()) out["ppnMode"] = "INKLUSIF";
  // Sent only when it is exactly true; otherwise the key is left out rather than sent as false.
  if (event.value("backdated", Json()) == true) out["backdated"] = true;
  return out;
}

Result<Json> salePaymentWire(const Json& event) {
  Json payment = pickFields(event["payment"], {"id", "saleId", "kind", "method", "accountId", "amount", "payDate",
                                               "note", "userId", "occurredAt"});
  // The sale's id may be on the event instead of the payment; the payment's own value wins.
  if (payment["saleId"].is_null()) payment["saleId"] = event.value("saleId", Json());
  return payment;
}

Result<Json> salePickupWire(const Json& event) { return pickFields(event, {"saleId", "pickedUpDate"}); }

// Puts the return, its lines and its refund into one payload. The `refund` key is always there,
// null when no money went back, and the sale's id is taken from the event if the return has none.
Result<Json> saleReturnWire(const Json& event) {
  const Json& retur = event["retur"];
  Json out = pickFields(retur, {"id", "saleId", "userId", "returnDate", "reason", "note", "occurredAt"});
  if (out["saleId"].is_null()) out["saleId"] = event.value("saleId", Json());
  Json lines = Json::array();
  for (const auto& line : arrayField(retur, "lines"))
    lines.push_back(pickFields(line, {"id", "saleItemId", "qty", "kondisi", "amount"}));
  out["lines"] = std::move(lines);
  const Json refund = event.value("refund", Json());
  if (refund.is_object()) {
    // The refund keeps its own instant: it may be paid out later than the return is written.
    Json paid = pickFields(refund, {"id", "method", "accountId", "amount", "occurredAt"});
    // The event may hold the refund as a negative amount, while the payload carries its size:
    // −2,000 becomes 2,000.
    if (paid["amount"].is_number()) paid["amount"] = std::abs(paid["amount"].get<std::int64_t>());
    // A refund without its own instant takes that of the return, so `out` must be filled before
    // this point.
    if (paid["occurredAt"].is_null()) paid["occurredAt"] = out["occurredAt"];
    out["refund"] = std::move(paid);
  } else {
    out["refund"] = nullptr;
  }
  return out;
}

void registerSaleOutboxKinds() {
  static std::once_flag once;
  // Later calls do nothing, and a call from another thread during the first waits until all four
  // kinds are registered.
  std::call_once(once, [] {
    // Keeps only the pointer, so it must be given string literals, which last as long as the
    // program.
    auto fixed = [](const char* text) { return [text](const Json&) { return std::string(text); }; };
    registerOutboxKind(
        OutboxKind{std::string(event_kinds::SALE_CREATE), "sale", nullptr, saleCreateWire, [](const Json& event) {
                     // The fallbacks let an event without a sale or nota still get a label, just
                     // "Nota " with nothing after it.
                     const Json& sale = event.value("sale", Json());
                     return "Nota " + textField(sale, "nota").value_or("");
                   }});
    registerOutboxKind(OutboxKind{std::string(event_kinds::SALE_PAYMENT_CREATE), "payment", nullptr, salePaymentWire,
                                  fixed("Pembayaran nota")});
    // A hand-over creates no record of its own: the event's id is its id.
    registerOutboxKind(OutboxKind{std::string(event_kinds::SALE_PICKUP), "pickup",
                                  [](const Json& event) { return textField(event, "id").value_or(""); }, salePickupWire,
                                  fixed("Pengambilan pesanan")});
    registerOutboxKind(OutboxKind{std::string(event_kinds::SALE_RETURN_CREATE), "retur", nullptr, saleReturnWire,
                                  fixed("Retur nota")});
  });
}

}  // namespace lumbara
