/*
 * Builds the cashier's grid in one pass over the catalog snapshot. A row passes the deleted and
 * sellable flags, then search, category and shelf, and ends as a tile or, once the grid is full,
 * as part of the count of further matches. Nothing is sorted here: tiles keep the snapshot's row
 * order.
 */
#include "catalog/kasir_grid.hpp"

#include "base/text_search.hpp"
#include "catalog/catalog_reads.hpp"

namespace lumbara {

KasirGrid kasirGrid(const CatalogSnapshot& snapshot, std::string_view query,
                    const std::optional<std::string>& categoryId, bool includeEmpty, bool mayCreateItems) {
  KasirGrid grid;
  grid.categories = loadCategories(snapshot);
  std::vector<std::string> tokens = queryTokens(query);
  bool anySellable = false;
  for (std::size_t i = 0; i < snapshot.rows.size(); ++i) {
    const CatalogRow& row = *snapshot.rows[i];
    if (snapshot.deletedRows[i] || row.deleted || !row.sellable) continue;
    // Set before the search and filters, so a search without hits is not mistaken for a shop
    // without items.
    anySellable = true;
    if (!tokens.empty() && !containsAllTokens(catalogContainsText(row), tokens)) continue;
    if (categoryId && !categoryId->empty() && row.categoryId != categoryId) continue;
    GridShelf shelf = gridShelfOf(row, varianOfGroups(row, snapshot.pilihan.figures));
    if (shelf.empty && !includeEmpty) continue;
    // The loop goes on past the limit to count: 130 matches give 120 tiles and more = 10.
    if (grid.tiles.size() >= KASIR_GRID_TILES) {
      ++grid.more;
      continue;
    }
    KasirTile tile;
    tile.id = row.id;
    tile.name = row.name;
    tile.price = row.sellPrice;
    tile.unitName = row.baseUnit ? row.baseUnit->name : std::string();
    tile.shelf = std::move(shelf);
    // Groups with minPick 0 are optional and do not set this.
    tile.hasVariant = std::ranges::any_of(row.modifierGroups, [](const PilihanGroup& g) { return g.minPick >= 1; });
    if (!row.item.images.empty()) {
      const ItemImage& cover = row.item.images.front();
      tile.photo = cover.thumbUrl.empty() ? cover.url : cover.thumbUrl;
    }
    grid.tiles.push_back(std::move(tile));
  }
  if (!anySellable) {
    grid.emptyText = mayCreateItems ? "Belum ada barang. Tambahkan di halaman Barang dulu."
                                    : "Belum ada barang. Minta pemilik toko menambahkannya di halaman Barang.";
    grid.offerItemPage = mayCreateItems;
  } else if (grid.tiles.empty()) {
    grid.emptyText = "Tidak ada barang yang cocok.";
  }
  return grid;
}

}  // namespace lumbara
