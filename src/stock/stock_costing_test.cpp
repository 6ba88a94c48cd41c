/*
 * Checks the costing functions on small hand-built ledgers whose results can be worked out on
 * paper. The first test lets one ledger grow and reads it through several functions, so its later
 * expectations depend on the rows added before them. The other two cover the cost of sale lines
 * and returns, and the conditions under which a layer's cost may be edited.
 */
#include "stock/stock_costing.hpp"

#include <gtest/gtest.h>

using namespace lumbara;

namespace {

// `extra` is merged last, so it can add link fields such as `layerId` and would also override the
// basic ones.
Json row(std::string id, std::string item, std::string type, double delta, Json cost, Json extra = Json::object()) {
  Json out = {{"id", id}, {"itemId", item}, {"type", type}, {"delta", delta}, {"unitCost", cost}};
  out.update(extra);
  return out;
}

}  // namespace

TEST(StockCosting, AverageCostOwnAndConsignedValueAfterEachMovement) {
  std::vector<Json> rows = {
      row("L1", "kopi", "PEMBELIAN", 10, 1000, {{"purchaseLineId", "pl-own"}}),
      row("L2", "kopi", "PEMBELIAN", 5, 1600, {{"purchaseLineId", "pl-titip"}}),
  };
  std::vector<Json> purchases = {
      {{"id", "p1"}, {"supplierId", "s1"}, {"lines", {{{"id", "pl-own"}}}}},
      {{"id", "p2"}, {"supplierId", "s2"}, {"isConsignment", true}, {"lines", {{{"id", "pl-titip"}}}}},
  };
  auto consigned = consignedLineIdsIn(purchases);
  auto costs = layerCostsOnDevice(rows, consigned);
  // 10 × 1000 of own goods plus 5 × 1600 of consigned goods make 18000, and over 15 units that is
  // 1200.
  EXPECT_EQ(costs["kopi"].cost, 1200);
  EXPECT_EQ(costs["kopi"].value, 10000);
  EXPECT_EQ(costs["kopi"].consigned, 8000);

  // Ten leave the oldest layer; a correction brings 2 in at 1.300; one goes out without a layer.
  rows.push_back(row("S1", "kopi", "PENJUALAN", -10, 1000, {{"layerId", "L1"}, {"saleItemId", "line1"}}));
  // Without a purchase line this layer counts as own goods and has no supplier.
  rows.push_back(row("K1", "kopi", "KOREKSI", 2, 1300));
  costs = layerCostsOnDevice(rows, consigned);
  EXPECT_EQ(costs["kopi"].cost, 1514) << "(8.000 + 2.600) / 7";
  EXPECT_EQ(costs["kopi"].value, 2600);
  EXPECT_DOUBLE_EQ(costs["kopi"].open, 7);

  // L1 is used up, so its supplier s1 drops out. That leaves 8000 for s2 ahead of 2600 for the
  // correction.
  auto bySupplier = stockValueBySupplier(rows, purchases, {"kopi"});
  ASSERT_EQ(bySupplier.size(), 2u);
  EXPECT_EQ(bySupplier[0].supplierId, "s2");
  EXPECT_EQ(bySupplier[0].consigned, 8000);
  EXPECT_FALSE(bySupplier[1].supplierId) << "the correction has no supplier";
  EXPECT_EQ(itemSuppliersOnShelf(rows, purchases)["kopi"], (std::set<std::string>{"", "s2"}));
  EXPECT_TRUE(stockValueBySupplier(rows, purchases, {}).empty()) << "only live items";

  // The sale drew on L1, so nothing of the consigned line is gone.
  auto gone = consignmentGoneOf(rows);
  EXPECT_DOUBLE_EQ(gone["pl-titip"].gone, 0);
  EXPECT_DOUBLE_EQ(gone["pl-titip"].received, 5);
}

TEST(StockCosting, CostOfGoodsOfALineAndOfAReturn) {
  std::vector<Json> line = {
      row("a", "kopi", "PENJUALAN", -3, 1000, {{"layerId", "L1"}, {"saleItemId", "x"}}),
      row("b", "kopi", "PENJUALAN", -1, nullptr, {{"saleItemId", "x"}}),
      row("c", "kopi", "BATAL", 1, 1000, {{"saleItemId", "x"}, {"saleReturnLineId", "r1"}}),
  };
  // Only the two sale rows count: 3 × 1000 plus one unit at an unknown cost taken as 0. The return
  // row is skipped here and priced by returnRestockCostOf instead.
  auto cost = lineCostOf(line);
  ASSERT_TRUE(cost);
  EXPECT_EQ(cost->cost, 3000);
  EXPECT_TRUE(cost->estimated) << "one unit left without a layer";
  EXPECT_EQ(returnRestockCostOf(line, {"r1"}), 1000);
  EXPECT_FALSE(returnRestockCostOf(line, {"r2"}));

  std::vector<Json> canceled = {row("a", "kopi", "PENJUALAN", -2, 1000, {{"layerId", "L1"}}),
                                row("b", "kopi", "BATAL", 2, 1000)};
  EXPECT_FALSE(lineCostOf(canceled)) << "fully canceled: no cost of goods";
}

TEST(StockCosting, WhichLayerCostsMayStillChange) {
  std::vector<Json> opening = {row("o", "teh", "KOREKSI", 12, 900)};
  ASSERT_TRUE(editableOpeningLayer(opening));
  EXPECT_TRUE(layerCostEditable(opening[0], opening));
  // One sale blocks both checks for different reasons: the first sees an outgoing row, the second
  // sees a row naming layer "o".
  opening.push_back(row("s", "teh", "PENJUALAN", -1, 900, {{"layerId", "o"}}));
  EXPECT_FALSE(editableOpeningLayer(opening));
  EXPECT_FALSE(layerCostEditable(opening[0], opening));
  // A lone incoming row with a cost isn't enough; it must also be a correction.
  EXPECT_FALSE(editableOpeningLayer({row("p", "teh", "PEMBELIAN", 5, 900)}));
}
