/*
 * Fills a CommandTable with the catalog's commands. Each entry gives a name, the argument names in
 * the order of the handler's parameters, and a handler that forwards the call. Handlers added with
 * pure work from their arguments alone, while those added with onLoop share one CatalogService or
 * the writer it hands out. An argument name ending in "?" goes with a std::optional parameter, and
 * where the called function wants a plain value the handler puts in a default.
 */
#include "catalog/catalog_commands.hpp"

#include "base/quantity.hpp"
#include "catalog/catalog_rules.hpp"
#include "catalog/catalog_service.hpp"
#include "stock/stock_trail.hpp"

namespace lumbara {

namespace {

// Nothing here captures the cache, the store or the service, so these give their answers without
// an open replica. A helper that needs one of them belongs with the onLoop commands instead.
void registerPureHelpers(CommandTable& table) {
  table.pure("stockStatusFor", {"kind", "stock", "reorderPoint"},
             [](std::string kind, double stock, std::int64_t reorderPoint) {
               return stockStatusFor(kind, stock, reorderPoint);
             });
  table.pure("displayKindLabel", {"displayKind", "kind"},
             [](std::string displayKind, std::string kind) { return displayKindLabel(displayKind, kind); });
  // Takes the rows from the caller instead of the cache, so it filters just the list it is given.
  table.pure("containsCatalogRows", {"rows", "query"},
             [](std::vector<CatalogRow> rows, std::string query) { return containsCatalogRows(rows, query); });
  table.pure("searchCatalogRows", {"rows", "query", "limit?"},
             [](std::vector<CatalogRow> rows, std::string query, std::optional<std::int64_t> limit) {
               std::optional<std::size_t> cut;
               // A negative limit means no limit. The check must come before the cast, which would
               // turn -1 into a huge unsigned number; a limit of 0 is passed on as 0.
               if (limit && *limit >= 0) cut = static_cast<std::size_t>(*limit);
               return searchCatalogRows(rows, query, cut);
             });
  table.pure("normalizeSearchText", {"text"}, [](std::string text) { return normalizeSearchText(text); });
  table.pure("varianOfGroups", {"row", "figures"},
             [](CatalogRow row, ById<OptionFigures> figures) { return varianOfGroups(row, figures); });
  // A missing varian counts as an empty list.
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
  // The stock arrives as a plain quantity and is turned into milli units for splitShelfValue. The
  // two parts of the result are put into Json by name, so renaming a key here changes what callers
  // receive.
  table.pure("splitShelfValue", {"cost", "stock"}, [](std::optional<LayerCost> cost, double stock) {
    ShelfValue shelf = splitShelfValue(cost, qtyMilli(stock));
    return Json{{"inventoryValue", shelf.inventoryValue}, {"consignedValue", shelf.consignedValue}};
  });
}

}  // namespace

// Adds the pure helpers, then makes the one service behind all the onLoop handlers. Each of those
// holds a shared pointer to it, so it lives as long as the table keeps any of them.
void registerCatalogCommands(CommandTable& table, CatalogCache& cache, ReplicaStore& store, ApiClient& api,
                             SyncEngine& sync, SessionManager& session, UploadProgressListeners& uploads) {
  registerPureHelpers(table);

  auto catalog = std::make_shared<CatalogService>(cache, store, api, sync, session, uploads);
  // A plain pointer that owns nothing. Handlers using it also capture catalog, which looks unused
  // there but keeps the service alive while the handler exists; leave it in the capture list.
  auto* writer = &catalog->writer();
  table.onLoop("createItem", {"body"}, [catalog, writer](ItemBody body) { return writer->createItem(body); });
  table.onLoop("updateItem", {"id", "body"},
               [catalog, writer](std::string id, ItemBody body) { return writer->updateItem(id, body); });
  // Goes to the service itself, not to the writer as createItem does. Which of the two takes a
  // command cannot be told from its name, so look at the handler before changing either.
  table.onLoop("createKomposisi", {"draft"},
               [catalog](KomposisiDraft draft) { return catalog->createKomposisi(std::move(draft)); });
  // A single deletion goes through the service, while deleteItems below goes straight to the
  // writer. A change to how items are deleted has to look at both paths.
  table.onLoop("deleteItem", {"id"}, [catalog](std::string id) { return catalog->deleteItem(std::move(id)); });
  // Takes the same ids as deleteItems but is a separate call to the service; neither handler calls
  // the other.
  table.onLoop("deleteItemsQuestion", {"ids"},
               [catalog](std::vector<std::string> ids) { return catalog->deleteItemsQuestion(ids); });
  table.onLoop("saveKomposisi", {"itemId", "lines"},
               [catalog, writer](std::string itemId, std::vector<RecipeLineDraft> lines) {
                 return writer->saveKomposisi(itemId, lines);
               });
  // The handler owns its arguments and moves them on, so the list of photos is not copied here.
  table.onLoop("saveItemPhotos", {"itemId", "photos"},
               [catalog](std::string itemId, std::vector<ItemPhotoInput> photos) {
                 return catalog->saveItemPhotos(std::move(itemId), std::move(photos));
               });
  // The photo helpers are pure although they sit among the loop commands: they work from the
  // content type and the sizes, never from the picture itself.
  table.pure("photoProblem", {"contentType", "size"},
             [](std::string contentType, std::int64_t size) { return photoProblem(contentType, size); });
  table.pure("photoShrinkPlan", {"contentType", "width", "height", "size"},
             [](std::string contentType, std::int64_t width, std::int64_t height, std::int64_t size) {
               return photoShrinkPlan(contentType, width, height, size);
             });
  // Either shrunk size may be missing. It is passed on as missing, not as 0, so shrunkPhotoChoice
  // can tell the two apart.
  table.pure("shrunkPhotoChoice", {"contentType", "sourceSize", "webpSize?", "jpegSize?"},
             [](std::string contentType, std::int64_t sourceSize, std::optional<std::int64_t> webpSize,
                std::optional<std::int64_t> jpegSize) {
               return shrunkPhotoChoice(contentType, sourceSize, webpSize, jpegSize);
             });
  table.pure("itemPhotosFailedText", {"message?"},
             [](std::optional<std::string> message) { return itemPhotosFailedText(message); });
  table.onLoop("setItemPilihan", {"itemId", "groupIds"},
               [catalog, writer](std::string itemId, std::vector<std::string> groupIds) {
                 return writer->setItemPilihan(itemId, groupIds);
               });
  // An empty list of names marks a command without arguments.
  table.onLoop("loadInventoryValue", {}, [catalog] { return catalog->inventoryValue(); });
  table.onLoop("loadStockBySupplier", {}, [catalog] { return catalog->stockBySupplier(); });
  table.onLoop("deleteModifierGroup", {"id"},
               [catalog, writer](std::string id) { return writer->deleteModifierGroup(id); });
  table.onLoop("saveModifierGroup", {"draft"},
               [catalog](GroupDraft draft) { return catalog->saveModifierGroup(std::move(draft)); });
  table.onLoop("deleteItems", {"ids"},
               [catalog, writer](std::vector<std::string> ids) { return writer->deleteItems(ids); });
  // One brand for the whole list: every id given is moved to the same brandId.
  table.onLoop("moveItems", {"ids", "brandId"}, [catalog](std::vector<std::string> ids, std::string brandId) {
    return catalog->moveItems(std::move(ids), std::move(brandId));
  });
  table.onLoop("createCategory", {"name"},
               [catalog, writer](std::string name) { return writer->createCategory(name); });
  table.onLoop("renameCategory", {"id", "name"},
               [catalog, writer](std::string id, std::string name) { return writer->renameCategory(id, name); });
  table.onLoop("deleteCategory", {"id"}, [catalog, writer](std::string id) { return writer->deleteCategory(id); });
  table.onLoop("createBrand", {"categoryId", "name"}, [catalog, writer](std::string categoryId, std::string name) {
    return writer->createBrand(categoryId, name);
  });
  // The changes stay Json where updateItem takes a typed body, so this handler checks nothing
  // about their keys and hands them to the writer as they came.
  table.onLoop("updateBrand", {"id", "changes"},
               [catalog, writer](std::string id, Json changes) { return writer->updateBrand(id, changes); });
  table.onLoop("deleteBrand", {"id"}, [catalog, writer](std::string id) { return writer->deleteBrand(id); });

  // From here on the commands ask the service for an answer and none goes through the writer.
  table.onLoop("loadCatalogIndex", {}, [catalog] { return catalog->catalogIndex(); });
  // Takes a whole Item where loadCatalogRow takes an id, so the caller decides the fields the row
  // is built from.
  table.onLoop("buildCatalogItem", {"item"}, [catalog](Item item) { return catalog->buildCatalogItem(item); });
  // Without options the query is a default CatalogQuery.
  table.onLoop("loadCatalog", {"options?"}, [catalog](std::optional<CatalogQuery> options) {
    return catalog->catalog(options.value_or(CatalogQuery()));
  });
  // A missing categoryId is passed on as missing, with no default put in here.
  table.onLoop("kasirGrid", {"query", "includeEmpty", "categoryId?"},
               [catalog](std::string query, bool includeEmpty, std::optional<std::string> categoryId) {
                 return catalog->kasirGrid(query, includeEmpty, categoryId);
               });
  table.onLoop("loadCatalogRow", {"itemId"}, [catalog](std::string itemId) { return catalog->catalogRow(itemId); });
  table.onLoop("loadCategories", {}, [catalog] { return catalog->categories(); });
  table.onLoop("loadBrands", {}, [catalog] { return catalog->brands(); });
  table.onLoop("loadPilihan", {}, [catalog] { return catalog->pilihan(); });
  table.onLoop("lookupBarcode", {"text"}, [catalog](std::string text) { return catalog->lookupBarcode(text); });
  // This name and loadStockMap make the same call, so a change to stockOnDevice reaches both.
  table.onLoop("stockOnDeviceAll", {}, [catalog] { return catalog->stockOnDevice(); });
  table.onLoop("loadStockMap", {}, [catalog] { return catalog->stockOnDevice(); });
  table.onLoop("reservedOnDeviceAll", {}, [catalog] { return catalog->reservedOnDevice(); });
  table.onLoop("makeableOnDevice", {"itemId"},
               [catalog](std::string itemId) { return catalog->makeableOnDevice(itemId); });
  table.onLoop("recipeCost", {"itemId"}, [catalog](std::string itemId) { return catalog->recipeCost(itemId); });
  // A form that sends no barcodes counts as one with an empty list.
  table.onLoop("generateInternalBarcode", {"formBarcodes?"}, [catalog](std::optional<std::vector<std::string>> form) {
    return catalog->generateInternalBarcode(form.value_or(std::vector<std::string>()));
  });
}

}  // namespace lumbara
