/*
 * Adds a payment or a hand-over to the sale row on the device and queues its event through the
 * same transaction. Both writers load the row through storedSale, put the changed copy back, and
 * register the sale's outbox kinds before they enqueue. paymentFromForm touches no storage: it
 * checks the form and makes the draft that enqueueSalePayment takes.
 */
#include "selling/sale_actions.hpp"

#include "selling/sale_outbox_kinds.hpp"

#include "contract/event_kinds.hpp"

#include <cmath>

#include <fmt/format.h>

#include "base/clock.hpp"
#include "base/id.hpp"
#include "base/money.hpp"
#include "base/text.hpp"
#include "contract/tables.hpp"
#include "sync/outbox.hpp"

namespace lumbara {

namespace {

// Returns a copy, so a change is lost unless the caller puts it back. A missing canceledAt and a
// null one both mean the sale still stands.
Result<Json> storedSale(ReplicaTx& tx, const std::string& saleId) {
  auto sale = tx.get(tables::SALES, saleId);
  if (!sale) return fail(ErrorCategory::NotFound, "Nota ini tidak ada di perangkat ini.");
  if (!sale->value("canceledAt", Json()).is_null()) return fail(ErrorCategory::Conflict, "Nota ini sudah dibatalkan.");
  return *sale;
}

}  // namespace

Result<Json> enqueueSalePayment(ReplicaTx& tx, const std::string& saleId, const PaymentDraft& draft) {
  ASSIGN_OR_RETURN(Json sale, storedSale(tx, saleId));
  PaymentDraft withId = draft;
  // A caller's own id is kept, so a repeat of the same payment can be recognized below.
  if (!withId.id || withId.id->empty()) withId.id = newId();
  Json payment = buildPayment(withId, todayISO(), nowIso());
  if (!sale["payments"].is_array()) sale["payments"] = Json::array();
  bool known = false;
  // A known id leaves the payments as they are; the row is still put and the event still queued.
  for (const Json& existing : sale["payments"]) known = known || existing.value("id", Json()) == payment["id"];
  if (!known) sale["payments"].push_back(payment);
  sale["updatedAt"] = nowIso();
  tx.put(tables::SALES, sale);
  registerSaleOutboxKinds();
  ASSIGN_OR_RETURN(
      OutboxRecord queued,
      enqueueEvent(tx, Json{{"kind", event_kinds::SALE_PAYMENT_CREATE}, {"saleId", saleId}, {"payment", payment}}));
  (void)queued;
  return payment;
}

Result<Json> enqueueSalePickup(ReplicaTx& tx, const std::string& saleId, const std::string& date) {
  ASSIGN_OR_RETURN(Json sale, storedSale(tx, saleId));
  if (sale.value("pickedUpDate", Json()).is_null()) {
    sale["pickedUpDate"] = date;
    sale["updatedAt"] = nowIso();
    tx.put(tables::SALES, sale);
  }
  registerSaleOutboxKinds();
  ASSIGN_OR_RETURN(
      OutboxRecord queued,
      enqueueEvent(
          tx, Json{{"id", newId()}, {"kind", event_kinds::SALE_PICKUP}, {"saleId", saleId}, {"pickedUpDate", date}}));
  (void)queued;
  return sale;
}

Result<PaymentDraft> paymentFromForm(const PaymentForm& form, Rupiah remaining, const std::string& orderDate,
                                     const std::string& today, const std::string& userId) {
  // NaN and infinity count as 0 and never reach the rounding. Rounding comes before the limits:
  // with 30000 remaining, 30000.4 becomes 30000 and passes, while 30000.5 becomes 30001 and is
  // refused.
  Rupiah amount = std::isfinite(form.amount) ? std::max<Rupiah>(static_cast<Rupiah>(roundHalfUp(form.amount)), 0) : 0;
  if (amount <= 0) return fail(ErrorCategory::Invalid, "Isi jumlah pembayaran");
  if (amount > remaining) return fail(ErrorCategory::Invalid, "Melebihi sisa tagihan");
  std::string payDate = form.payDate.value_or(today);
  if (!isIsoDate(payDate)) return fail(ErrorCategory::Invalid, "Tanggal bayar tidak valid");
  // Text order is calendar order for ISO dates, hence the format check first. The order's own date
  // is accepted.
  if (payDate < orderDate) return fail(ErrorCategory::Invalid, fmt::format("Sebelum tanggal nota ({})", orderDate));
  PaymentDraft draft;
  draft.amount = amount;
  draft.method = form.method;
  draft.accountId = form.method == "CASH" ? std::nullopt : form.accountId;
  draft.payDate = payDate;
  draft.userId = userId;
  std::string note = trimmedText(form.note.value_or(""));
  draft.note = note.empty() ? (amount == remaining ? "Pelunasan" : "Cicilan") : note;
  return draft;
}

}  // namespace lumbara
