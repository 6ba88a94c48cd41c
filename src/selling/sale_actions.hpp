#pragma once
// What happens to a sale after checkout without a connection: a payment added, the goods handed
// over. Each changes the stored sale and queues its event in one local transaction.
#include <optional>
#include <string>
#include <tuple>

#include "base/error.hpp"
#include "selling/checkout.hpp"
#include "store/replica.hpp"

namespace lumbara {

// Appends the payment (unless one with its id is there) and queues sale.payment.create.
Result<Json> enqueueSalePayment(ReplicaTx& tx, const std::string& saleId, const PaymentDraft& draft);
// Sets pickedUpDate when still empty and queues sale.pickup with its own id.
Result<Json> enqueueSalePickup(ReplicaTx& tx, const std::string& saleId, const std::string& date);

// The "Catat pembayaran" form.
struct PaymentForm {
  std::string method = "CASH";
  std::optional<std::string> accountId;
  double amount = 0;
  std::optional<std::string> payDate, note;
  static constexpr std::string_view kRecordName = "PaymentForm";
  static constexpr auto fields() {
    return std::tuple{fieldOr("method", &PaymentForm::method), field("accountId", &PaymentForm::accountId),
                      fieldOr("amount", &PaymentForm::amount), field("payDate", &PaymentForm::payDate),
                      field("note", &PaymentForm::note)};
  }
};
// The draft a form makes for a sale that still owes `remaining`, or the form's first problem.
// An empty note becomes "Pelunasan" when it settles the sale, else "Cicilan".
Result<PaymentDraft> paymentFromForm(const PaymentForm& form, Rupiah remaining, const std::string& orderDate,
                                     const std::string& today, const std::string& userId);

}  // namespace lumbara
