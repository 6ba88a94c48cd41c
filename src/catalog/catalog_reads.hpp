#pragma once
// The catalog reads of the open store, answered from the catalog cache.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "base/error.hpp"
#include "catalog/catalog_cache.hpp"
#include "store/replica.hpp"

namespace lumbara {

// The item list's further filters; each absent one lets every row through.
struct CatalogFilters {
  std::optional<std::vector<std::string>> brandIds, unitNames, supplierIds;  // supplier "tanpa-supplier": none
  std::optional<bool> hasRecipe, hasChoices, noCost;
  std::optional<std::string> notSold;  // "never", "30" or "90" days
  std::optional<std::string> changed;  // "7" days or "month"
  std::optional<double> priceMin, priceMax, costMin, costMax, stockMin, stockMax;
  std::optional<std::string> barcode;  // "ada" or "tidak"
  std::optional<std::string> inOrder;  // "any" or "lebih" (more than the stock)
  static constexpr std::string_view kRecordName = "CatalogFilters";
  static constexpr auto fields() {
    return std::tuple{
        field("brandIds", &CatalogFilters::brandIds),       field("unitNames", &CatalogFilters::unitNames),
        field("supplierIds", &CatalogFilters::supplierIds), field("hasRecipe", &CatalogFilters::hasRecipe),
        field("hasChoices", &CatalogFilters::hasChoices),   field("noCost", &CatalogFilters::noCost),
        field("notSold", &CatalogFilters::notSold),         field("changed", &CatalogFilters::changed),
        field("priceMin", &CatalogFilters::priceMin),       field("priceMax", &CatalogFilters::priceMax),
        field("costMin", &CatalogFilters::costMin),         field("costMax", &CatalogFilters::costMax),
        field("stockMin", &CatalogFilters::stockMin),       field("stockMax", &CatalogFilters::stockMax),
        field("barcode", &CatalogFilters::barcode),         field("inOrder", &CatalogFilters::inOrder)};
  }
};

// What the sales on the device say about each item: its latest sale day and base units sold in the
// last 30 days.
struct SalesFacts {
  std::map<std::string, std::string, std::less<>> lastSold;
  std::map<std::string, double, std::less<>> soldLast30;
  // When the supplier filter asks: per item, the suppliers whose goods are still on its shelf ("" for
  // goods without one).
  std::optional<std::map<std::string, std::set<std::string>>> suppliersOnShelf;
};
SalesFacts salesFactsOf(ReplicaTx& tx, const CatalogTables& tables, const std::string& today);

struct CatalogQuery {
  std::optional<bool> includeDeleted;
  std::optional<std::string> kind, brandId, categoryId, status, query;
  std::optional<std::int64_t> limit;
  // Without a search text: "PERHATIAN", "NAMA", "HARGA_TERTINGGI", "HARGA_TERENDAH", "STOK_TERENDAH",
  // "IN_ORDER" or "BARU"; by name when absent.
  std::optional<std::string> sort;  // … or "TERLARIS" (base units sold in the last 30 days)
  std::optional<CatalogFilters> filters;
  static constexpr std::string_view kRecordName = "CatalogQuery";
  static constexpr auto fields() {
    return std::tuple{field("includeDeleted", &CatalogQuery::includeDeleted),
                      field("kind", &CatalogQuery::kind),
                      field("brandId", &CatalogQuery::brandId),
                      field("categoryId", &CatalogQuery::categoryId),
                      field("status", &CatalogQuery::status),
                      field("query", &CatalogQuery::query),
                      field("limit", &CatalogQuery::limit),
                      field("sort", &CatalogQuery::sort),
                      field("filters", &CatalogQuery::filters)};
  }
};

struct BrandRow {
  std::string id, categoryId, name;
  std::optional<std::string> categoryName;
  std::int64_t itemCount = 0;
  static constexpr std::string_view kRecordName = "BrandRow";
  static constexpr auto fields() {
    return std::tuple{field("id", &BrandRow::id), field("categoryId", &BrandRow::categoryId),
                      field("name", &BrandRow::name), field("categoryName", &BrandRow::categoryName),
                      field("itemCount", &BrandRow::itemCount)};
  }
};

// `sales` is needed only for the "not sold" filter and the "TERLARIS" sort; `today` for dates.
std::vector<CatalogRow> loadCatalog(const CatalogSnapshot& snapshot, const CatalogQuery& query,
                                    const SalesFacts* sales = nullptr, const std::string& today = {});
bool needsSalesFacts(const CatalogQuery& query);
// The query filters by supplier: the facts must carry the suppliers on each shelf.
bool wantsSuppliers(const CatalogQuery& query);
inline constexpr std::string_view NO_SUPPLIER = "tanpa-supplier";
std::vector<Category> loadCategories(const CatalogSnapshot& snapshot);
std::vector<BrandRow> loadBrands(const CatalogSnapshot& snapshot);
std::optional<BarcodeHit> lookupBarcode(const CatalogSnapshot& snapshot, std::string_view text);

// "Tidak bisa dihapus: dipakai di {n} komposisi ({names})" when live composites use the item.
std::optional<std::string> ingredientRefusal(const CatalogSnapshot& snapshot, const std::string& itemId);

struct DeleteQuestion {
  std::string title, body;
  static constexpr std::string_view kRecordName = "DeleteQuestion";
  static constexpr auto fields() {
    return std::tuple{field("title", &DeleteQuestion::title), field("body", &DeleteQuestion::body)};
  }
};
// What the delete confirmation asks, for one item or several.
DeleteQuestion deleteItemsQuestion(const CatalogSnapshot& snapshot, const std::vector<std::string>& ids);

// The pure forms over rows the caller holds.
std::vector<CatalogRow> containsCatalogRows(const std::vector<CatalogRow>& rows, std::string_view query);
std::vector<CatalogRow> searchCatalogRows(const std::vector<CatalogRow>& rows, std::string_view query,
                                          std::optional<std::size_t> limit);

}  // namespace lumbara
