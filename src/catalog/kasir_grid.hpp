#pragma once
// The cashier's product grid: sellable items matching the search box (containment), the chosen
// category and, unless asked otherwise, only what is on the shelf; by name.
#include <cstddef>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "catalog/catalog_cache.hpp"

namespace lumbara {

// Tiles drawn at once; the rest are found by typing.
inline constexpr std::size_t KASIR_GRID_TILES = 120;

struct KasirTile {
  std::string id, name;
  Rupiah price = 0;
  std::string unitName;
  GridShelf shelf;
  bool hasVariant = false;
  std::optional<std::string> photo;  // the cover's small picture, when the item has photos
  static constexpr std::string_view kRecordName = "KasirTile";
  static constexpr auto fields() {
    return std::tuple{field("id", &KasirTile::id),       field("name", &KasirTile::name),
                      field("price", &KasirTile::price), field("unitName", &KasirTile::unitName),
                      field("shelf", &KasirTile::shelf), field("hasVariant", &KasirTile::hasVariant),
                      field("photo", &KasirTile::photo)};
  }
};

struct KasirGrid {
  std::vector<KasirTile> tiles;
  std::int64_t more = 0;  // matching items beyond the drawn tiles
  std::vector<Category> categories;
  std::optional<std::string> emptyText;
  bool offerItemPage = false;  // the empty shop's notice links to the item page
  static constexpr std::string_view kRecordName = "KasirGrid";
  static constexpr auto fields() {
    return std::tuple{field("tiles", &KasirGrid::tiles), field("more", &KasirGrid::more),
                      field("categories", &KasirGrid::categories), field("emptyText", &KasirGrid::emptyText),
                      field("offerItemPage", &KasirGrid::offerItemPage)};
  }
};

KasirGrid kasirGrid(const CatalogSnapshot& snapshot, std::string_view query,
                    const std::optional<std::string>& categoryId, bool includeEmpty, bool mayCreateItems);

}  // namespace lumbara
