/*
 * Turns a sale request into the stored sale, its promotion rows and the outbox event that carries
 * it to the service, all through the caller's transaction. enqueueSale settles time, business date
 * and id first, because lines, payments and attributions are built from them. It then obtains the
 * nota number, writes the rows and queues the event. A missing prefix or a numbering failure
 * returns before the sale is put; a failed enqueue returns after it, with the rows already in the
 * transaction.
 */
#include "selling/checkout.hpp"

#include "selling/sale_outbox_kinds.hpp"

#include "contract/event_kinds.hpp"

#include <cstdlib>

#include "base/clock.hpp"
#include "base/id.hpp"
#include "contract/tables.hpp"
#include "selling/nota.hpp"
#include "shop/nota_format.hpp"

namespace lumbara {

// An empty item id counts as none. A catalog line carries item and unit ids with a null name; a
// free line carries its name with a null unit, even if the draft had one.
Json buildLine(const LineDraft& draft) {
  bool hasItem = draft.itemId && !draft.itemId->empty();
  Json line = {{"id", draft.id && !draft.id->empty() ? *draft.id : newId()},
               {"itemId", hasItem ? Json(*draft.itemId) : Json()},
               {"name", !hasItem && draft.name ? Json(*draft.name) : Json()},
               {"unitId", hasItem && draft.unitId ? Json(*draft.unitId) : Json()},
               {"qty", draft.qty},
               {"price", draft.price},
               {"discount", draft.discount.value_or(0)},
               {"memo", draft.memo ? Json(*draft.memo) : Json()}};
  // The key is left out when nothing was chosen, rather than sent as an empty array.
  if (draft.modifiers && !draft.modifiers->empty()) {
    Json modifiers = Json::array();
    for (const auto& modifier : *draft.modifiers)
      modifiers.push_back({{"id", newId()}, {"optionId", modifier.optionId}, {"priceDelta", modifier.priceDelta}});
    line["modifiers"] = std::move(modifiers);
  }
  return line;
}

Json buildPayment(const PaymentDraft& draft, const std::string& orderDate, const std::string& occurredAt) {
  std::string kind = draft.kind.value_or("PAYMENT");
  // The kind alone decides the sign: a REFUND of 5000 or -5000 is stored as -5000, and any other
  // kind as 5000.
  Rupiah magnitude = std::llabs(draft.amount);
  Json payment = {{"id", draft.id && !draft.id->empty() ? *draft.id : newId()},
                  {"kind", kind},
                  {"amount", kind == "REFUND" ? -magnitude : magnitude},
                  {"method", draft.method},
                  {"accountId", draft.accountId ? Json(*draft.accountId) : Json()},
                  {"payDate", draft.payDate.value_or(orderDate)},
                  {"note", draft.note ? Json(*draft.note) : Json()},
                  {"userId", draft.userId ? Json(*draft.userId) : Json()},
                  {"occurredAt", draft.occurredAt.value_or(occurredAt)}};
  if (draft.returnId) payment["returnId"] = *draft.returnId;
  return payment;
}

Result<EnqueuedSale> enqueueSale(ReplicaTx& tx, const SaleRequest& request) {
  std::string occurredAt = request.occurredAt.value_or(nowIso());
  std::string orderDate = request.orderDate.value_or("");
  if (orderDate.empty()) {
    // The business date follows the moment of the sale, not the moment of saving; the current time
    // is used only if occurredAt cannot be parsed.
    auto instant = parseInstant(occurredAt);
    orderDate = businessDate(instant ? *instant : nowInstant());
  }
  std::string id = request.id && !request.id->empty() ? *request.id : newId();

  Json items = Json::array();
  Json overrides = Json::array();
  for (const auto& draft : request.items) {
    Json line = buildLine(draft);
    // Overrides refer to lines by id, which buildLine may have just generated, so it is read here
    // before the line is moved away.
    if (draft.priceOverride) overrides.push_back(line["id"]);
    items.push_back(std::move(line));
  }
  Json payments = Json::array();
  for (const auto& draft : request.payments) payments.push_back(buildPayment(draft, orderDate, occurredAt));
  std::vector<Json> attributions;
  // Promotions that gave nothing leave no attribution row.
  for (const auto& promo : request.promos)
    if (promo.amount > 0)
      attributions.push_back({{"id", newId()},
                              {"saleId", id},
                              {"promoId", promo.promoId},
                              {"amount", promo.amount},
                              {"updatedAt", occurredAt}});

  std::vector<Json> settings = tx.all(tables::TENANT_SETTINGS);
  // The request's prefix wins over the shop's setting. With neither there is no way to number the
  // sale, so it stops before numbering or writing.
  std::string prefix = request.notaPrefix.value_or("");
  if (prefix.empty() && !settings.empty()) prefix = textField(settings.front(), "notaPrefix").value_or("");
  if (prefix.empty()) return fail(ErrorCategory::Unavailable, std::string(SETTINGS_NOT_ON_DEVICE));
  // The shop's own layout when it passes the checks; a stored format that does not is ignored.
  std::optional<std::string> format;
  if (!settings.empty())
    if (auto stored = normalizeNotaFormat(textField(settings.front(), "notaFormat").value_or("")))
      if (!notaFormatProblem(*stored)) format = stored;
  NotaComposer composer;
  // Without a usable format the composer stays empty. The lambda refers to locals of this
  // function, so it is valid only for the numbering call below.
  if (format)
    composer = [&](std::string_view p, std::int64_t slot, std::int64_t counter) {
      return formatNota(*format, p, slot, counter, orderDate);
    };
  ASSIGN_OR_RETURN(NotaNumber number, nextNotaNumber(tx, prefix, composer));

  // Absent values become explicit nulls, so the sale has these keys whether or not they were
  // given.
  auto text = [](const std::optional<std::string>& value) { return value ? Json(*value) : Json(); };
  Json sale = {{"id", id},
               {"nota", number.nota},
               {"customerId", text(request.customerId)},
               {"cashierId", request.cashierId},
               {"agentCustomerId", text(request.agentCustomerId)},
               {"items", std::move(items)},
               {"payments", std::move(payments)},
               {"discount", request.discount},
               {"orderDate", orderDate},
               {"promiseDate", text(request.promiseDate)},
               {"pickedUpDate", text(request.pickedUpDate)},
               {"memo", text(request.memo)},
               {"canceledAt", nullptr},
               {"canceledReason", nullptr},
               {"canceledById", nullptr},
               {"refundMethod", nullptr},
               {"occurredAt", occurredAt},
               {"updatedAt", occurredAt}};
  // The tax keys exist only for a positive rate, and any mode other than EKSKLUSIF is stored as
  // INKLUSIF.
  if (request.ppn && request.ppn->rate > 0) {
    sale["ppnRate"] = request.ppn->rate;
    sale["ppnMode"] = request.ppn->mode == "EKSKLUSIF" ? "EKSKLUSIF" : "INKLUSIF";
  }

  // The event shares the sale's id and holds its own copy of the sale, which is why the original
  // can be moved into the result at the end.
  Json event = {{"id", id}, {"kind", event_kinds::SALE_CREATE}, {"sale", sale}};
  if (!attributions.empty()) event["promos"] = attributions;
  if (!overrides.empty()) event["priceOverrides"] = overrides;
  if (request.backdated) event["backdated"] = true;

  tx.put(tables::SALES, sale);
  for (const auto& attribution : attributions) tx.put(tables::SALE_PROMOS, attribution);
  // Comes before enqueueEvent so the sale kinds are registered when the event is queued; it runs
  // again for every sale.
  registerSaleOutboxKinds();
  ASSIGN_OR_RETURN(OutboxRecord record, enqueueEvent(tx, event));
  return EnqueuedSale{std::move(sale), std::move(record), number.nota, std::move(attributions)};
}

}  // namespace lumbara
