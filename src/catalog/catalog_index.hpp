#pragma once
// The catalog index every selling screen reads: per item its units, base unit and price, its stock
// and reservations as seen on this device, cost and margin, whether it is a composite and what can
// still be made; plus the barcode lookup and the shelf figure of the cashier grid.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "catalog/catalog_model.hpp"
#include "catalog/catalog_tables.hpp"
#include "catalog/stock_on_device.hpp"

namespace lumbara {

// What the ledger and the device's records say about stock, reservations and cost.
struct StockFigures {
  MilliByItem stock, reserved;
  ById<LayerCost> costs;
  std::int64_t stockMilli(std::string_view itemId) const;
  std::int64_t reservedMilli(std::string_view itemId) const;
  std::optional<LayerCost> costOf(std::string_view itemId) const;
};

struct CatalogRow {
  Item item;
  std::string id, name, kind;
  std::optional<std::string> code;
  std::optional<Brand> brand;
  std::optional<std::string> brandName, categoryId, categoryName;
  std::vector<ItemUnit> units;
  std::optional<ItemUnit> baseUnit;
  Rupiah sellPrice = 0;
  std::optional<std::string> barcode;
  std::vector<PilihanGroup> modifierGroups;
  bool isKomposit = false;
  std::string displayKind;
  bool tracked = true;
  double stock = 0, reserved = 0;
  std::int64_t reorderPoint = LOW_STOCK_THRESHOLD;
  std::optional<std::string> stockStatus;
  std::optional<Rupiah> costPrice;
  std::vector<RecipeLine> recipe;
  std::optional<Rupiah> recipeCost;
  std::optional<std::int64_t> makeable;
  std::optional<Rupiah> effectiveCost, marginAmount;
  std::optional<double> marginPercent;
  Rupiah inventoryValue = 0, consignedValue = 0;
  bool deleted = false, sellable = true;
  static constexpr std::string_view kRecordName = "CatalogRow";
  static constexpr auto fields() {
    return std::tuple{
        field("item", &CatalogRow::item),
        field("id", &CatalogRow::id),
        field("name", &CatalogRow::name),
        field("kind", &CatalogRow::kind),
        field("code", &CatalogRow::code),
        field("brand", &CatalogRow::brand),
        field("brandName", &CatalogRow::brandName),
        field("categoryId", &CatalogRow::categoryId),
        field("categoryName", &CatalogRow::categoryName),
        field("units", &CatalogRow::units),
        field("baseUnit", &CatalogRow::baseUnit),
        field("sellPrice", &CatalogRow::sellPrice),
        field("barcode", &CatalogRow::barcode),
        field("modifierGroups", &CatalogRow::modifierGroups),
        field("isKomposit", &CatalogRow::isKomposit),
        field("displayKind", &CatalogRow::displayKind),
        field("tracked", &CatalogRow::tracked),
        field("stock", &CatalogRow::stock),
        field("reserved", &CatalogRow::reserved),
        field("reorderPoint", &CatalogRow::reorderPoint),
        field("stockStatus", &CatalogRow::stockStatus),
        field("costPrice", &CatalogRow::costPrice),
        field("recipe", &CatalogRow::recipe),
        field("recipeCost", &CatalogRow::recipeCost),
        field("makeable", &CatalogRow::makeable),
        field("effectiveCost", &CatalogRow::effectiveCost),
        field("marginAmount", &CatalogRow::marginAmount),
        field("marginPercent", &CatalogRow::marginPercent),
        field("inventoryValue", &CatalogRow::inventoryValue),
        field("consignedValue", &CatalogRow::consignedValue),
        field("deleted", &CatalogRow::deleted),
        field("sellable", &CatalogRow::sellable),
    };
  }
};

// The index as one record (the screens' view of the joined tables and figures).
struct CatalogIndex {
  ById<Category> categories;
  ById<Brand> brands;
  ById<Item> items;
  ById<ItemUnit> units;
  ById<std::vector<ItemUnit>> unitsByItem;
  ById<std::vector<RecipeLine>> recipes, optionRecipes;
  ById<LayerCost> costs;
  ById<double> stock, reserved;
  Pilihan pilihan;
  static constexpr std::string_view kRecordName = "CatalogIndex";
  static constexpr auto fields() {
    return std::tuple{field("categories", &CatalogIndex::categories),
                      field("brands", &CatalogIndex::brands),
                      field("items", &CatalogIndex::items),
                      field("units", &CatalogIndex::units),
                      field("unitsByItem", &CatalogIndex::unitsByItem),
                      field("recipes", &CatalogIndex::recipes),
                      field("optionRecipes", &CatalogIndex::optionRecipes),
                      field("costs", &CatalogIndex::costs),
                      field("stock", &CatalogIndex::stock),
                      field("reserved", &CatalogIndex::reserved),
                      field("pilihan", &CatalogIndex::pilihan)};
  }
};

// "HABIS", "MENIPIS", "TERSEDIA", or none for a service.
std::optional<std::string> stockStatusFor(const std::string& kind, double stock, std::int64_t reorderPoint);
std::string stockStatusLabel(const std::string& status);
// "Komposisi", "Jasa · Komposisi", "Barang", "Jasa", "Bahan".
std::string displayKindLabel(const std::string& displayKind, const std::string& kind);

// The modifier world: live groups by name with their live options, the ties, and per option its
// recipe cost and how many can be made.
Pilihan buildPilihan(const CatalogTables& tables, const StockFigures& figures);

CatalogRow buildCatalogItem(const CatalogTables& tables, const StockFigures& figures, const Pilihan& pilihan,
                            const Item& item);
CatalogIndex catalogIndexOf(const CatalogTables& tables, const StockFigures& figures, const Pilihan& pilihan);

// Price, cost, margin and what can be made per option of the item's only variant group.
struct VarianRow {
  std::string optionId, name;
  Rupiah price = 0, cost = 0, margin = 0;
  std::optional<std::int64_t> makeable;
  static constexpr std::string_view kRecordName = "VarianRow";
  static constexpr auto fields() {
    return std::tuple{field("optionId", &VarianRow::optionId), field("name", &VarianRow::name),
                      field("price", &VarianRow::price),       field("cost", &VarianRow::cost),
                      field("margin", &VarianRow::margin),     field("makeable", &VarianRow::makeable)};
  }
};
std::vector<VarianRow> varianOfGroups(const CatalogRow& row, const ById<OptionFigures>& figures);

// The shelf figure of a cashier grid tile: "Bisa 3 porsi", "Stok 12 pcs", "Habis", "Jasa".
struct GridShelf {
  std::string word;
  std::optional<double> figure;
  std::optional<std::string> unitName;
  bool empty = false;
  std::string text;
  static constexpr std::string_view kRecordName = "GridShelf";
  static constexpr auto fields() {
    return std::tuple{field("word", &GridShelf::word), field("figure", &GridShelf::figure),
                      field("unitName", &GridShelf::unitName), field("empty", &GridShelf::empty),
                      field("text", &GridShelf::text)};
  }
};
GridShelf gridShelfOf(const CatalogRow& row, const std::vector<VarianRow>& varian);

struct BarcodeHit {
  CatalogRow row;
  ItemUnit unit;
  std::string via;  // "barcode" or "code"
  static constexpr std::string_view kRecordName = "BarcodeHit";
  static constexpr auto fields() {
    return std::tuple{field("row", &BarcodeHit::row), field("unit", &BarcodeHit::unit), field("via", &BarcodeHit::via)};
  }
};

}  // namespace lumbara
