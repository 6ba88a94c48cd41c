#pragma once
// Goods coming back on a handed-over sale, written on the device and queued for the service. The sale
// keeps its lines and total; the return is its own record beside them, with the money given back
// (if any) as a refund payment tied to it.
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"
#include "base/records.hpp"
#include "store/replica.hpp"

namespace lumbara {

struct ReturnLineInput {
  std::string saleItemId;
  double qty = 0;
  std::string kondisi = "LAYAK";
  double amount = 0;
  static constexpr std::string_view kRecordName = "ReturnLineInput";
  static constexpr auto fields() {
    return std::tuple{field("saleItemId", &ReturnLineInput::saleItemId), fieldOr("qty", &ReturnLineInput::qty),
                      fieldOr("kondisi", &ReturnLineInput::kondisi), fieldOr("amount", &ReturnLineInput::amount)};
  }
};

struct RefundInput {
  std::string method = "CASH";
  std::optional<std::string> accountId;
  double amount = 0;
  static constexpr std::string_view kRecordName = "RefundInput";
  static constexpr auto fields() {
    return std::tuple{fieldOr("method", &RefundInput::method), field("accountId", &RefundInput::accountId),
                      fieldOr("amount", &RefundInput::amount)};
  }
};

struct ReturnInput {
  std::string reason;
  std::optional<std::string> note;
  std::vector<ReturnLineInput> lines;
  std::optional<RefundInput> refund;
  std::optional<std::string> returnDate, userId, occurredAt;
  static constexpr std::string_view kRecordName = "ReturnInput";
  static constexpr auto fields() {
    return std::tuple{fieldOr("reason", &ReturnInput::reason),       field("note", &ReturnInput::note),
                      fieldOr("lines", &ReturnInput::lines),         field("refund", &ReturnInput::refund),
                      field("returnDate", &ReturnInput::returnDate), field("userId", &ReturnInput::userId),
                      field("occurredAt", &ReturnInput::occurredAt)};
  }
};

struct RecordedReturn {
  Json retur;
  Json refund;  // the refund payment, or null
  static constexpr std::string_view kRecordName = "RecordedReturn";
  static constexpr auto fields() {
    return std::tuple{field("retur", &RecordedReturn::retur), field("refund", &RecordedReturn::refund)};
  }
};

// Checks the input against the sale as stored here, then in the caller's transaction (over sales and
// outbox) appends the return and its refund and queues sale.return.create. Nothing is written when a
// check fails.
Result<RecordedReturn> enqueueSaleReturn(ReplicaTx& tx, const std::string& saleId, const ReturnInput& input);

}  // namespace lumbara
