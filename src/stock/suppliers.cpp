/*
 * Reads the supplier rows from the replica, drops those with a deletedAt value and returns the
 * rest sorted by collation key.
 */
#include "stock/suppliers.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "base/collation.hpp"
#include "contract/tables.hpp"
#include "store/replica.hpp"

namespace lumbara {

std::vector<Json> loadSuppliers(ReplicaTx& tx) {
  std::vector<std::pair<std::string, Json>> live;
  for (auto& row : tx.all(tables::SUPPLIERS))
    if (row.is_object() && row.value("deletedAt", Json()).is_null())
      live.emplace_back(collationKey(row.value("name", "")), std::move(row));
  // Suppliers with equal keys stay in the table's key order, which tx.all supplies.
  std::stable_sort(live.begin(), live.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Json> out;
  for (auto& [key, row] : live) out.push_back(std::move(row));
  return out;
}

}  // namespace lumbara
