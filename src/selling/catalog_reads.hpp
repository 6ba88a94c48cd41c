#pragma once
// The catalog reads of the open store, answered from the catalog cache.
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/error.hpp"
#include "selling/catalog_cache.hpp"

namespace lumbara {

struct CatalogQuery {
  std::optional<bool> includeDeleted;
  std::optional<std::string> kind, brandId, categoryId, status, query;
  std::optional<std::int64_t> limit;
  // Without a search text: "PERHATIAN", "NAMA", "HARGA_TERTINGGI", "HARGA_TERENDAH", "STOK_TERENDAH",
  // "IN_ORDER" or "BARU"; by name when absent.
  std::optional<std::string> sort;
  static constexpr std::string_view kRecordName = "CatalogQuery";
  static constexpr auto fields() {
    return std::tuple{field("includeDeleted", &CatalogQuery::includeDeleted),
                      field("kind", &CatalogQuery::kind),
                      field("brandId", &CatalogQuery::brandId),
                      field("categoryId", &CatalogQuery::categoryId),
                      field("status", &CatalogQuery::status),
                      field("query", &CatalogQuery::query),
                      field("limit", &CatalogQuery::limit),
                      field("sort", &CatalogQuery::sort)};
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

std::vector<CatalogRow> loadCatalog(const CatalogSnapshot& snapshot, const CatalogQuery& query);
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
