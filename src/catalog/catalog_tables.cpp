/*
 * Loads the catalog tables from one replica transaction and joins them in memory, so later
 * look-ups need no store access. The maps by id are filled first and the lists are derived from
 * them. Deleted rows stay in the maps by id but are kept out of the unit lists, the recipes and
 * the ties.
 */
#include "catalog/catalog_tables.hpp"

#include <algorithm>

#include "base/quantity.hpp"
#include "contract/tables.hpp"
#include "store/replica.hpp"
#include "store/stored_rows.hpp"

namespace lumbara {

namespace {

// Rows that give no record or have an empty id are skipped without an error.
template <class T>
ById<T> readTable(ReplicaTx& tx, std::string_view table) {
  ById<T> out;
  for (const auto& row : tx.all(table))
    if (auto record = storedRow<T>(table, row); record && !record->id.empty())
      out.emplace(record->id, std::move(*record));
  return out;
}

// The id settles equal positions, so the order is the same on every read although std::sort is not
// stable.
bool lineBefore(const RecipeLine& a, const RecipeLine& b) {
  if (a.position != b.position) return a.position < b.position;
  return a.id < b.id;
}

}  // namespace

// The pointer leads into the map and is good only while these tables live. Deleted items are found
// too.
const Item* CatalogTables::item(std::string_view id) const {
  auto found = items.find(id);
  return found == items.end() ? nullptr : &found->second;
}

const ItemUnit* CatalogTables::unit(std::string_view id) const {
  auto found = units.find(id);
  return found == units.end() ? nullptr : &found->second;
}

// A stored pack size of 0 or less also counts as 1, so it cannot wipe out a quantity.
std::int64_t CatalogTables::packSizeOf(std::string_view unitId) const {
  const ItemUnit* found = unit(unitId);
  return found && found->packSize > 0 ? found->packSize : 1;
}

// A quantity of 0.25 in a unit of 12 gives 250 × 12 = 3000, that is 3 base units.
std::int64_t lineBaseMilli(const CatalogTables& tables, const RecipeLine& line) {
  return qtyMilli(line.qty) * tables.packSizeOf(line.unitId);
}

CatalogTables readCatalogTables(ReplicaTx& tx) {
  CatalogTables t;
  t.categories = readTable<Category>(tx, tables::CATEGORIES);
  t.brands = readTable<Brand>(tx, tables::BRANDS);
  t.items = readTable<Item>(tx, tables::ITEMS);
  t.units = readTable<ItemUnit>(tx, tables::ITEM_UNITS);
  t.groups = readTable<ModifierGroup>(tx, tables::MODIFIER_GROUPS);
  t.options = readTable<ModifierOption>(tx, tables::MODIFIER_OPTIONS);

  // Name keys are computed once per unit, not at each comparison of the sort.
  std::map<std::string, std::string> unitKeys;
  for (const auto& [id, item] : t.items)
    if (item.code && !item.code->empty()) t.itemsByCode[*item.code].push_back(id);
  for (const auto& [id, unit] : t.units) {
    if (unit.deletedAt) continue;
    if (unit.barcode && !unit.barcode->empty()) t.unitsByBarcode[*unit.barcode].push_back(id);
    t.unitsByItem[unit.itemId].push_back(unit);
    unitKeys.emplace(id, collationKey(unit.name));
  }
  for (auto& [item, list] : t.unitsByItem)
    std::stable_sort(list.begin(), list.end(), [&](const ItemUnit& a, const ItemUnit& b) {
      if (a.packSize != b.packSize) return a.packSize < b.packSize;
      return unitKeys[a.id] < unitKeys[b.id];
    });

  for (auto& [id, line] : readTable<RecipeLine>(tx, tables::RECIPE_LINES)) {
    if (line.deletedAt) continue;
    // A line with both ids counts for the item; one with neither is dropped.
    if (line.itemId)
      t.recipes[*line.itemId].push_back(line);
    else if (line.optionId)
      t.optionRecipes[*line.optionId].push_back(line);
  }
  for (auto* byOwner : {&t.recipes, &t.optionRecipes})
    for (auto& [owner, lines] : *byOwner) std::sort(lines.begin(), lines.end(), lineBefore);
  // Needs the finished recipes. An item using an ingredient on two lines is listed once, and
  // option recipes do not count.
  for (const auto& [itemId, lines] : t.recipes)
    for (const auto& line : lines) {
      auto& users = t.usedIn[line.ingredientId];
      if (std::find(users.begin(), users.end(), itemId) == users.end()) users.push_back(itemId);
    }

  for (auto& [id, tie] : readTable<ItemModifierGroup>(tx, tables::ITEM_MODIFIER_GROUPS))
    if (!tie.deletedAt) t.ties.push_back(std::move(tie));
  std::stable_sort(t.ties.begin(), t.ties.end(),
                   [](const ItemModifierGroup& a, const ItemModifierGroup& b) { return a.position < b.position; });
  return t;
}

}  // namespace lumbara
