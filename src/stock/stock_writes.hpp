#pragma once
// Stock corrections, write-offs and a layer's cost, written through the service and followed by a
// pull of the ledger.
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

inline constexpr std::string_view OPENING_STOCK_REASON = "Stok awal";

// `KOREKSI`: a signed change, with a cost when goods come in. `RUSAK`: how many are written off.
struct StockMovementInput {
  double delta = 0;  // KOREKSI
  double qty = 0;    // RUSAK
  std::optional<Rupiah> unitCost;
  std::string reason;
  std::optional<std::string> note;
  static constexpr std::string_view kRecordName = "StockMovementInput";
  static constexpr auto fields() {
    return std::tuple{fieldOr("delta", &StockMovementInput::delta), fieldOr("qty", &StockMovementInput::qty),
                      field("unitCost", &StockMovementInput::unitCost), fieldOr("reason", &StockMovementInput::reason),
                      field("note", &StockMovementInput::note)};
  }
};

struct StockAfter {
  double stock = 0;
  static constexpr std::string_view kRecordName = "StockAfter";
  static constexpr auto fields() { return std::tuple{field("stock", &StockAfter::stock)}; }
};

Task<Result<StockAfter>> recordStockMovement(ApiClient& api, SyncEngine& sync, std::string itemId, std::string type,
                                             StockMovementInput input);
Task<Result<void>> updateLayerCost(ApiClient& api, SyncEngine& sync, std::string movementId, Rupiah unitCost);

}  // namespace lumbara
