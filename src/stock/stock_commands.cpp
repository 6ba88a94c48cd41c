/*
 * Binds the stock ledger's functions to named commands in a CommandTable. Commands added with
 * `pure` capture nothing and work on their arguments alone, so the caller supplies the ledger
 * rows. Those added with `onLoop` capture references: the loaders work on the transaction that
 * readOpenReplica hands them, while the two writers pass the API client and the sync engine on.
 */
#include "stock/stock_commands.hpp"

#include <set>

#include "stock/stock_costing.hpp"
#include "stock/stock_trail.hpp"
#include "stock/stock_writes.hpp"
#include "stock/suppliers.hpp"
#include "store/replica_store.hpp"

namespace lumbara {

// The lambdas keep references to `store`, `api` and `sync`, so these objects must outlive the last
// call made through `table`.
void registerStockCommands(CommandTable& table, ReplicaStore& store, ApiClient& api, SyncEngine& sync) {
  table.pure("movementLabel", {"type"}, [](std::string type) { return movementLabel(type); });
  table.pure("stockTrailTitle", {"row"}, [](StockTrailRow row) { return stockTrailTitle(row); });
  // Argument names line up with the lambda's parameters by position; the one marked `?` is taken
  // as a std::optional.
  table.pure("checkStockForm", {"mode", "quantity", "reason", "unitCost", "stock", "costPrice?"},
             [](std::string mode, std::string quantity, std::string reason, std::string unitCost, double stock,
                std::optional<Rupiah> costPrice) {
               return checkStockForm(mode, quantity, reason, unitCost, stock, costPrice);
             });
  table.pure("lineCostOf", {"rows"}, [](std::vector<Json> rows) { return lineCostOf(rows); });
  table.pure("returnRestockCostOf", {"rows", "returnLineIds"},
             [](std::vector<Json> rows, std::vector<std::string> ids) { return returnRestockCostOf(rows, ids); });
  // The line ids come in as a list and become a set here, so duplicates collapse and each lookup
  // stays cheap.
  table.pure("layerCostsOnDevice", {"rows", "consignedLineIds"},
             [](std::vector<Json> rows, std::vector<std::string> consigned) {
               return layerCostsOnDevice(rows, std::set<std::string>(consigned.begin(), consigned.end()));
             });
  // Copying out of the set gives the caller sorted ids without duplicates.
  table.pure("consignedLineIds", {"purchases"}, [](std::vector<Json> purchases) {
    auto ids = consignedLineIdsIn(purchases);
    return std::vector<std::string>(ids.begin(), ids.end());
  });
  table.pure("consignmentGoneOf", {"rows"}, [](std::vector<Json> rows) { return consignmentGoneOf(rows); });
  table.pure("editableOpeningLayer", {"rows"}, [](std::vector<Json> rows) { return editableOpeningLayer(rows); });
  table.pure("layerCostEditable", {"row", "historyRows"},
             [](Json row, std::vector<Json> history) { return layerCostEditable(row, history); });
  table.onLoop("loadItemMovements", {"itemId"}, [&store](std::string itemId) {
    return readOpenReplica(store, [&](ReplicaTx& tx) { return loadItemMovements(tx, itemId); });
  });
  // An omitted limit becomes 200 here. The default argument of loadStockTrail is not used on this
  // path, so a change to one has to be made to the other.
  table.onLoop("loadStockTrail", {"itemId", "limit?"}, [&store](std::string itemId, std::optional<std::int64_t> limit) {
    return readOpenReplica(store, [&](ReplicaTx& tx) { return loadStockTrail(tx, itemId, limit.value_or(200)); });
  });
  table.onLoop("loadSuppliers", {},
               [&store] { return readOpenReplica(store, [](ReplicaTx& tx) { return loadSuppliers(tx); }); });
  table.onLoop("recordStockMovement", {"itemId", "type", "input"},
               [&api, &sync](std::string itemId, std::string type, StockMovementInput input) {
                 return recordStockMovement(api, sync, itemId, type, input);
               });
  table.onLoop("updateLayerCost", {"movementId", "unitCost"}, [&api, &sync](std::string movementId, Rupiah unitCost) {
    return updateLayerCost(api, sync, movementId, unitCost);
  });
}

}  // namespace lumbara
