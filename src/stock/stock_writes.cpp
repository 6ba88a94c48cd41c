/*
 * Sends stock changes to the service through ApiClient and, once they are accepted, has SyncEngine
 * pull stockMovements so the local ledger catches up. Both coroutines return before the pull when
 * the call fails, and the pull's outcome does not alter their result.
 */
#include "stock/stock_writes.hpp"

#include <cmath>

#include "base/quantity.hpp"
#include "base/text.hpp"
#include "net/api_error.hpp"

namespace lumbara {

Task<Result<StockAfter>> recordStockMovement(ApiClient& api, SyncEngine& sync, std::string itemId, std::string type,
                                             StockMovementInput input) {
  Json body = Json::object();
  std::string path;
  std::string note = input.note ? trimmedText(*input.note) : std::string();
  if (type == "KOREKSI") {
    path = "/stock/" + itemId + "/adjustments";
    body["delta"] = qtyRound(input.delta);
    // A cost goes out only with an increase: delta 5 without a cost sends unitCost as null, while
    // delta -5 sends no unitCost at all.
    if (input.delta > 0) body["unitCost"] = input.unitCost ? Json(*input.unitCost) : Json();
  } else if (type == "RUSAK") {
    path = "/stock/" + itemId + "/writeoffs";
    // The sign is dropped, so -3 and 3 write off the same quantity.
    body["qty"] = qtyRound(std::fabs(input.qty));
  } else {
    co_return fail(ErrorCategory::Invalid, "Jenis pergerakan stok tidak dikenal.");
  }
  body["reason"] = trimmedText(input.reason);
  // A note that is missing or blank after trimming goes out as null.
  body["note"] = note.empty() ? Json() : Json(note);
  ApiOptions options;
  options.method = "POST";
  options.body = std::move(body);
  ApiResult answer = co_await api.apiResult(path, std::move(options));
  if (!answer.ok) co_return std::unexpected(toError(*answer.error));
  std::vector<std::string> pulled = {"stockMovements"};
  CycleOutcome ignored = co_await sync.pullAfterWrite(std::move(pulled));
  (void)ignored;
  co_return fromJson<StockAfter>(answer.data);
}

Task<Result<void>> updateLayerCost(ApiClient& api, SyncEngine& sync, std::string movementId, Rupiah unitCost) {
  ApiOptions options;
  options.method = "PATCH";
  options.body = Json{{"unitCost", unitCost}};
  ApiResult answer = co_await api.apiResult("/stock/movements/" + movementId + "/cost", std::move(options));
  if (!answer.ok) co_return std::unexpected(toError(*answer.error));
  std::vector<std::string> pulled = {"stockMovements"};
  CycleOutcome ignored = co_await sync.pullAfterWrite(std::move(pulled));
  (void)ignored;
  co_return Result<void>();
}

}  // namespace lumbara
