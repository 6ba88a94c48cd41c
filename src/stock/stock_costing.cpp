/*
 * Derives cost and value figures from raw ledger rows, without keeping any state between calls. A
 * row with a positive delta opens a layer, and rows that name it in `layerId` draw it down, so
 * what is left is recomputed from the full list each time. Quantities are summed as whole
 * thousandths and money as whole rupiah to keep binary fractions out of the totals. Supplier and
 * consignment status come from the purchase line of a layer's root, which is why the valuation
 * functions share the same lookup helpers. Callers must pass all the rows of the items concerned,
 * or the remainders come out wrong.
 */
#include "stock/stock_costing.hpp"

#include <algorithm>
#include <cmath>

#include "base/json.hpp"
#include "base/quantity.hpp"

namespace lumbara {

namespace {

// Anything unreadable, be it a row that is not an object or a delta that is not a number, counts
// as 0. Callers test for above or below zero, so such a row neither opens a layer nor takes from
// one.
std::int64_t deltaMilli(const Json& row) {
  const Json& delta = row.is_object() ? row.value("delta", Json()) : Json();
  return delta.is_number() ? qtyMilli(delta.get<double>()) : 0;
}

// No cost and a cost of 0 are kept apart: lineCostOf marks a sale without a cost as estimated and
// the edit checks refuse such a layer, while the sums treat it as 0.
std::optional<Rupiah> costOf(const Json& row) {
  const Json& cost = row.is_object() ? row.value("unitCost", Json()) : Json();
  if (!cost.is_number()) return std::nullopt;
  return static_cast<Rupiah>(std::llround(cost.get<double>()));
}

// (milli × cost) / 1000, halves away from zero.
Rupiah milliTimes(std::int64_t milli, Rupiah cost) { return qtyMilliTimesIDR(milli, cost); }

// Remaining thousandths of every positive row: its delta plus the deltas of the rows naming it.
std::map<std::string, std::int64_t> remainingOf(const std::vector<Json>& rows) {
  // Consumption is gathered in a pass of its own because a row may come before the layer it names.
  std::map<std::string, std::int64_t> consumed, remaining;
  for (const auto& row : rows)
    if (auto layer = textField(row, "layerId")) consumed[*layer] += deltaMilli(row);
  for (const auto& row : rows) {
    std::int64_t delta = deltaMilli(row);
    auto id = textField(row, "id");
    if (delta <= 0 || !id) continue;
    // Outgoing deltas are negative, so adding them subtracts: 10000 received and -4000 drawn leave
    // 6000. An overdrawn layer goes below zero here, and the callers skip it.
    remaining[*id] = delta + consumed[*id];
  }
  return remaining;
}

// The pointers refer to elements of `rows`, so the vector must stay alive and unchanged while the
// map is in use. If an id occurs twice, the later row wins.
std::map<std::string, const Json*> byId(const std::vector<Json>& rows) {
  std::map<std::string, const Json*> out;
  for (const auto& row : rows)
    if (auto id = textField(row, "id")) out[*id] = &row;
  return out;
}

// The family root of a layer: its origin when it has one, else itself.
std::string rootOf(const Json& row) {
  // This is a single step, not a walk up a chain: `originLayerId` has to name the root itself,
  // even for goods that moved more than once.
  return textField(row, "originLayerId").value_or(textField(row, "id").value_or(""));
}

struct LinePurchase {
  std::optional<std::string> supplierId;
  bool consignment = false;
};
// Turns purchases inside out so that a layer's `purchaseLineId` leads straight to the supplier and
// the consignment flag of the purchase around it.
std::map<std::string, LinePurchase> purchaseOfLines(const std::vector<Json>& purchases) {
  std::map<std::string, LinePurchase> out;
  for (const auto& purchase : purchases) {
    if (!purchase.is_object()) continue;
    // A missing flag reads as null, which differs from true, so the purchase then counts as bought
    // outright.
    LinePurchase info{textField(purchase, "supplierId"), purchase.value("isConsignment", Json()) == true};
    const Json& lines = purchase.value("lines", Json());
    if (!lines.is_array()) continue;
    for (const auto& line : lines)
      if (auto id = textField(line, "id")) out[*id] = info;
  }
  return out;
}

}  // namespace

// Sales add to the cost and cancellations take it back. For example, -3 at 1000 and +1 canceled at
// 1000 give 3000 - 1000 = 2000, with a net of -2000 thousandths.
std::optional<LineCost> lineCostOf(const std::vector<Json>& rows) {
  std::int64_t net = 0;
  LineCost result;
  for (const auto& row : rows) {
    std::string type = textField(row, "type").value_or("");
    if (type != "PENJUALAN" && type != "BATAL") continue;
    if (textField(row, "saleReturnLineId")) continue;  // a return counts on its own day
    std::int64_t delta = deltaMilli(row);
    net += delta;
    result.cost += milliTimes(-delta, costOf(row).value_or(0));
    // Only sale rows set the flag: one without a layer or without a cost makes the whole line's
    // figure an estimate.
    if (type == "PENJUALAN" && (!textField(row, "layerId") || !costOf(row))) result.estimated = true;
  }
  // A net of zero or more means that nothing stayed with the customer, so there is no cost to
  // report, which differs from a cost of 0.
  if (net >= 0) return std::nullopt;
  return result;
}

std::optional<Rupiah> returnRestockCostOf(const std::vector<Json>& rows,
                                          const std::vector<std::string>& returnLineIds) {
  // Stays empty until a row matches, so the caller can tell "no such return" from goods that came
  // back at a cost of 0.
  std::optional<Rupiah> total;
  for (const auto& row : rows) {
    auto line = textField(row, "saleReturnLineId");
    if (textField(row, "type") != "BATAL" || !line) continue;
    if (std::find(returnLineIds.begin(), returnLineIds.end(), *line) == returnLineIds.end()) continue;
    total = total.value_or(0) + milliTimes(deltaMilli(row), costOf(row).value_or(0));
  }
  return total;
}

std::set<std::string> consignedLineIdsIn(const std::vector<Json>& purchases) {
  std::set<std::string> ids;
  for (const auto& [line, info] : purchaseOfLines(purchases))
    if (info.consignment) ids.insert(line);
  return ids;
}

// Values each layer's remainder at that layer's own cost and then averages per item. With 10 left
// at 1000 and 5 left at 1600, the value is 18000 over 15 units, an average of 1200.
ById<LayerCost> layerCostsOnDevice(const std::vector<Json>& rows, const std::set<std::string>& consignedLineIds) {
  auto remaining = remainingOf(rows);
  auto rowsById = byId(rows);
  struct Sum {
    Rupiah value = 0, consigned = 0;
    std::int64_t open = 0;
  };
  std::map<std::string, Sum> sums;
  for (const auto& row : rows) {
    auto id = textField(row, "id");
    auto item = textField(row, "itemId");
    if (!id || !item || deltaMilli(row) <= 0) continue;
    std::int64_t left = remaining[*id];
    if (left <= 0) continue;
    Rupiah value = milliTimes(left, costOf(row).value_or(0));
    // Whether goods are consigned is decided on the root, since a layer with an origin need not
    // carry the purchase line itself. If the root is not among the rows, the goods count as own.
    auto root = rowsById.find(rootOf(row));
    bool consigned = root != rowsById.end() && deltaMilli(*root->second) > 0 &&
                     textField(*root->second, "purchaseLineId") &&
                     consignedLineIds.contains(*textField(*root->second, "purchaseLineId"));
    Sum& sum = sums[*item];
    (consigned ? sum.consigned : sum.value) += value;
    sum.open += left;
  }
  ById<LayerCost> costs;
  for (const auto& [item, sum] : sums) {
    if (sum.open <= 0) continue;
    // The average covers own and consigned goods together. Scaling by QTY_SCALE before dividing by
    // thousandths yields rupiah per whole unit.
    costs[item] = LayerCost{mulDivRoundHalfUp(sum.value + sum.consigned, QTY_SCALE, sum.open), sum.value, sum.consigned,
                            static_cast<double>(sum.open) / 1000.0};
  }
  return costs;
}

std::vector<SupplierStockValue> stockValueBySupplier(const std::vector<Json>& rows, const std::vector<Json>& purchases,
                                                     const std::set<std::string>& liveItemIds) {
  auto remaining = remainingOf(rows);
  auto rowsById = byId(rows);
  auto lines = purchaseOfLines(purchases);
  // Products stay unrounded until a group is complete, so many small fractional layers don't each
  // add a rounding error; the wide type leaves room for the sums.
  std::map<std::optional<std::string>, std::pair<__int128, __int128>> groups;  // own, consigned in milli × rupiah
  for (const auto& row : rows) {
    auto id = textField(row, "id");
    auto item = textField(row, "itemId");
    if (!id || !item || !liveItemIds.contains(*item) || deltaMilli(row) <= 0) continue;
    std::int64_t left = remaining[*id];
    if (left <= 0) continue;
    // Stays empty when no purchase line can be found, which puts corrections and similar goods
    // into one group without a supplier.
    std::optional<std::string> supplier;
    bool consignment = false;
    auto root = rowsById.find(rootOf(row));
    if (root != rowsById.end())
      if (auto line = textField(*root->second, "purchaseLineId"); line && lines.contains(*line)) {
        supplier = lines[*line].supplierId;
        consignment = lines[*line].consignment;
      }
    auto& group = groups[supplier];
    (consignment ? group.second : group.first) += static_cast<__int128>(left) * costOf(row).value_or(0);
  }
  // Rounds to the nearest rupiah, halves upward: 1500 becomes 2000 / 1000 = 2 and 1499 becomes 1.
  // C++ division cuts toward zero, so negative sums need their own branch to round down after the
  // shift: -1500 gives -1.
  auto rupiah = [](__int128 milliRupiah) {
    __int128 shifted = milliRupiah + 500;
    __int128 floored = shifted >= 0 ? shifted / 1000 : -((-shifted + 999) / 1000);
    return static_cast<Rupiah>(floored);
  };
  std::vector<SupplierStockValue> out;
  for (const auto& [supplier, values] : groups) {
    SupplierStockValue entry{supplier, rupiah(values.first), rupiah(values.second), 0};
    entry.total = entry.own + entry.consigned;
    if (entry.total != 0) out.push_back(std::move(entry));
  }
  // Largest value first. A stable sort leaves equal totals in the map's key order, with the group
  // without a supplier ahead of named ones.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.total > b.total; });
  return out;
}

std::map<std::string, std::set<std::string>> itemSuppliersOnShelf(const std::vector<Json>& rows,
                                                                  const std::vector<Json>& purchases) {
  auto remaining = remainingOf(rows);
  auto rowsById = byId(rows);
  auto lines = purchaseOfLines(purchases);
  std::map<std::string, std::set<std::string>> out;
  for (const auto& row : rows) {
    auto id = textField(row, "id");
    auto item = textField(row, "itemId");
    // Unlike stockValueBySupplier this looks at quantity only, so goods with a cost of 0 still
    // count as being on the shelf.
    if (!id || !item || deltaMilli(row) <= 0 || remaining[*id] <= 0) continue;
    std::string supplier;
    auto root = rowsById.find(rootOf(row));
    if (root != rowsById.end())
      if (auto line = textField(*root->second, "purchaseLineId"); line && lines.contains(*line))
        supplier = lines[*line].supplierId.value_or("");
    out[*item].insert(supplier);
  }
  return out;
}

// Works in two passes: the first ties each root layer to its purchase line, the second charges
// movements to that line through the root. With 5 received, 2 sold and 1 brought back under the
// same origin, the result is gone 1, received 5. Lines of ordinary purchases are reported too, so
// the caller has to pick out the consigned ones.
ById<ConsignmentGone> consignmentGoneOf(const std::vector<Json>& rows) {
  auto rowsById = byId(rows);
  std::map<std::string, std::string> lineOfRoot;  // root id → purchase line
  std::map<std::string, std::int64_t> received, gone;
  for (const auto& row : rows) {
    auto id = textField(row, "id");
    auto line = textField(row, "purchaseLineId");
    // Layers with an origin are left out, as counting goods that came back would inflate the
    // received quantity.
    if (!id || !line || deltaMilli(row) <= 0 || textField(row, "originLayerId")) continue;
    lineOfRoot[*id] = *line;
    received[*line] += deltaMilli(row);
  }
  for (const auto& row : rows) {
    std::int64_t delta = deltaMilli(row);
    std::string type = textField(row, "type").value_or("");
    if (delta < 0) {
      auto layer = textField(row, "layerId");
      // Goods returned to the supplier and reversed purchases leave the shelf without being sold
      // or lost, so they don't count as gone.
      if (!layer || type == "RETUR_BELI" || type == "PEMBELIAN") continue;
      auto layerRow = rowsById.find(*layer);
      std::string root = layerRow != rowsById.end() ? rootOf(*layerRow->second) : *layer;
      if (auto line = lineOfRoot.find(root); line != lineOfRoot.end()) gone[line->second] += -delta;
    } else if (delta > 0) {
      // Goods coming back lower the count of their root's line, undoing what the outgoing row
      // added.
      if (auto origin = textField(row, "originLayerId"))
        if (auto line = lineOfRoot.find(*origin); line != lineOfRoot.end()) gone[line->second] -= delta;
    }
  }
  ById<ConsignmentGone> out;
  for (const auto& [line, milli] : received)
    out[line] = ConsignmentGone{static_cast<double>(gone[line]) / 1000.0, static_cast<double>(milli) / 1000.0};
  return out;
}

std::optional<Json> editableOpeningLayer(const std::vector<Json>& itemRows) {
  const Json* opening = nullptr;
  for (const auto& row : itemRows) {
    std::int64_t delta = deltaMilli(row);
    if (delta < 0) return std::nullopt;
    if (delta > 0) {
      // With a second incoming row there is no single opening layer left to edit.
      if (opening) return std::nullopt;
      opening = &row;
    }
  }
  if (!opening || textField(*opening, "type") != "KOREKSI" || !costOf(*opening)) return std::nullopt;
  return *opening;
}

// Narrower than editableOpeningLayer: other incoming or outgoing rows don't matter as long as none
// names this layer. `historyRows` must therefore hold every row that could name it.
bool layerCostEditable(const Json& row, const std::vector<Json>& historyRows) {
  auto id = textField(row, "id");
  if (!id || textField(row, "type") != "KOREKSI" || deltaMilli(row) <= 0 || !costOf(row)) return false;
  return std::none_of(historyRows.begin(), historyRows.end(),
                      [&](const Json& other) { return textField(other, "layerId") == id; });
}

}  // namespace lumbara
