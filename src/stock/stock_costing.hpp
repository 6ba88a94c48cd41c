#pragma once
// Cost figures read off the stock ledger's rows: the cost of goods of a sale line and of goods back
// on the shelf after a return, average layer costs, stock value per supplier and which suppliers'
// goods are on the shelf, what is gone of consigned goods, and which layer costs may still change.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "base/by_id.hpp"
#include "base/json.hpp"
#include "base/money.hpp"
#include "base/records.hpp"

namespace lumbara {

// Average cost of an item's open layers, with the value split into own and consigned goods.
struct LayerCost {
  Rupiah cost = 0, value = 0, consigned = 0;
  double open = 0;
  static constexpr std::string_view kRecordName = "LayerCost";
  static constexpr auto fields() {
    return std::tuple{field("cost", &LayerCost::cost), field("value", &LayerCost::value),
                      field("consigned", &LayerCost::consigned), field("open", &LayerCost::open)};
  }
};

struct LineCost {
  Rupiah cost = 0;
  bool estimated = false;
  static constexpr std::string_view kRecordName = "LineCost";
  static constexpr auto fields() {
    return std::tuple{field("cost", &LineCost::cost), field("estimated", &LineCost::estimated)};
  }
};
// Over the rows of one sale line; none when nothing was handed over (or all of it came back).
std::optional<LineCost> lineCostOf(const std::vector<Json>& rows);
// Goods back on the shelf for these sale-return lines, at the cost of the layer they first left.
std::optional<Rupiah> returnRestockCostOf(const std::vector<Json>& rows, const std::vector<std::string>& returnLineIds);

std::set<std::string> consignedLineIdsIn(const std::vector<Json>& purchases);
ById<LayerCost> layerCostsOnDevice(const std::vector<Json>& rows, const std::set<std::string>& consignedLineIds);

struct SupplierStockValue {
  std::optional<std::string> supplierId;  // none: goods without a supplier
  Rupiah own = 0, consigned = 0, total = 0;
  static constexpr std::string_view kRecordName = "SupplierStockValue";
  static constexpr auto fields() {
    return std::tuple{field("supplierId", &SupplierStockValue::supplierId), field("own", &SupplierStockValue::own),
                      field("consigned", &SupplierStockValue::consigned), field("total", &SupplierStockValue::total)};
  }
};
std::vector<SupplierStockValue> stockValueBySupplier(const std::vector<Json>& rows, const std::vector<Json>& purchases,
                                                     const std::set<std::string>& liveItemIds);
// Per item, the suppliers whose goods are still on the shelf ("" stands for goods without one).
std::map<std::string, std::set<std::string>> itemSuppliersOnShelf(const std::vector<Json>& rows,
                                                                  const std::vector<Json>& purchases);

struct ConsignmentGone {
  double gone = 0, received = 0;
  static constexpr std::string_view kRecordName = "ConsignmentGone";
  static constexpr auto fields() {
    return std::tuple{field("gone", &ConsignmentGone::gone), field("received", &ConsignmentGone::received)};
  }
};
ById<ConsignmentGone> consignmentGoneOf(const std::vector<Json>& rows);

// The item's opening layer while its cost may still change: the rows hold no outgoing row and
// exactly one incoming row, a correction with a cost.
std::optional<Json> editableOpeningLayer(const std::vector<Json>& itemRows);
bool layerCostEditable(const Json& row, const std::vector<Json>& historyRows);

}  // namespace lumbara
