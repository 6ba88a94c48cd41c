#pragma once
// Stock as this device sees it: the ledger's movements summed per item, plus what the device's own
// unsynced sales and returns will do to it; stock reserved by orders waiting for pickup; and the
// average cost of the open layers. The ledger side is kept incrementally: movements are added and
// taken away one at a time, and only the items they touch are worked out again.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/json.hpp"
#include "catalog/catalog_model.hpp"
#include "catalog/catalog_tables.hpp"
#include "stock/stock_costing.hpp"

namespace lumbara {

struct OutboxRecord;

// The stock-relevant facts of one movement row.
struct MovementFacts {
  std::string id, itemId;
  std::int64_t deltaMilli = 0;
  std::optional<Rupiah> unitCost;
  std::optional<std::string> layerId, purchaseLineId, originLayerId;
};
std::optional<MovementFacts> movementFactsOf(const Json& row);

class MovementLedger {
 public:
  void add(const MovementFacts& row) { apply(row, +1); }
  void remove(const MovementFacts& row) { apply(row, -1); }
  void clear();

  std::int64_t sumMilli(const std::string& itemId) const;
  const std::unordered_map<std::string, std::int64_t>& sums() const { return sums_; }

  // Average cost of the item's open layers; none when it has no open layer.
  std::optional<LayerCost> costOf(const std::string& itemId, const std::set<std::string>& consignedLineIds) const;
  std::vector<std::string> itemsWithLayers() const;

  // Items whose sum or layers changed since the last call.
  std::set<std::string> takeTouched();

 private:
  struct Layer {
    std::string itemId;
    std::int64_t deltaMilli = 0;
    std::optional<Rupiah> unitCost;
    std::optional<std::string> purchaseLineId, originLayerId;
  };
  void apply(const MovementFacts& row, int sign);
  bool consigned(const Layer& layer, const std::string& id, const std::set<std::string>& lineIds) const;

  std::unordered_map<std::string, std::int64_t> sums_;
  std::unordered_map<std::string, Layer> layers_;  // positive rows by id
  std::unordered_map<std::string, std::set<std::string>> itemLayers_;
  std::unordered_map<std::string, std::int64_t> consumed_;  // layer id → deltas naming it
  std::set<std::string> touched_;
};

using MilliByItem = std::map<std::string, std::int64_t, std::less<>>;

// Adds sign × what one sale line moves to `out`: the item itself, or its recipe's ingredients, plus
// the ingredients of its options; every running total rounded to thousandths.
void fanOutLine(const CatalogTables& tables, const Json& line, std::int64_t sign, MilliByItem& out);

// What the device's unsynced records (pending, syncing or stuck; never rejected ones, which the
// service will not apply) will still do to stock. `saleOf` finds a sale stored on the device.
MilliByItem outboxStockEffect(const CatalogTables& tables, const std::vector<OutboxRecord>& records,
                              const std::function<std::optional<Json>(const std::string&)>& saleOf);

// A sale still waiting for pickup: neither picked up nor canceled.
bool saleAwaitsPickup(const Json& sale);
MilliByItem reservedBy(const CatalogTables& tables, const std::vector<const Json*>& openSales);

// The consignment purchase lines (their goods belong to the supplier until sold).
std::set<std::string> consignedLineIdsOf(const std::vector<Json>& purchases);

// Own and consigned shelf value of an item with this cost entry and stock (Part of the catalog row).
struct ShelfValue {
  Rupiah inventoryValue = 0, consignedValue = 0;
};
ShelfValue splitShelfValue(const std::optional<LayerCost>& cost, std::int64_t stockMilli);

// What can be made from the ingredients on the shelf, and the cost of a list of recipe lines.
std::optional<std::int64_t> linesMakeable(const CatalogTables& tables, const std::vector<RecipeLine>& lines,
                                          const std::function<std::int64_t(const std::string&)>& stockMilliOf);
Rupiah linesCost(const CatalogTables& tables, const std::vector<RecipeLine>& lines,
                 const std::function<std::optional<Rupiah>(const std::string&)>& costOf);

double milliToQty(std::int64_t milli);

}  // namespace lumbara
