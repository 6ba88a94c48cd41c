/*
 * Joins the catalog tables with the device's stock, reservation and cost figures into the rows and
 * the index that screens read. buildPilihan runs first: its result is an input to buildCatalogItem
 * and catalogIndexOf, so all three should get the same tables and figures. A finished row goes to
 * varianOfGroups, and gridShelfOf takes that row together with the variants. Stock stays in milli
 * units until it is written to a row or an index.
 */
#include "catalog/catalog_index.hpp"

#include <algorithm>

#include "base/number_format.hpp"
#include "base/quantity.hpp"

namespace lumbara {

std::int64_t StockFigures::stockMilli(std::string_view itemId) const {
  auto found = stock.find(itemId);
  return found == stock.end() ? 0 : found->second;
}

std::int64_t StockFigures::reservedMilli(std::string_view itemId) const {
  auto found = reserved.find(itemId);
  return found == reserved.end() ? 0 : found->second;
}

// A missing entry stays visible as none here, because an unknown cost must not pass for a cost of
// 0 in the margins, while the two lookups above answer 0.
std::optional<LayerCost> StockFigures::costOf(std::string_view itemId) const {
  auto found = costs.find(itemId);
  if (found == costs.end()) return std::nullopt;
  return found->second;
}

// The tests run from the lowest level up, so zero or negative stock is HABIS even with a reorder
// point of 0. With a reorder point of 5, a stock of 5 is MENIPIS and 5.5 is TERSEDIA.
std::optional<std::string> stockStatusFor(const std::string& kind, double stock, std::int64_t reorderPoint) {
  if (kind == item_kind::JASA) return std::nullopt;
  if (stock <= 0) return std::string("HABIS");
  if (stock <= static_cast<double>(reorderPoint)) return std::string("MENIPIS");
  return std::string("TERSEDIA");
}

std::string stockStatusLabel(const std::string& status) {
  if (status == "HABIS") return "Habis";
  if (status == "MENIPIS") return "Menipis";
  if (status == "TERSEDIA") return "Tersedia";
  return "";
}

// A composite's displayKind no longer shows what the item was, so kind is needed to tell a
// composite service from composite goods.
std::string displayKindLabel(const std::string& displayKind, const std::string& kind) {
  if (displayKind == item_kind::KOMPOSISI) return kind == item_kind::JASA ? "Jasa · Komposisi" : "Komposisi";
  if (displayKind == item_kind::JASA) return "Jasa";
  if (displayKind == item_kind::BAHAN) return "Bahan";
  return "Barang";
}

namespace {

// The catalog's cost price of an ingredient: none for a composite, else its layers' average.
std::optional<Rupiah> catalogCostPrice(const CatalogTables& tables, const StockFigures& figures,
                                       const std::string& itemId) {
  if (auto recipe = tables.recipes.find(itemId); recipe != tables.recipes.end() && !recipe->second.empty())
    return std::nullopt;
  if (auto cost = figures.costOf(itemId)) return cost->cost;
  return std::nullopt;
}

bool optionsHaveRecipes(const CatalogTables& tables, const std::vector<PilihanGroup>& groups) {
  for (const auto& group : groups)
    for (const auto& option : group.options)
      if (!option.lines.empty()) return true;
  (void)tables;
  return false;
}

}  // namespace

Pilihan buildPilihan(const CatalogTables& tables, const StockFigures& figures) {
  Pilihan pilihan;
  std::vector<std::pair<std::string, const ModifierGroup*>> live;
  for (const auto& [id, group] : tables.groups)
    if (!group.deletedAt) live.emplace_back(collationKey(group.name), &group);
  // The sort looks at the collation key alone; being stable, it keeps the table's order for equal
  // keys.
  std::stable_sort(live.begin(), live.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  // Options are gathered per group in one pass, keyed by position and then name, so the loop below
  // need not scan the option table for each group.
  std::map<std::string, std::vector<std::pair<std::pair<std::int64_t, std::string>, const ModifierOption*>>>
      optionsByGroup;
  for (const auto& [id, option] : tables.options)
    if (!option.deletedAt)
      optionsByGroup[option.groupId].push_back({{option.position, collationKey(option.name)}, &option});

  auto stockOf = [&](const std::string& itemId) { return figures.stockMilli(itemId); };
  auto costOf = [&](const std::string& itemId) { return catalogCostPrice(tables, figures, itemId); };
  for (const auto& [key, group] : live) {
    PilihanGroup out{group->id, group->name, group->minPick, group->maxPick, group->itemId, {}};
    // A group without live options gets an empty list here and is still listed.
    auto& options = optionsByGroup[group->id];
    std::stable_sort(options.begin(), options.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [order, option] : options) {
      PilihanOption entry{option->id, option->name, option->priceDelta, {}};
      if (auto lines = tables.optionRecipes.find(option->id); lines != tables.optionRecipes.end())
        entry.lines = lines->second;
      // Has to come before the push below, which moves entry.lines away.
      pilihan.figures[option->id] =
          OptionFigures{linesCost(tables, entry.lines, costOf), linesMakeable(tables, entry.lines, stockOf)};
      out.options.push_back(std::move(entry));
    }
    pilihan.groups.push_back(std::move(out));
  }
  // Ties to a missing or deleted group are dropped; the others keep the order of tables.ties.
  for (const auto& tie : tables.ties) {
    auto group = tables.groups.find(tie.groupId);
    if (group == tables.groups.end() || group->second.deletedAt) continue;
    pilihan.ties[tie.itemId].push_back(tie.groupId);
  }
  return pilihan;
}

// Later steps read fields set by earlier ones: isKomposit needs the modifier groups and the
// recipe, and the margin needs the price and the effective cost. A block moved up would work on
// defaults.
CatalogRow buildCatalogItem(const CatalogTables& tables, const StockFigures& figures, const Pilihan& pilihan,
                            const Item& item) {
  CatalogRow row;
  row.item = item;
  row.id = item.id;
  row.name = item.name;
  row.kind = item.kind;
  row.code = item.code;
  if (auto brand = tables.brands.find(item.brandId); brand != tables.brands.end()) {
    row.brand = brand->second;
    row.brandName = brand->second.name;
    row.categoryId = brand->second.categoryId;
    if (auto category = tables.categories.find(brand->second.categoryId); category != tables.categories.end())
      row.categoryName = category->second.name;
  }
  if (auto units = tables.unitsByItem.find(item.id); units != tables.unitsByItem.end()) row.units = units->second;
  // The first unit with a pack size of 1 is the base; failing that, the first listed unit stands
  // in and gives the row its price and barcode. Without units the price stays 0.
  auto base = std::find_if(row.units.begin(), row.units.end(), [](const ItemUnit& u) { return u.packSize == 1; });
  if (base != row.units.end())
    row.baseUnit = *base;
  else if (!row.units.empty())
    row.baseUnit = row.units.front();
  if (row.baseUnit) {
    row.sellPrice = row.baseUnit->sellPrice;
    row.barcode = row.baseUnit->barcode;
  }
  if (auto ties = pilihan.ties.find(item.id); ties != pilihan.ties.end())
    for (const auto& groupId : ties->second) {
      auto group = std::find_if(pilihan.groups.begin(), pilihan.groups.end(),
                                [&](const PilihanGroup& g) { return g.id == groupId; });
      if (group != pilihan.groups.end()) row.modifierGroups.push_back(*group);
    }
  if (auto recipe = tables.recipes.find(item.id); recipe != tables.recipes.end()) row.recipe = recipe->second;
  // A service also counts as composite when an option of its groups has a recipe; other kinds need
  // a recipe of their own.
  row.isKomposit =
      !row.recipe.empty() || (item.kind == item_kind::JASA && optionsHaveRecipes(tables, row.modifierGroups));
  row.displayKind = row.isKomposit ? std::string(item_kind::KOMPOSISI) : item.kind;
  row.tracked = item.kind != item_kind::JASA;
  row.stock = milliToQty(figures.stockMilli(item.id));
  row.reserved = milliToQty(figures.reservedMilli(item.id));
  row.reorderPoint = item.reorderPoint.value_or(LOW_STOCK_THRESHOLD);
  // A service that is composite through its options alone meets neither branch, so the row has no
  // cost, margin or makeable count; varianOfGroups can still work these out per option.
  if (!row.isKomposit) {
    row.stockStatus = stockStatusFor(item.kind, row.stock, row.reorderPoint);
    if (auto cost = figures.costOf(item.id)) row.costPrice = cost->cost;
    row.effectiveCost = row.costPrice;
  } else if (!row.recipe.empty()) {
    row.recipeCost = linesCost(tables, row.recipe, [&](const std::string& ingredient) -> std::optional<Rupiah> {
      if (auto cost = figures.costOf(ingredient)) return cost->cost;
      return std::nullopt;
    });
    row.makeable = linesMakeable(tables, row.recipe,
                                 [&](const std::string& ingredient) { return figures.stockMilli(ingredient); });
    row.effectiveCost = row.recipeCost;
  }
  // The percentage is on cost, not on price: a price of 15000 and a cost of 10000 give 5000 and 50
  // percent. A cost of 0 gives an amount but no percentage, which avoids a division by zero.
  if (row.effectiveCost) {
    row.marginAmount = row.sellPrice - *row.effectiveCost;
    if (*row.effectiveCost > 0)
      row.marginPercent =
          static_cast<double>(row.sellPrice - *row.effectiveCost) / static_cast<double>(*row.effectiveCost) * 100.0;
  }
  if (row.tracked && !row.isKomposit) {
    ShelfValue shelf = splitShelfValue(figures.costOf(item.id), figures.stockMilli(item.id));
    row.inventoryValue = shelf.inventoryValue;
    row.consignedValue = shelf.consignedValue;
  }
  row.deleted = item.deletedAt.has_value();
  row.sellable = item.kind != item_kind::BAHAN;
  return row;
}

// Everything is copied, so the index does not depend on the lifetime of its inputs.
CatalogIndex catalogIndexOf(const CatalogTables& tables, const StockFigures& figures, const Pilihan& pilihan) {
  CatalogIndex index;
  index.categories = tables.categories;
  index.brands = tables.brands;
  index.items = tables.items;
  index.units = tables.units;
  index.unitsByItem = tables.unitsByItem;
  index.recipes = tables.recipes;
  index.optionRecipes = tables.optionRecipes;
  index.costs = figures.costs;
  for (const auto& [item, milli] : figures.stock) index.stock[item] = milliToQty(milli);
  for (const auto& [item, milli] : figures.reserved) index.reserved[item] = milliToQty(milli);
  index.pilihan = pilihan;
  return index;
}

// A group is a variant when something must be picked from it (minPick above 0). With none, or with
// two or more, the list is empty, since a single option then does not settle the item's price.
std::vector<VarianRow> varianOfGroups(const CatalogRow& row, const ById<OptionFigures>& figures) {
  std::vector<VarianRow> rows;
  const PilihanGroup* variant = nullptr;
  int variants = 0;
  for (const auto& group : row.modifierGroups)
    if (group.minPick > 0) {
      ++variants;
      variant = &group;
    }
  if (variants != 1 || variant->options.empty()) return rows;
  for (const auto& option : variant->options) {
    auto figure = figures.find(option.id);
    VarianRow out;
    out.optionId = option.id;
    out.name = option.name;
    // For example, a sell price of 10000 with a delta of 2000, a recipe cost of 4000 and an option
    // cost of 1000 give price 12000, cost 5000 and margin 7000.
    out.price = row.sellPrice + option.priceDelta;
    out.cost = row.recipeCost.value_or(0) + (figure != figures.end() ? figure->second.cost : 0);
    out.margin = out.price - out.cost;
    std::optional<std::int64_t> own = figure != figures.end() ? figure->second.makeable : std::nullopt;
    // Both the item's recipe and the option's must be possible, so the lower count wins: 8 and 3
    // give 3. A side without a count sets no limit.
    if (row.makeable && own)
      out.makeable = std::min(*row.makeable, *own);
    else
      out.makeable = row.makeable ? row.makeable : own;
    rows.push_back(std::move(out));
  }
  return rows;
}

GridShelf gridShelfOf(const CatalogRow& row, const std::vector<VarianRow>& varian) {
  GridShelf shelf;
  std::optional<std::string> unitName;
  if (row.baseUnit) unitName = row.baseUnit->name;
  // Composites are tested before `tracked` because composite goods are tracked too and would
  // otherwise show their own stock.
  if (row.isKomposit) {
    shelf.word = "Bisa";
    std::optional<std::int64_t> most;
    // The tile shows the best option: counts of 3 and 7 give 7. The row's own count is used when
    // no option has one.
    for (const auto& option : varian)
      if (option.makeable) most = most ? std::max(*most, *option.makeable) : *option.makeable;
    if (!most) most = row.makeable;
    if (most) shelf.figure = static_cast<double>(*most);
  } else if (row.tracked) {
    shelf.word = "Stok";
    shelf.figure = row.stock;
  } else {
    shelf.word = "Jasa";
    shelf.text = "Jasa";
    return shelf;
  }
  shelf.unitName = unitName;
  if (shelf.figure && *shelf.figure <= 0) {
    shelf.empty = true;
    shelf.text = "Habis";
    return shelf;
  }
  shelf.text = shelf.word;
  if (shelf.figure) shelf.text += " " + formatQty(*shelf.figure);
  if (unitName && !unitName->empty()) shelf.text += " " + *unitName;
  return shelf;
}

}  // namespace lumbara
