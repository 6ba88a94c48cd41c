#pragma once
// The changes to a sale that need the whole store's view and so go through the service: promise date
// and memo, undoing a hand-over, canceling, refunding a canceled sale, and deleting it. Each is one
// request followed by a pull; nothing changes on the device before that pull. A refusal carries the
// service's message, the connection's, or the operation's own.
#include <optional>
#include <string>
#include <tuple>

#include "base/error.hpp"
#include "base/money.hpp"
#include "base/records.hpp"
#include "base/task.hpp"
#include "net/api_client.hpp"
#include "sync/sync_engine.hpp"

namespace lumbara {

struct SaleChanges {
  std::optional<std::string> promiseDate, memo;
  static constexpr std::string_view kRecordName = "SaleChanges";
  static constexpr auto fields() {
    return std::tuple{field("promiseDate", &SaleChanges::promiseDate), field("memo", &SaleChanges::memo)};
  }
};

struct CancelInput {
  std::string reason;
  Rupiah refundAmount = 0;
  std::string refundMethod = "CASH";
  std::optional<std::string> refundAccountId;
  bool restoreStock = true;
  static constexpr std::string_view kRecordName = "CancelInput";
  static constexpr auto fields() {
    return std::tuple{fieldOr("reason", &CancelInput::reason), fieldOr("refundAmount", &CancelInput::refundAmount),
                      fieldOr("refundMethod", &CancelInput::refundMethod),
                      field("refundAccountId", &CancelInput::refundAccountId),
                      fieldOr("restoreStock", &CancelInput::restoreStock)};
  }
};

struct LaterRefundInput {
  std::string id;  // made once when the dialog opens, so a repeated submit is recorded once
  Rupiah amount = 0;
  std::string method = "CASH";
  std::optional<std::string> accountId, date, note;
  static constexpr std::string_view kRecordName = "LaterRefundInput";
  static constexpr auto fields() {
    return std::tuple{field("id", &LaterRefundInput::id),           fieldOr("amount", &LaterRefundInput::amount),
                      fieldOr("method", &LaterRefundInput::method), field("accountId", &LaterRefundInput::accountId),
                      field("date", &LaterRefundInput::date),       field("note", &LaterRefundInput::note)};
  }
};

// The request bodies, as sent.
Json saleChangesBody(const SaleChanges& changes);
Json cancelBody(const CancelInput& input);
Json laterRefundBody(const LaterRefundInput& input, const std::string& today);

class SaleWriter {
 public:
  SaleWriter(ApiClient& api, SyncEngine& sync) : api_(api), sync_(sync) {}

  Task<Result<void>> updateSale(std::string saleId, SaleChanges changes);
  Task<Result<void>> undoSalePickup(std::string saleId);
  Task<Result<void>> cancelSale(std::string saleId, CancelInput input);
  Task<Result<void>> refundCanceledSale(std::string saleId, LaterRefundInput input);
  Task<Result<void>> deleteCanceledSale(std::string saleId, std::string reason);
  Task<Result<void>> editSaleLines(std::string saleId, Json body);

 private:
  Task<Result<void>> send(std::string method, std::string path, std::optional<Json> body, std::string fallback,
                          std::vector<std::string> tables);

  ApiClient& api_;
  SyncEngine& sync_;
};

}  // namespace lumbara
