#pragma once
// The catalog tables read from the replica once per change and joined through maps: units by item
// in their order, live recipes by item and by option, the modifier world and, for the stock side,
// which items use an ingredient.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/collation.hpp"
#include "catalog/catalog_model.hpp"

namespace lumbara {

class ReplicaTx;

struct CatalogTables {
  ById<Category> categories;
  ById<Brand> brands;
  ById<Item> items;
  ById<ItemUnit> units;
  ById<std::vector<ItemUnit>> unitsByItem;      // live units, by pack size then name
  ById<std::vector<RecipeLine>> recipes;        // live item recipe lines by item, by position
  ById<std::vector<RecipeLine>> optionRecipes;  // live option recipe lines by option, by position
  ById<ModifierGroup> groups;
  ById<ModifierOption> options;
  std::vector<ItemModifierGroup> ties;            // live ties
  ById<std::vector<std::string>> usedIn;          // ingredient → items whose own recipe uses it
  ById<std::vector<std::string>> unitsByBarcode;  // live units by their barcode, in id order
  ById<std::vector<std::string>> itemsByCode;     // items by their own code, in id order

  const Item* item(std::string_view id) const;
  const ItemUnit* unit(std::string_view id) const;
  // Base units of `unitId` in one of it, 1 when the unit is unknown.
  std::int64_t packSizeOf(std::string_view unitId) const;
};

CatalogTables readCatalogTables(ReplicaTx& tx);

// Ingredient base units per one base unit of what is sold, in thousandths: round3(qty × pack size).
std::int64_t lineBaseMilli(const CatalogTables& tables, const RecipeLine& line);

}  // namespace lumbara
