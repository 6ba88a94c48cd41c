/*
 * Builds the JSON bodies for changes to a stored sale and sends them to the service. Each
 * SaleWriter operation picks a method, path, body, fallback message and list of tables, then hands
 * them to send, which passes them to writeThenPull and reduces the answer to success or an error.
 * The body builders are free functions without state, so they can be checked without a connection.
 */
#include "selling/sale_online.hpp"

#include "base/clock.hpp"
#include "base/text.hpp"
#include "sync/service_write.hpp"

namespace lumbara {

namespace {

std::string salePath(const std::string& saleId, std::string_view rest = {}) {
  return "/sales/" + saleId + std::string(rest);
}

// Missing, empty and blank text all become null, so a field of spaces is sent as no value.
Json textOrNull(const std::optional<std::string>& text) {
  std::string trimmed = trimmedText(text.value_or(""));
  return trimmed.empty() ? Json() : Json(trimmed);
}

}  // namespace

// Both keys are always sent. A caller changing only the memo must fill in the current promiseDate
// too, or it goes out as null.
Json saleChangesBody(const SaleChanges& changes) {
  return Json{{"promiseDate", textOrNull(changes.promiseDate)}, {"memo", textOrNull(changes.memo)}};
}

// A refund of zero or less is sent as 0 without a method or account. Cash names no account, so one
// left over from an earlier choice is sent as null.
Json cancelBody(const CancelInput& input) {
  bool refunding = input.refundAmount > 0;
  Json body = {{"reason", trimmedText(input.reason)},
               {"refundAmount", refunding ? input.refundAmount : 0},
               {"restoreStock", input.restoreStock}};
  if (refunding) {
    body["refundMethod"] = input.refundMethod;
    body["refundAccountId"] = input.refundMethod == "CASH" ? Json() : textOrNull(input.refundAccountId);
  }
  return body;
}

// `today` is passed in rather than read here, so the result depends on the arguments alone; it
// applies only when no date was given.
Json laterRefundBody(const LaterRefundInput& input, const std::string& today) {
  return Json{{"id", input.id},
              {"amount", input.amount},
              {"method", input.method},
              {"accountId", input.method == "CASH" ? Json() : textOrNull(input.accountId)},
              {"date", input.date.value_or(today)},
              {"note", textOrNull(input.note)}};
}

// Takes its arguments by value because the coroutine can outlive the calling method, whose own
// parameters are gone once it returns the task. The writer and its two references must last until
// the task ends.
Task<Result<void>> SaleWriter::send(std::string method, std::string path, std::optional<Json> body,
                                    std::string fallback, std::vector<std::string> tables) {
  Result<Json> done = co_await writeThenPull(api_, sync_, std::move(method), std::move(path), std::move(body),
                                             std::move(fallback), std::move(tables));
  if (!done) co_return std::unexpected(done.error());
  co_return Result<void>();
}

Task<Result<void>> SaleWriter::updateSale(std::string saleId, SaleChanges changes) {
  return send("PATCH", salePath(saleId), saleChangesBody(changes), "Perubahan gagal disimpan.", {"sales"});
}

Task<Result<void>> SaleWriter::undoSalePickup(std::string saleId) {
  return send("DELETE", salePath(saleId, "/pickup"), std::nullopt, "Pengambilan gagal diurungkan.",
              {"sales", "stockMovements"});
}

Task<Result<void>> SaleWriter::cancelSale(std::string saleId, CancelInput input) {
  return send("POST", salePath(saleId, "/cancel"), cancelBody(input), "Nota gagal dibatalkan.",
              {"sales", "stockMovements"});
}

Task<Result<void>> SaleWriter::refundCanceledSale(std::string saleId, LaterRefundInput input) {
  return send("POST", salePath(saleId, "/refunds"), laterRefundBody(input, todayISO()), "Pengembalian gagal dicatat.",
              {"sales"});
}

Task<Result<void>> SaleWriter::deleteCanceledSale(std::string saleId, std::string reason) {
  return send("POST", salePath(saleId, "/delete"), Json{{"reason", trimmedText(reason)}}, "Nota gagal dihapus.",
              {"sales"});
}

// Sends the body as it is given; saleEditBody builds one of this shape.
Task<Result<void>> SaleWriter::editSaleLines(std::string saleId, Json body) {
  return send("PUT", salePath(saleId, "/lines"), std::move(body), "Isi nota gagal disimpan.", {"sales"});
}

}  // namespace lumbara
