/*
 * Lists the payment accounts held in the replica, checks an account form, and sends new, changed
 * and removed accounts to the service. The three write methods differ in verb, path, body and
 * success text and share send, which names the accounts table for the pull that follows the write.
 * The form check is a separate step: create and update send what they are given without running
 * it.
 */
#include "shop/payment_accounts.hpp"

#include <algorithm>

#include "base/collation.hpp"
#include "base/text.hpp"
#include "contract/tables.hpp"
#include "store/stored_rows.hpp"
#include "sync/service_write.hpp"

namespace lumbara {

namespace {

std::vector<std::string> accountTables() { return {std::string(tables::PAYMENT_ACCOUNTS)}; }

Json bodyOf(const PaymentAccountForm& form) {
  // A blank detail is sent as an explicit null, not left out, so an edit that clears the field
  // carries the cleared value.
  std::string detail = trimmedText(form.detail.value_or(""));
  return Json{{"method", form.method},
              {"name", trimmedText(form.name)},
              {"detail", detail.empty() ? Json() : Json(detail)},
              {"active", form.active}};
}

}  // namespace

std::vector<PaymentAccount> loadPaymentAccounts(ReplicaTx& tx, const std::optional<std::string>& method) {
  std::vector<PaymentAccount> out;
  for (const Json& row : tx.all(tables::PAYMENT_ACCOUNTS)) {
    auto account = storedRow<PaymentAccount>(tables::PAYMENT_ACCOUNTS, row);
    if (!account || account->deletedAt) continue;
    // Without a method, inactive accounts stay in the list; with one, an account must both match
    // it and be active.
    if (method && (account->method != *method || !account->active)) continue;
    out.push_back(std::move(*account));
  }
  // Equal names fall back to the id, which keeps their order the same from one load to the next.
  std::ranges::sort(out, [](const PaymentAccount& a, const PaymentAccount& b) {
    return a.name != b.name ? collatesBefore(a.name, b.name) : a.id < b.id;
  });
  return out;
}

std::optional<std::string> paymentAccountProblem(const PaymentAccountForm& form) {
  static const std::vector<std::string> methods = {"TRANSFER", "QRIS", "EDC", "LAINNYA"};
  if (std::ranges::find(methods, form.method) == methods.end()) return "Pilih metode pembayaran";
  std::string name = trimmedText(form.name);
  if (name.empty()) return "Nama rekening wajib diisi";
  // Lengths are measured on the trimmed text, the same text bodyOf sends, so surrounding spaces do
  // not count towards the limit.
  if (characterCount(name) > 60) return "Nama rekening maksimal 60 karakter";
  if (characterCount(trimmedText(form.detail.value_or(""))) > 200) return "Keterangan maksimal 200 karakter";
  return std::nullopt;
}

Task<Result<std::string>> PaymentAccountWriter::send(std::string method, std::string path, std::optional<Json> body,
                                                     std::string done) {
  Result<Json> answer = co_await writeThenPull(api_, sync_, std::move(method), std::move(path), std::move(body),
                                               "Rekening gagal disimpan.", accountTables());
  if (answer) co_return done;
  Error error = answer.error();
  // Only the message is replaced; category and detail reach the caller unchanged. A detail without
  // a status compares as null and does not match 404.
  if (error.category == ErrorCategory::NotFound || error.detail.value("status", Json()) == 404)
    error.message = "Rekening ini sudah dihapus dari perangkat lain.";
  co_return std::unexpected(std::move(error));
}

Task<Result<std::string>> PaymentAccountWriter::create(PaymentAccountForm form) {
  return send("POST", "/payment-accounts", bodyOf(form), "Rekening disimpan");
}

Task<Result<std::string>> PaymentAccountWriter::update(std::string id, PaymentAccountForm form) {
  return send("PATCH", "/payment-accounts/" + id, bodyOf(form), "Rekening diperbarui");
}

Task<Result<std::string>> PaymentAccountWriter::remove(std::string id) {
  return send("DELETE", "/payment-accounts/" + id, std::nullopt, "Rekening dihapus");
}

}  // namespace lumbara
