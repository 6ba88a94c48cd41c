#pragma once
// A sale's payments as views and receipts list them: in the order the money came in, and grouped
// into stages (a down payment, then later payments) when the sale was not paid in one go.
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/money.hpp"
#include "base/records.hpp"

namespace lumbara {

struct SalePayment {
  std::optional<std::string> id;
  std::string kind = "PAYMENT", method = "CASH";
  std::optional<std::string> accountId;
  Rupiah amount = 0;
  std::optional<std::string> occurredAt, payDate, note, userId, returnId;
  static constexpr std::string_view kRecordName = "SalePayment";
  static constexpr auto fields() {
    return std::tuple{field("id", &SalePayment::id),           fieldOr("kind", &SalePayment::kind),
                      fieldOr("method", &SalePayment::method), field("accountId", &SalePayment::accountId),
                      fieldOr("amount", &SalePayment::amount), field("occurredAt", &SalePayment::occurredAt),
                      field("payDate", &SalePayment::payDate), field("note", &SalePayment::note),
                      field("userId", &SalePayment::userId),   field("returnId", &SalePayment::returnId)};
  }
};

// The stage label of each payment by index ("DP", "Pembayaran {k}"); all empty when the sale was
// paid in one stage without a down payment, and always empty for refunds.
std::vector<std::string> paymentStagesOf(const std::vector<SalePayment>& payments);
// The payment that came with the sale (the earliest PAYMENT within 5 s of it) first, then the rest
// by pay day and instant.
std::vector<SalePayment> paymentsInPayOrder(std::vector<SalePayment> payments, const std::string& saleOccurredAt);

}  // namespace lumbara
