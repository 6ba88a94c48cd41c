/*
 * Answers catalog questions from a snapshot: listing and searching items, listing brands and
 * categories, resolving scanned codes and wording the delete prompts. A listing puts rows through
 * passes and passesFilters, then either sorts and cuts the survivors or hands the searcher a mask
 * of rows to leave out. Filters and the sort that depend on sales read a SalesFacts, which the
 * caller builds first with salesFactsOf when needsSalesFacts says the query wants it. Nothing here
 * writes to the snapshot.
 */
#include "catalog/catalog_reads.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/calendar.hpp"
#include "base/quantity.hpp"
#include "base/text.hpp"
#include "contract/tables.hpp"

namespace lumbara {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which the
// bytes of a UTF-8 name can be where char is signed. It works byte by byte, so it is no full
// Unicode case folding.
std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Filters combine with AND: the first one that fails drops the row. Without sales facts the
// supplier and not-sold filters let the row through instead of emptying the list.
bool passesFilters(const CatalogRow& row, const CatalogFilters& f, const SalesFacts* sales, const std::string& today) {
  // Both bounds are inclusive and a missing one is open, so 1000 passes a minimum of 1000 with no
  // maximum.
  auto within = [](double value, const std::optional<double>& low, const std::optional<double>& high) {
    return (!low || value >= *low) && (!high || value <= *high);
  };
  // An empty list means the same as no filter here, as it does for units and suppliers below.
  if (f.brandIds && !f.brandIds->empty() &&
      std::find(f.brandIds->begin(), f.brandIds->end(), row.item.brandId) == f.brandIds->end())
    return false;
  if (f.unitNames && !f.unitNames->empty()) {
    bool any = std::any_of(row.units.begin(), row.units.end(), [&](const ItemUnit& unit) {
      return std::any_of(f.unitNames->begin(), f.unitNames->end(),
                         [&](const std::string& name) { return lowered(name) == lowered(unit.name); });
    });
    if (!any) return false;
  }
  // Acts only when the facts carry suppliersOnShelf. salesFactsOf leaves that field unset, so it
  // has to be filled in separately before this filter can drop anything.
  if (f.supplierIds && !f.supplierIds->empty() && sales && sales->suppliersOnShelf) {
    auto onShelf = sales->suppliersOnShelf->find(row.id);
    bool any = onShelf != sales->suppliersOnShelf->end() &&
               std::any_of(f.supplierIds->begin(), f.supplierIds->end(), [&](const std::string& wanted) {
                 // The shelf sets hold goods without a supplier under an empty id, so the
                 // NO_SUPPLIER marker is translated before the lookup.
                 return onShelf->second.contains(wanted == NO_SUPPLIER ? std::string() : wanted);
               });
    if (!any) return false;
  }
  // The flag picks a side: true keeps rows with a recipe, false keeps rows without one. The
  // choices filter below works the same way.
  if (f.hasRecipe && *f.hasRecipe != !row.recipe.empty()) return false;
  if (f.hasChoices && *f.hasChoices != !row.modifierGroups.empty()) return false;
  // Unlike the two flags above, false here is the same as absent. Composites and untracked items
  // are dropped, because only tracked goods of their own count as lacking a cost.
  if (f.noCost && *f.noCost && !(row.tracked && !row.isKomposit && !row.costPrice)) return false;
  if (f.notSold && sales) {
    // An item missing from lastSold has no counted sale, so it passes all three settings.
    auto last = sales->lastSold.find(row.id);
    if (*f.notSold == "never" && last != sales->lastSold.end()) return false;
    if (*f.notSold == "30" || *f.notSold == "90") {
      // Dates compare as YYYY-MM-DD text. With today 2024-05-31 and "30", since is 2024-05-01, and
      // an item last sold on that very day still counts as sold and is dropped.
      std::string since = addDays(today, *f.notSold == "30" ? -30 : -90);
      if (last != sales->lastSold.end() && last->second >= since) return false;
    }
  }
  if (f.changed) {
    // The first ten characters are the date part of the timestamp. A row without updatedAt gives
    // an empty text and is refused below.
    std::string updated = row.item.updatedAt.value_or("").substr(0, 10);
    // For "month" the first eight characters are kept, so 2024-05-17 becomes 2024-05-01. Any other
    // value means the last seven days.
    std::string since = *f.changed == "month" ? today.substr(0, 8) + "01" : addDays(today, -7);
    if (updated.empty() || updated < since) return false;
  }
  if (!within(static_cast<double>(row.sellPrice), f.priceMin, f.priceMax)) return false;
  // Once either bound is set, a row with no effective cost is dropped, since it can't be shown to
  // lie in the range.
  if (f.costMin || f.costMax) {
    if (!row.effectiveCost || !within(static_cast<double>(*row.effectiveCost), f.costMin, f.costMax)) return false;
  }
  if (f.stockMin || f.stockMax) {
    // Stock bounds apply only to goods with stock of their own; untracked rows and composites drop
    // out whatever their stock field says.
    if (!row.tracked || row.isKomposit || !within(row.stock, f.stockMin, f.stockMax)) return false;
  }
  if (f.barcode) {
    bool has = std::any_of(row.units.begin(), row.units.end(),
                           [](const ItemUnit& unit) { return unit.barcode && !unit.barcode->empty(); });
    // "ada" keeps rows where at least one unit has a barcode; any other value keeps rows where
    // none has.
    if ((*f.barcode == "ada") != has) return false;
  }
  // Any value asks for a reservation above zero; "lebih" also asks that it exceed the stock, so 5
  // reserved against 5 in stock is dropped.
  if (f.inOrder) {
    if (row.reserved <= 0) return false;
    if (*f.inOrder == "lebih" && row.reserved <= row.stock) return false;
  }
  return true;
}

// The one test for a row, used by both the plain listing and the search. An absent or empty field
// restricts nothing, while deleted rows need includeDeleted to be true.
bool passes(const CatalogRow& row, const CatalogQuery& query, const SalesFacts* sales = nullptr,
            const std::string& today = {}) {
  if (query.filters && !passesFilters(row, *query.filters, sales, today)) return false;
  if (row.deleted && !query.includeDeleted.value_or(false)) return false;
  // Either kind may match, so a row can be found under its stored kind and under the one it is
  // displayed as.
  if (query.kind && !query.kind->empty() && row.kind != *query.kind && row.displayKind != *query.kind) return false;
  if (query.brandId && !query.brandId->empty() && row.item.brandId != *query.brandId) return false;
  if (query.categoryId && !query.categoryId->empty() && row.categoryId != *query.categoryId) return false;
  if (query.status && !query.status->empty() && row.stockStatus != *query.status) return false;
  return true;
}

// Out of stock first, then low, then available, then what has no stock status.
int attentionRank(const CatalogRow& row) {
  if (row.stockStatus == "HABIS") return 0;
  if (row.stockStatus == "MENIPIS") return 1;
  if (row.stockStatus == "TERSEDIA") return 2;
  return 3;
}

// Rows come in by name, so a stable sort leaves ties by name.
void sortRows(std::vector<CatalogRow>& rows, const std::string& sort, const SalesFacts* sales) {
  // An unknown sort name, or "TERLARIS" without sales facts, matches no branch and leaves the rows
  // by name.
  auto by = [&](auto less) { std::stable_sort(rows.begin(), rows.end(), less); };
  if (sort == "PERHATIAN")
    by([](const CatalogRow& a, const CatalogRow& b) {
      int ra = attentionRank(a), rb = attentionRank(b);
      if (ra != rb) return ra < rb;
      // Lower stock comes first within the three ranked states. Rows of rank 3 all compare equal,
      // so they keep their name order at the end.
      return ra < 3 && a.stock < b.stock;
    });
  else if (sort == "HARGA_TERTINGGI")
    by([](const CatalogRow& a, const CatalogRow& b) { return a.sellPrice > b.sellPrice; });
  else if (sort == "HARGA_TERENDAH")
    by([](const CatalogRow& a, const CatalogRow& b) { return a.sellPrice < b.sellPrice; });
  else if (sort == "STOK_TERENDAH")
    by([](const CatalogRow& a, const CatalogRow& b) {
      // Untracked rows go last, so their stock figure never puts them ahead of counted goods.
      if (a.tracked != b.tracked) return a.tracked;
      return a.stock < b.stock;
    });
  else if (sort == "IN_ORDER")
    by([](const CatalogRow& a, const CatalogRow& b) { return a.reserved > b.reserved; });
  else if (sort == "TERLARIS" && sales)
    by([&](const CatalogRow& a, const CatalogRow& b) {
      auto soldOf = [&](const CatalogRow& row) {
        auto found = sales->soldLast30.find(row.id);
        return found == sales->soldLast30.end() ? 0.0 : found->second;
      };
      return soldOf(a) > soldOf(b);
    });
  else if (sort == "BARU")
    by([](const CatalogRow& a, const CatalogRow& b) {
      // Timestamps compare as text, newest first; rows without one sort as empty and end up last.
      return a.item.updatedAt.value_or("") > b.item.updatedAt.value_or("");
    });
}

}  // namespace

bool wantsSuppliers(const CatalogQuery& query) {
  return query.filters && query.filters->supplierIds && !query.filters->supplierIds->empty();
}

// Lets a caller skip the pass over all sales when neither a filter nor the sort would use it. An
// absent sort compares unequal to the text.
bool needsSalesFacts(const CatalogQuery& query) {
  return (query.filters && (query.filters->notSold || wantsSuppliers(query))) || query.sort == "TERLARIS";
}

// Builds the facts in one pass over the sales table. Malformed sales and lines are skipped one by
// one, so a bad record doesn't spoil the rest.
SalesFacts salesFactsOf(ReplicaTx& tx, const CatalogTables& tables, const std::string& today) {
  SalesFacts facts;
  std::string since = addDays(today, -30);
  for (const auto& sale : tx.all(tables::SALES)) {
    // A missing canceledAt and an explicit null both mean the sale stands; anything else leaves it
    // out of both facts.
    if (!sale.is_object() || !sale.value("canceledAt", Json()).is_null()) continue;
    std::string day = sale.value("orderDate", Json()).is_string() ? sale["orderDate"].get<std::string>() : "";
    const Json& lines = sale.value("items", Json());
    if (!lines.is_array()) continue;
    for (const auto& line : lines) {
      if (!line.is_object() || !line.value("itemId", Json()).is_string()) continue;
      std::string itemId = line["itemId"];
      // The entry is created even when the sale has no date. Such an item therefore no longer
      // counts as "never" sold, though its empty day is older than any cutoff.
      auto& last = facts.lastSold[itemId];
      if (day > last) last = day;
      if (day >= since && line.value("qty", Json()).is_number()) {
        std::string unitId = line.value("unitId", Json()).is_string() ? line["unitId"].get<std::string>() : "";
        // Quantities are brought to base units so that different packs add up: 2 of a unit with
        // pack size 12 adds 24.
        facts.soldLast30[itemId] +=
            qtyRound(line["qty"].get<double>() * static_cast<double>(tables.packSizeOf(unitId)));
      }
    }
  }
  return facts;
}

// Has two paths: without a search text the rows are filtered, sorted and cut here; with one, the
// searcher decides the order and query.sort is not used.
std::vector<CatalogRow> loadCatalog(const CatalogSnapshot& snapshot, const CatalogQuery& query, const SalesFacts* sales,
                                    const std::string& today) {
  std::vector<CatalogRow> out;
  std::optional<std::size_t> limit;
  // A negative limit is treated as no limit, while 0 gives an empty list.
  if (query.limit && *query.limit >= 0) limit = static_cast<std::size_t>(*query.limit);
  std::string text = query.query ? trimmedText(*query.query) : std::string();
  if (text.empty() || !snapshot.searcher) {
    bool sorted = query.sort && *query.sort != "NAMA";
    for (const auto& row : snapshot.rows) {
      // Stopping early is right only in name order, which the snapshot rows already have. Any
      // other sort must see every match first, or the cut would keep the wrong rows.
      if (!sorted && limit && out.size() >= *limit) break;
      if (passes(*row, query, sales, today)) out.push_back(*row);
    }
    if (sorted) sortRows(out, *query.sort, sales);
    if (limit && out.size() > *limit) out.resize(*limit);
    return out;
  }
  // Filtered before scoring, so only the first `limit` hits need to be put in order.
  const std::vector<bool>* skip = query.includeDeleted.value_or(false) ? nullptr : &snapshot.deletedRows;
  // Declared outside the block because skip points at it until the search is done.
  std::vector<bool> narrowed;
  if (query.kind || query.brandId || query.categoryId || query.status || query.filters) {
    narrowed.reserve(snapshot.rows.size());
    // One flag per snapshot row, in the same order, with true meaning leave out. Since passes also
    // handles deleted rows, this mask can replace deletedRows entirely.
    for (const auto& row : snapshot.rows) narrowed.push_back(!passes(*row, query, sales, today));
    skip = &narrowed;
  }
  for (const auto& hit : snapshot.searcher->search(text, limit, skip)) out.push_back(*snapshot.rows[hit.row]);
  return out;
}

// Each collation key is computed once and kept beside a pointer into the snapshot, so sorting
// neither recomputes keys nor moves whole categories.
std::vector<Category> loadCategories(const CatalogSnapshot& snapshot) {
  std::vector<std::pair<std::string, const Category*>> live;
  for (const auto& [id, category] : snapshot.tables->categories)
    if (!category.deletedAt) live.emplace_back(collationKey(category.name), &category);
  std::stable_sort(live.begin(), live.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Category> out;
  for (const auto& [key, category] : live) out.push_back(*category);
  return out;
}

std::vector<BrandRow> loadBrands(const CatalogSnapshot& snapshot) {
  const CatalogTables& tables = *snapshot.tables;
  std::map<std::string, std::int64_t> counts;
  // Only live items are counted, so deleting an item lowers its brand's itemCount.
  for (const auto& [id, item] : tables.items)
    if (!item.deletedAt) ++counts[item.brandId];
  std::vector<std::pair<std::string, BrandRow>> rows;
  for (const auto& [id, brand] : tables.brands) {
    if (brand.deletedAt) continue;
    // Indexing counts yields 0 for a brand without live items. The category name stays empty
    // unless the lookup below finds the category.
    BrandRow row{brand.id, brand.categoryId, brand.name, std::nullopt, counts[brand.id]};
    if (auto category = tables.categories.find(brand.categoryId); category != tables.categories.end())
      row.categoryName = category->second.name;
    rows.emplace_back(collationKey(brand.name), std::move(row));
  }
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<BrandRow> out;
  for (auto& [key, row] : rows) out.push_back(std::move(row));
  return out;
}

// Unit barcodes win over item codes. If the text matches a barcode but no usable item stands
// behind it, the code lookup still gets its turn.
std::optional<BarcodeHit> lookupBarcode(const CatalogSnapshot& snapshot, std::string_view input) {
  std::string text = trimmedText(input);
  if (text.empty()) return std::nullopt;
  const CatalogTables& tables = *snapshot.tables;
  // Deleted or unsellable items are passed over rather than ending the lookup, so a later item
  // with the same code can still answer.
  auto usable = [&](const std::string& itemId) -> const CatalogRow* {
    const CatalogRow* row = snapshot.row(itemId);
    return row && !row->deleted && row->sellable ? row : nullptr;
  };
  if (auto units = tables.unitsByBarcode.find(text); units != tables.unitsByBarcode.end())
    for (const auto& unitId : units->second) {
      const ItemUnit* unit = tables.unit(unitId);
      if (!unit) continue;
      if (const CatalogRow* row = usable(unit->itemId)) return BarcodeHit{*row, *unit, "barcode"};
    }
  if (auto items = tables.itemsByCode.find(text); items != tables.itemsByCode.end())
    for (const auto& itemId : items->second) {
      const CatalogRow* row = usable(itemId);
      // An item code names no unit, so the hit carries the base unit; an item without one can't be
      // answered this way.
      if (row && row->baseUnit) return BarcodeHit{*row, *row->baseUnit, "code"};
    }
  return std::nullopt;
}

namespace {

// Reads the usedIn index from ingredient to composites. Deleted composites are left out, so they
// don't hold back the removal of an ingredient.
std::vector<std::string> compositesUsing(const CatalogSnapshot& snapshot, const std::string& itemId) {
  std::vector<std::string> names;
  const CatalogTables& tables = *snapshot.tables;
  auto users = tables.usedIn.find(itemId);
  if (users == tables.usedIn.end()) return names;
  for (const auto& userId : users->second)
    if (const Item* user = tables.item(userId); user && !user->deletedAt) names.push_back(user->name);
  return names;
}

}  // namespace

std::optional<std::string> ingredientRefusal(const CatalogSnapshot& snapshot, const std::string& itemId) {
  std::vector<std::string> names = compositesUsing(snapshot, itemId);
  if (names.empty()) return std::nullopt;
  std::string listed;
  // Names at most three composites but reports the full count: five users give "dipakai di 5
  // komposisi (A, B, C, …)".
  for (std::size_t i = 0; i < names.size() && i < 3; ++i) listed += (i ? ", " : "") + names[i];
  if (names.size() > 3) listed += ", …";
  return fmt::format("Tidak bisa dihapus: dipakai di {} komposisi ({})", names.size(), listed);
}

DeleteQuestion deleteItemsQuestion(const CatalogSnapshot& snapshot, const std::vector<std::string>& ids) {
  if (ids.size() == 1) {
    // An id the tables don't know still gets a question, with a general wording in place of the
    // name.
    const Item* item = snapshot.tables->item(ids.front());
    return {fmt::format("Hapus {}?", item ? item->name : std::string("barang ini")),
            "Barang ini akan dihapus dari katalog beserta seluruh satuannya. Riwayat penjualan dan pergerakan stok "
            "yang sudah tercatat tetap tersimpan."};
  }
  DeleteQuestion question{fmt::format("Hapus {} barang?", ids.size()),
                          "Barang yang dipilih akan dihapus dari katalog beserta satuannya. Riwayat penjualan dan "
                          "pergerakan stok yang sudah tercatat tetap tersimpan."};
  // Uses the same test as ingredientRefusal, so the number announced here agrees with the items
  // that function would refuse.
  auto ingredients = std::count_if(ids.begin(), ids.end(),
                                   [&](const std::string& id) { return !compositesUsing(snapshot, id).empty(); });
  if (ingredients > 0)
    question.body += fmt::format(" {} di antaranya dipakai sebagai bahan komposisi dan akan ditolak.", ingredients);
  return question;
}

// Keeps the caller's order, as it only filters. A query that yields no tokens returns every row.
std::vector<CatalogRow> containsCatalogRows(const std::vector<CatalogRow>& rows, std::string_view query) {
  std::vector<std::string> tokens = searchTokens(query);
  if (tokens.empty()) return rows;
  std::vector<CatalogRow> out;
  for (const auto& row : rows)
    if (containsAllTokens(catalogContainsText(row), tokens)) out.push_back(row);
  return out;
}

std::vector<CatalogRow> searchCatalogRows(const std::vector<CatalogRow>& rows, std::string_view query,
                                          std::optional<std::size_t> limit) {
  // Texts are built in row order because a hit comes back as an index, which is then used on rows.
  // The searcher is built anew on each call.
  std::vector<std::vector<std::string>> texts;
  texts.reserve(rows.size());
  for (const auto& row : rows) texts.push_back(catalogSearchTexts(row));
  Searcher searcher(catalogSearchFields(), texts);
  std::vector<CatalogRow> out;
  for (const auto& hit : searcher.search(query, limit)) out.push_back(rows[hit.row]);
  return out;
}

}  // namespace lumbara
