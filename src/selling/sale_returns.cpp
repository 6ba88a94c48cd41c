/*
 * Records goods coming back on a sale that was already handed over. The input is checked first
 * against the stored sale, then the return and its optional refund payment are appended to that
 * sale's JSON, stored, and queued as one event, all through the same ReplicaTx. The checks read
 * the sale before anything is appended, so the limits reflect earlier returns only.
 */
#include "selling/sale_returns.hpp"

#include "selling/sale_outbox_kinds.hpp"

#include "contract/event_kinds.hpp"

#include <cmath>
#include <map>

#include "base/clock.hpp"
#include "base/id.hpp"
#include "base/money.hpp"
#include "base/quantity.hpp"
#include "base/text.hpp"
#include "contract/sale_money.hpp"
#include "contract/tables.hpp"
#include "selling/checkout.hpp"
#include "sync/outbox.hpp"

namespace lumbara {

namespace {

// Counted in characters after trimming. The refusal text spells out the same number, so change
// both together.
constexpr std::size_t REASON_MAX = 200;

// Negative and non-finite amounts become 0, so a bad number can't turn into a negative credit.
Rupiah wholeRupiah(double amount) {
  return std::isfinite(amount) ? std::max<Rupiah>(static_cast<Rupiah>(roundHalfUp(amount)), 0) : 0;
}

}  // namespace

Result<RecordedReturn> enqueueSaleReturn(ReplicaTx& tx, const std::string& saleId, const ReturnInput& input) {
  std::string reason = trimmedText(input.reason);
  if (reason.empty() || characterCount(reason) > REASON_MAX)
    return fail(ErrorCategory::Invalid, "Alasan retur wajib diisi (maks 200 karakter)");
  if (input.lines.empty()) return fail(ErrorCategory::Invalid, "Retur tanpa baris barang");
  std::string occurredAt = input.occurredAt.value_or(nowIso());
  std::string returnDate = input.returnDate.value_or("");
  // An absent and an empty date are treated alike: the business day of occurredAt, or of the
  // current time when occurredAt can't be parsed.
  if (returnDate.empty()) {
    auto instant = parseInstant(occurredAt);
    returnDate = businessDate(instant ? *instant : nowInstant());
  }

  auto stored = tx.get(tables::SALES, saleId);
  if (!stored) return fail(ErrorCategory::NotFound, "Nota tidak ditemukan di perangkat ini");
  Json sale = std::move(*stored);
  if (saleIsCanceled(sale)) return fail(ErrorCategory::Conflict, "Nota sudah dibatalkan");
  if (saleStatus(sale) != "DIAMBIL") return fail(ErrorCategory::Conflict, "Barang nota ini belum diserahkan");

  std::string returnId = newId();
  struct Taken {
    std::int64_t milli = 0;
    Rupiah credit = 0;
  };
  // Running sums by sale line, because one return may list the same line twice. With 3 returnable,
  // entries of 1 and 2.5 fit singly but add up to 3.5 and are refused.
  std::map<std::string, Taken> taken;
  Json lines = Json::array();
  Rupiah total = 0;
  for (const auto& line : input.lines) {
    if (saleLineOf(sale, line.saleItemId).is_null())
      return fail(ErrorCategory::Invalid, "Baris retur tidak ada di nota ini");
    double qty = std::isfinite(line.qty) ? qtyRound(line.qty) : 0;
    if (qty <= 0) return fail(ErrorCategory::Invalid, "Jumlah retur harus lebih dari 0");
    Rupiah credit = wholeRupiah(line.amount);
    Taken& sum = taken[line.saleItemId];
    // Summed as integers, so repeated fractional quantities don't drift before the comparison with
    // the limit.
    sum.milli += qtyMilli(qty);
    sum.credit += credit;
    if (sum.milli > qtyMilli(returnableQtyOf(sale, line.saleItemId)))
      return fail(ErrorCategory::Invalid, "Jumlah retur melebihi yang terjual");
    if (sum.credit > returnCreditableOf(sale, line.saleItemId))
      return fail(ErrorCategory::Invalid, "Kredit retur melebihi nilai barisnya");
    lines.push_back({{"id", newId()},
                     {"saleItemId", line.saleItemId},
                     {"qty", qty},
                     {"kondisi", line.kondisi == "RUSAK" ? "RUSAK" : "LAYAK"},
                     {"amount", credit}});
    total += credit;
  }

  Json refund;
  // A refund that rounds to 0 counts as no refund, and the result and the event then carry null.
  if (input.refund && wholeRupiah(input.refund->amount) > 0) {
    Rupiah amount = wholeRupiah(input.refund->amount);
    // The cap depends on this return's whole credit, so it can only be checked after the line
    // loop.
    if (amount > returnRefundCap(sale, total))
      return fail(ErrorCategory::Invalid, "Pengembalian uang melebihi kelebihan bayar setelah retur");
    PaymentDraft draft;
    draft.kind = "REFUND";
    // The draft takes a positive amount; the payment built from it is stored negative, so 2,000
    // becomes -2,000 and summing payments yields the net paid.
    draft.amount = amount;
    draft.method = input.refund->method;
    draft.accountId = input.refund->method == "CASH" ? std::nullopt : input.refund->accountId;
    draft.payDate = returnDate;
    draft.note = "Pengembalian retur";
    draft.userId = input.userId;
    draft.occurredAt = occurredAt;
    draft.returnId = returnId;
    refund = buildPayment(draft, returnDate, occurredAt);
  }

  std::string note = trimmedText(input.note.value_or(""));
  Json retur = {{"id", returnId},
                {"saleId", saleId},
                {"returnDate", returnDate},
                {"reason", reason},
                {"note", note.empty() ? Json() : Json(note)},
                {"userId", input.userId ? Json(*input.userId) : Json()},
                {"lines", std::move(lines)},
                {"occurredAt", occurredAt},
                {"updatedAt", occurredAt}};
  // A sale may be stored without this array, or with null in it.
  if (!sale["returns"].is_array()) sale["returns"] = Json::array();
  sale["returns"].push_back(retur);
  if (!refund.is_null()) {
    if (!sale["payments"].is_array()) sale["payments"] = Json::array();
    sale["payments"].push_back(refund);
  }
  sale["updatedAt"] = nowIso();
  tx.put(tables::SALES, sale);
  // Runs before enqueueEvent so the sale kinds are registered when the event is queued.
  registerSaleOutboxKinds();
  ASSIGN_OR_RETURN(OutboxRecord queued, enqueueEvent(tx, Json{{"kind", event_kinds::SALE_RETURN_CREATE},
                                                              {"saleId", saleId},
                                                              {"retur", retur},
                                                              {"refund", refund}}));
  (void)queued;
  return RecordedReturn{std::move(retur), std::move(refund)};
}

}  // namespace lumbara
