#include "catalog/catalog_commands.hpp"
#include "contract/policies.hpp"

#include "catalog/kasir_grid.hpp"

#include "base/clock.hpp"
#include "base/number_format.hpp"
#include "base/quantity.hpp"
#include "base/text.hpp"
#include "catalog/catalog_pilihan.hpp"
#include "catalog/catalog_reads.hpp"
#include "catalog/catalog_rules.hpp"
#include "catalog/catalog_writes.hpp"
#include "catalog/item_photos.hpp"
#include "contract/tables.hpp"
#include "session/permissions.hpp"
#include "stock/stock_costing.hpp"
#include "stock/stock_trail.hpp"
#include "stock/stock_writes.hpp"

namespace lumbara {

namespace {

template <class T>
Result<T> fromSnapshot(CatalogCache& cache, const std::function<T(const CatalogSnapshot&)>& read) {
  ASSIGN_OR_RETURN(auto snapshot, cache.current());
  return read(*snapshot);
}

// Without the right to see costs, rows carry no cost, margin or shelf value (the service already
// sends layers without their cost; a figure made from them would read as a real cost of zero).
CatalogRow withoutCost(CatalogRow row) {
  row.costPrice.reset();
  row.recipeCost.reset();
  row.effectiveCost.reset();
  row.marginAmount.reset();
  row.marginPercent.reset();
  row.inventoryValue = 0;
  row.consignedValue = 0;
  return row;
}

std::vector<CatalogRow> shownTo(const SessionManager& session, std::vector<CatalogRow> rows) {
  if (canSeeCost(session.state())) return rows;
  for (auto& row : rows) row = withoutCost(std::move(row));
  return rows;
}

}  // namespace

Result<std::vector<CatalogRow>> shownCatalog(CatalogCache& cache, ReplicaStore& store, const SessionManager& session,
                                             const CatalogQuery& query) {
  return fromSnapshot<std::vector<CatalogRow>>(cache, [&](const CatalogSnapshot& s) {
    std::string today = todayISO();
    std::optional<SalesFacts> sales;
    if (needsSalesFacts(query))
      if (auto read = readOpenReplica(store, [&](ReplicaTx& tx) {
            SalesFacts facts = salesFactsOf(tx, *s.tables, today);
            if (wantsSuppliers(query))
              facts.suppliersOnShelf = itemSuppliersOnShelf(tx.all(tables::STOCK_MOVEMENTS), tx.all(tables::PURCHASES));
            return facts;
          }))
        sales = std::move(*read);
    return shownTo(session, loadCatalog(s, query, sales ? &*sales : nullptr, today));
  });
}

namespace {

void registerPureHelpers(CommandTable& table) {
  table.pure("stockStatusFor", {"kind", "stock", "reorderPoint"},
             [](std::string kind, double stock, std::int64_t reorderPoint) {
               return stockStatusFor(kind, stock, reorderPoint);
             });
  table.pure("displayKindLabel", {"displayKind", "kind"},
             [](std::string displayKind, std::string kind) { return displayKindLabel(displayKind, kind); });
  table.pure("containsCatalogRows", {"rows", "query"},
             [](std::vector<CatalogRow> rows, std::string query) { return containsCatalogRows(rows, query); });
  table.pure("searchCatalogRows", {"rows", "query", "limit?"},
             [](std::vector<CatalogRow> rows, std::string query, std::optional<std::int64_t> limit) {
               std::optional<std::size_t> cut;
               if (limit && *limit >= 0) cut = static_cast<std::size_t>(*limit);
               return searchCatalogRows(rows, query, cut);
             });
  table.pure("normalizeSearchText", {"text"}, [](std::string text) { return normalizeSearchText(text); });
  table.pure("varianOfGroups", {"row", "figures"},
             [](CatalogRow row, ById<OptionFigures> figures) { return varianOfGroups(row, figures); });
  table.pure("gridShelfOf", {"row", "varian?"}, [](CatalogRow row, std::optional<std::vector<VarianRow>> varian) {
    return gridShelfOf(row, varian.value_or(std::vector<VarianRow>()));
  });
  table.pure("validateUnits", {"units", "sellable"},
             [](std::vector<UnitDraft> units, bool sellable) { return validateUnits(units, sellable); });
  table.pure("pickRuleLabel", {"minPick", "maxPick"},
             [](std::int64_t minPick, std::int64_t maxPick) { return pickRuleLabel(minPick, maxPick); });
  table.pure("pickRuleSentence", {"minPick", "maxPick"},
             [](std::int64_t minPick, std::int64_t maxPick) { return pickRuleSentence(minPick, maxPick); });
  table.pure("unitMarginLine", {"baseCost", "packSize", "price", "unitName"},
             [](Rupiah baseCost, std::int64_t packSize, Rupiah price, std::string unitName) {
               return unitMarginLine(baseCost, packSize, price, unitName);
             });
  table.pure("priceForMargin", {"baseCost", "packSize", "percent"},
             [](Rupiah baseCost, std::int64_t packSize, double percent) {
               return priceForMargin(baseCost, packSize, percent);
             });
  table.pure("checkRecipeLines", {"lines"}, [](std::vector<RecipeLineDraft> lines) { return checkRecipeLines(lines); });
  table.pure("checkOptionLines", {"lines"}, [](std::vector<RecipeLineDraft> lines) { return checkOptionLines(lines); });
  table.pure("komposisiDraftProblem", {"draft"}, [](KomposisiDraft draft) { return komposisiDraftProblem(draft); });
  table.pure("groupDraftProblem", {"draft"}, [](GroupDraft draft) { return groupDraftProblem(draft); });
  table.pure("splitShelfValue", {"cost", "stock"}, [](std::optional<LayerCost> cost, double stock) {
    ShelfValue shelf = splitShelfValue(cost, qtyMilli(stock));
    return Json{{"inventoryValue", shelf.inventoryValue}, {"consignedValue", shelf.consignedValue}};
  });
}

}  // namespace

void registerCatalogCommands(CommandTable& table, CatalogCache& cache, ReplicaStore& store, ApiClient& api,
                             SyncEngine& sync, SessionManager& session, UploadProgressListeners& uploads) {
  registerPureHelpers(table);

  auto writer = std::make_shared<CatalogWriter>(api, sync);
  table.onLoop("createItem", {"body"}, [writer](ItemBody body) { return writer->createItem(body); });
  table.onLoop("updateItem", {"id", "body"},
               [writer](std::string id, ItemBody body) { return writer->updateItem(id, body); });
  table.onLoop("createKomposisi", {"draft"}, [writer](KomposisiDraft draft) -> Task<Result<CreatedId>> {
    if (auto problem = komposisiDraftProblem(draft))
      return [](std::string message) -> Task<Result<CreatedId>> {
        co_return fail(ErrorCategory::Invalid, std::move(message));
      }(*problem);
    ItemBody body{
        draft.kind,
        *draft.brandId,
        trimmedText(draft.name),
        std::nullopt,
        std::nullopt,
        {UnitInput{std::nullopt, trimmedText(draft.unitName), 1, *wholeRupiahOf(draft.sellPrice), std::nullopt}}};
    return writer->createItem(body);
  });
  table.onLoop("deleteItem", {"id"}, [writer, &cache](std::string id) -> Task<Result<void>> {
    // An ingredient stays: the composites that use it would lose their stock.
    if (auto snapshot = cache.current())
      if (auto refusal = ingredientRefusal(**snapshot, id))
        return [](std::string message) -> Task<Result<void>> {
          co_return fail(ErrorCategory::Conflict, std::move(message));
        }(*refusal);
    return writer->deleteItem(id);
  });
  table.onLoop("deleteItemsQuestion", {"ids"}, [&cache](std::vector<std::string> ids) {
    return fromSnapshot<DeleteQuestion>(cache, [&](const CatalogSnapshot& s) { return deleteItemsQuestion(s, ids); });
  });
  table.onLoop("saveKomposisi", {"itemId", "lines"}, [writer](std::string itemId, std::vector<RecipeLineDraft> lines) {
    return writer->saveKomposisi(itemId, lines);
  });
  table.onLoop("saveItemPhotos", {"itemId", "photos"},
               [&api, &sync, &uploads](std::string itemId, std::vector<ItemPhotoInput> photos) {
                 return saveItemPhotos(api, sync, itemId, photos, &uploads);
               });
  table.pure("photoProblem", {"contentType", "size"},
             [](std::string contentType, std::int64_t size) { return photoProblem(contentType, size); });
  table.pure("photoShrinkPlan", {"contentType", "width", "height", "size"},
             [](std::string contentType, std::int64_t width, std::int64_t height, std::int64_t size) {
               return photoShrinkPlan(contentType, width, height, size);
             });
  table.pure("shrunkPhotoChoice", {"contentType", "sourceSize", "webpSize?", "jpegSize?"},
             [](std::string contentType, std::int64_t sourceSize, std::optional<std::int64_t> webpSize,
                std::optional<std::int64_t> jpegSize) {
               return shrunkPhotoChoice(contentType, sourceSize, webpSize, jpegSize);
             });
  table.pure("itemPhotosFailedText", {"message?"},
             [](std::optional<std::string> message) { return itemPhotosFailedText(message); });
  table.onLoop("setItemPilihan", {"itemId", "groupIds"},
               [writer](std::string itemId, std::vector<std::string> groupIds) {
                 return writer->setItemPilihan(itemId, groupIds);
               });
  // "Nilai Inventori": own goods at their layers' cost over live items, consigned goods beside it.
  table.onLoop("loadInventoryValue", {}, [&cache, &session] {
    return fromSnapshot<Json>(cache, [&](const CatalogSnapshot& s) {
      if (!canSeeCost(session.state())) return Json();
      Rupiah own = 0, consigned = 0;
      for (const auto& row : s.rows)
        if (!row->deleted) {
          own += row->inventoryValue;
          consigned += row->consignedValue;
        }
      return Json{{"inventoryValue", own}, {"consignedValue", consigned}};
    });
  });
  table.onLoop("loadStockBySupplier", {}, [&store, &cache] {
    return readOpenReplica(store, [&](ReplicaTx& tx) -> Result<Json> {
      ASSIGN_OR_RETURN(auto snapshot, cache.current());
      std::set<std::string> live;
      for (const auto& [id, item] : snapshot->tables->items)
        if (!item.deletedAt) live.insert(id);
      std::vector<Json> rows = tx.all(tables::STOCK_MOVEMENTS), purchases = tx.all(tables::PURCHASES);
      Json suppliers = Json::object();
      for (const auto& [item, set] : itemSuppliersOnShelf(rows, purchases)) {
        Json list = Json::array();
        for (const auto& supplier : set) list.push_back(supplier.empty() ? Json() : Json(supplier));
        suppliers[item] = std::move(list);
      }
      return Json{{"rows", toJson(stockValueBySupplier(rows, purchases, live))}, {"itemSuppliers", suppliers}};
    });
  });
  table.onLoop("deleteModifierGroup", {"id"}, [writer](std::string id) { return writer->deleteModifierGroup(id); });
  table.onLoop("saveModifierGroup", {"draft"}, [&api, &sync, &cache](GroupDraft draft) -> Task<Result<std::string>> {
    CatalogTables tables;
    if (auto snapshot = cache.current()) tables = *(*snapshot)->tables;
    return saveModifierGroup(api, sync, std::move(tables), std::move(draft));
  });
  table.onLoop("deleteItems", {"ids"}, [writer](std::vector<std::string> ids) { return writer->deleteItems(ids); });
  table.onLoop("moveItems", {"ids", "brandId"}, [writer, &cache](std::vector<std::string> ids, std::string brandId) {
    // Each item is sent with its own fields as the device holds them.
    std::vector<std::string> known;
    std::vector<ItemBody> bodies;
    if (auto snapshot = cache.current())
      for (const auto& id : ids)
        if (const Item* item = (*snapshot)->tables->item(id)) {
          known.push_back(id);
          bodies.push_back(ItemBody{item->kind, item->brandId, item->name, item->code, item->reorderPoint, {}});
        }
    return writer->moveItems(known, brandId, bodies);
  });
  table.onLoop("createCategory", {"name"}, [writer](std::string name) { return writer->createCategory(name); });
  table.onLoop("renameCategory", {"id", "name"},
               [writer](std::string id, std::string name) { return writer->renameCategory(id, name); });
  table.onLoop("deleteCategory", {"id"}, [writer](std::string id) { return writer->deleteCategory(id); });
  table.onLoop("createBrand", {"categoryId", "name"},
               [writer](std::string categoryId, std::string name) { return writer->createBrand(categoryId, name); });
  table.onLoop("updateBrand", {"id", "changes"},
               [writer](std::string id, Json changes) { return writer->updateBrand(id, changes); });
  table.onLoop("deleteBrand", {"id"}, [writer](std::string id) { return writer->deleteBrand(id); });

  table.onLoop("loadCatalogIndex", {}, [&cache] {
    return fromSnapshot<CatalogIndex>(
        cache, [](const CatalogSnapshot& s) { return catalogIndexOf(*s.tables, s.figures, s.pilihan); });
  });
  table.onLoop("buildCatalogItem", {"item"}, [&cache](Item item) {
    return fromSnapshot<CatalogRow>(
        cache, [&](const CatalogSnapshot& s) { return buildCatalogItem(*s.tables, s.figures, s.pilihan, item); });
  });
  table.onLoop("loadCatalog", {"options?"}, [&cache, &session, &store](std::optional<CatalogQuery> options) {
    return shownCatalog(cache, store, session, options.value_or(CatalogQuery()));
  });
  table.onLoop(
      "kasirGrid", {"query", "includeEmpty", "categoryId?"},
      [&cache, &session](std::string query, bool includeEmpty, std::optional<std::string> categoryId) {
        bool mayCreate = can(session.state(), PolicyGateSpec{std::nullopt, std::string(policy::ITEM_LIST_CREATE)});
        return fromSnapshot<KasirGrid>(
            cache, [&](const CatalogSnapshot& s) { return kasirGrid(s, query, categoryId, includeEmpty, mayCreate); });
      });
  table.onLoop("loadCatalogRow", {"itemId"}, [&cache, &session](std::string itemId) {
    return fromSnapshot<std::optional<CatalogRow>>(cache, [&](const CatalogSnapshot& s) -> std::optional<CatalogRow> {
      const CatalogRow* row = s.row(itemId);
      if (!row) return std::nullopt;
      return canSeeCost(session.state()) ? *row : withoutCost(*row);
    });
  });
  table.onLoop("loadCategories", {}, [&cache] {
    return fromSnapshot<std::vector<Category>>(cache, [](const CatalogSnapshot& s) { return loadCategories(s); });
  });
  table.onLoop("loadBrands", {}, [&cache] {
    return fromSnapshot<std::vector<BrandRow>>(cache, [](const CatalogSnapshot& s) { return loadBrands(s); });
  });
  table.onLoop("loadPilihan", {},
               [&cache] { return fromSnapshot<Pilihan>(cache, [](const CatalogSnapshot& s) { return s.pilihan; }); });
  table.onLoop("lookupBarcode", {"text"}, [&cache](std::string text) {
    return fromSnapshot<std::optional<BarcodeHit>>(cache,
                                                   [&](const CatalogSnapshot& s) { return lookupBarcode(s, text); });
  });
  auto milliMap = [](const MilliByItem& map) {
    ById<double> out;
    for (const auto& [item, milli] : map) out[item] = milliToQty(milli);
    return out;
  };
  table.onLoop("stockOnDeviceAll", {}, [&cache, milliMap] {
    return fromSnapshot<ById<double>>(cache, [&](const CatalogSnapshot& s) { return milliMap(s.figures.stock); });
  });
  table.onLoop("loadStockMap", {}, [&cache, milliMap] {
    return fromSnapshot<ById<double>>(cache, [&](const CatalogSnapshot& s) { return milliMap(s.figures.stock); });
  });
  table.onLoop("reservedOnDeviceAll", {}, [&cache, milliMap] {
    return fromSnapshot<ById<double>>(cache, [&](const CatalogSnapshot& s) { return milliMap(s.figures.reserved); });
  });
  table.onLoop("makeableOnDevice", {"itemId"}, [&cache](std::string itemId) {
    return fromSnapshot<std::optional<std::int64_t>>(cache, [&](const CatalogSnapshot& s) {
      const auto& recipes = s.tables->recipes;
      auto recipe = recipes.find(itemId);
      if (recipe == recipes.end()) return std::optional<std::int64_t>();
      return linesMakeable(*s.tables, recipe->second,
                           [&](const std::string& ingredient) { return s.figures.stockMilli(ingredient); });
    });
  });
  table.onLoop("recipeCost", {"itemId"}, [&cache](std::string itemId) {
    return fromSnapshot<Rupiah>(cache, [&](const CatalogSnapshot& s) -> Rupiah {
      const auto& recipes = s.tables->recipes;
      auto recipe = recipes.find(itemId);
      if (recipe == recipes.end()) return 0;
      return linesCost(*s.tables, recipe->second, [&](const std::string& ingredient) -> std::optional<Rupiah> {
        if (auto cost = s.figures.costOf(ingredient)) return cost->cost;
        return std::nullopt;
      });
    });
  });
  table.onLoop("generateInternalBarcode", {"formBarcodes?"}, [&cache](std::optional<std::vector<std::string>> form) {
    return [&]() -> Result<std::string> {
      ASSIGN_OR_RETURN(auto snapshot, cache.current());
      std::vector<std::string> onForm = form.value_or(std::vector<std::string>());
      return generateInternalBarcode([&](const std::string& code) {
        for (const auto& [id, unit] : snapshot->tables->units)  // deleted units and items included
          if (unit.barcode == code) return true;
        return std::find(onForm.begin(), onForm.end(), code) != onForm.end();
      });
    }();
  });
}

}  // namespace lumbara
