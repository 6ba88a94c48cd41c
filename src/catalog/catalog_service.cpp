/*
 * Answers the page's catalog questions from the cached snapshot and hands its writes to the
 * service. Most reads go through fromSnapshot, which passes the cache's error on when there is no
 * current snapshot; the item list and the stock by supplier also open the replica for figures
 * drawn from stock movements and purchases. Session rights are looked up on each call, so the
 * cached rows keep their costs and copies are stripped on the way out. Writes do their checks on
 * the device first where they have any, and a refusal comes back as a task that sends nothing.
 */
#include "catalog/catalog_service.hpp"

#include <algorithm>
#include <functional>
#include <set>

#include "base/clock.hpp"
#include "base/quantity.hpp"
#include "base/text.hpp"
#include "catalog/catalog_rules.hpp"
#include "catalog/stock_on_device.hpp"
#include "contract/policies.hpp"
#include "contract/tables.hpp"
#include "session/permissions.hpp"
#include "stock/stock_costing.hpp"
#include "stock/stock_trail.hpp"

namespace lumbara {

namespace {

// Callers must spell out T, since it cannot be deduced from a lambda through std::function. The
// snapshot is held here while `read` runs, so what it returns must not point into the snapshot.
template <class T>
Result<T> fromSnapshot(CatalogCache& cache, const std::function<T(const CatalogSnapshot&)>& read) {
  ASSIGN_OR_RETURN(auto snapshot, cache.current());
  return read(*snapshot);
}

// Without the right to see costs, rows carry no cost, margin or shelf value (the service already
// sends layers without their cost; a figure made from them would read as a real cost of zero).
CatalogRow withoutCost(CatalogRow row) {
  // These five can be empty, which keeps an unknown cost apart from a cost of 0. The two shelf
  // values are plain amounts, so 0 is the only blank they have.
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

// Turns thousandths into quantities, so 1500 becomes 1.5. An item without an entry stays absent
// and does not become 0.
ById<double> quantities(const MilliByItem& map) {
  ById<double> out;
  for (const auto& [item, milli] : map) out[item] = milliToQty(milli);
  return out;
}

// Lets a method that is not itself a coroutine answer with a failed task. The message is taken by
// value so that it lives in the coroutine's frame.
template <class T>
Task<Result<T>> refused(ErrorCategory category, std::string message) {
  co_return fail(category, std::move(message));
}

}  // namespace

Result<std::vector<CatalogRow>> shownCatalog(CatalogCache& cache, ReplicaStore& store, const SessionManager& session,
                                             const CatalogQuery& query) {
  return fromSnapshot<std::vector<CatalogRow>>(cache, [&](const CatalogSnapshot& s) {
    // Read once, so that the sales facts and the list are worked out for the same day even around
    // midnight.
    std::string today = todayISO();
    std::optional<SalesFacts> sales;
    // The replica is opened only for queries that need sales facts. If that read fails, `sales`
    // stays empty and loadCatalog gets a null pointer, so the list is still built.
    if (needsSalesFacts(query))
      if (auto read = readOpenReplica(store, [&](ReplicaTx& tx) {
            SalesFacts facts = salesFactsOf(tx, *s.tables, today);
            // Loads two whole tables, hence only when the query asks for suppliers.
            if (wantsSuppliers(query))
              facts.suppliersOnShelf = itemSuppliersOnShelf(tx.all(tables::STOCK_MOVEMENTS), tx.all(tables::PURCHASES));
            return facts;
          }))
        sales = std::move(*read);
    // Costs come off last, after loadCatalog has worked on the full rows.
    return shownTo(session, loadCatalog(s, query, sales ? &*sales : nullptr, today));
  });
}

// Keeps references only, so all six objects must outlive the service.
CatalogService::CatalogService(CatalogCache& cache, ReplicaStore& store, ApiClient& api, SyncEngine& sync,
                               SessionManager& session, UploadProgressListeners& uploads)
    : cache_(cache), store_(store), api_(api), sync_(sync), session_(session), uploads_(uploads), writer_(api, sync) {}

Task<Result<CreatedId>> CatalogService::createKomposisi(KomposisiDraft draft) {
  // Must come before the body is built: the body dereferences brandId and the parsed price without
  // testing them, and relies on a draft lacking either being refused here.
  if (auto problem = komposisiDraftProblem(draft)) return refused<CreatedId>(ErrorCategory::Invalid, *problem);
  // The item starts with no code, no reorder point and a single unit of pack size 1, which has no
  // id or barcode yet.
  ItemBody body{
      draft.kind,
      *draft.brandId,
      trimmedText(draft.name),
      std::nullopt,
      std::nullopt,
      {UnitInput{std::nullopt, trimmedText(draft.unitName), 1, *wholeRupiahOf(draft.sellPrice), std::nullopt}}};
  return writer_.createItem(body);
}

Task<Result<void>> CatalogService::deleteItem(std::string id) {
  // The ingredient check needs a snapshot. Without one it is skipped and the request goes to the
  // service all the same.
  if (auto snapshot = cache_.current())
    if (auto refusal = ingredientRefusal(**snapshot, id)) return refused<void>(ErrorCategory::Conflict, *refusal);
  return writer_.deleteItem(id);
}

// `known` and `bodies` run in parallel: entry i of one belongs to entry i of the other. Ids the
// device does not hold are dropped, so three ids with one unknown send two of each. Every body
// carries the item's present brand; the target brand travels separately.
Task<Result<std::int64_t>> CatalogService::moveItems(std::vector<std::string> ids, std::string brandId) {
  std::vector<std::string> known;
  std::vector<ItemBody> bodies;
  if (auto snapshot = cache_.current())
    for (const auto& id : ids)
      if (const Item* item = (*snapshot)->tables->item(id)) {
        known.push_back(id);
        bodies.push_back(ItemBody{item->kind, item->brandId, item->name, item->code, item->reorderPoint, {}});
      }
  return writer_.moveItems(known, brandId, bodies);
}

Task<Result<std::string>> CatalogService::saveModifierGroup(GroupDraft draft) {
  // The tables are copied because the local snapshot is gone once this method returns, while the
  // task may still be running. Without a snapshot, empty tables are passed.
  CatalogTables tables;
  if (auto snapshot = cache_.current()) tables = *(*snapshot)->tables;
  return ::lumbara::saveModifierGroup(api_, sync_, std::move(tables), std::move(draft));
}

Task<Result<void>> CatalogService::saveItemPhotos(std::string itemId, std::vector<ItemPhotoInput> photos) {
  return ::lumbara::saveItemPhotos(api_, sync_, std::move(itemId), std::move(photos), &uploads_);
}

Result<std::string> CatalogService::generateInternalBarcode(const std::vector<std::string>& formBarcodes) {
  ASSIGN_OR_RETURN(auto snapshot, cache_.current());
  // Returning true means the code is taken. The scan goes over all units because unitsByBarcode
  // leaves deleted ones out; the form's barcodes are checked too, as they may not be stored yet.
  return ::lumbara::generateInternalBarcode([&](const std::string& code) {
    for (const auto& [id, unit] : snapshot->tables->units)  // deleted units and items included
      if (unit.barcode == code) return true;
    return std::find(formBarcodes.begin(), formBarcodes.end(), code) != formBarcodes.end();
  });
}

Result<std::vector<CatalogRow>> CatalogService::catalog(const CatalogQuery& query) const {
  return shownCatalog(cache_, store_, session_, query);
}

// An unknown id gives an empty optional, while a missing snapshot gives an error. withoutCost
// works on a copy of the cached row.
Result<std::optional<CatalogRow>> CatalogService::catalogRow(const std::string& itemId) const {
  return fromSnapshot<std::optional<CatalogRow>>(cache_, [&](const CatalogSnapshot& s) -> std::optional<CatalogRow> {
    const CatalogRow* row = s.row(itemId);
    if (!row) return std::nullopt;
    return canSeeCost(session_.state()) ? *row : withoutCost(*row);
  });
}

Result<DeleteQuestion> CatalogService::deleteItemsQuestion(const std::vector<std::string>& ids) const {
  return fromSnapshot<DeleteQuestion>(cache_,
                                      [&](const CatalogSnapshot& s) { return ::lumbara::deleteItemsQuestion(s, ids); });
}

Result<Json> CatalogService::inventoryValue() const {
  return fromSnapshot<Json>(cache_, [&](const CatalogSnapshot& s) {
    // Asked before adding up, so that hidden costs give null and not a total of 0. Deleted rows
    // are left out: live items worth 1000 and 500 and a deleted one worth 200 give 1500.
    if (!canSeeCost(session_.state())) return Json();
    Rupiah own = 0, consigned = 0;
    for (const auto& row : s.rows)
      if (!row->deleted) {
        own += row->inventoryValue;
        consigned += row->consignedValue;
      }
    return Json{{"inventoryValue", own}, {"consignedValue", consigned}};
  });
}

Result<Json> CatalogService::stockBySupplier() const {
  return readOpenReplica(store_, [&](ReplicaTx& tx) -> Result<Json> {
    ASSIGN_OR_RETURN(auto snapshot, cache_.current());
    // Only the value rows are given this set of live items; itemSuppliers below is built without
    // it.
    std::set<std::string> live;
    for (const auto& [id, item] : snapshot->tables->items)
      if (!item.deletedAt) live.insert(id);
    std::vector<Json> rows = tx.all(tables::STOCK_MOVEMENTS), purchases = tx.all(tables::PURCHASES);
    Json suppliers = Json::object();
    for (const auto& [item, set] : itemSuppliersOnShelf(rows, purchases)) {
      Json list = Json::array();
      // An empty supplier id goes out as JSON null.
      for (const auto& supplier : set) list.push_back(supplier.empty() ? Json() : Json(supplier));
      suppliers[item] = std::move(list);
    }
    return Json{{"rows", toJson(stockValueBySupplier(rows, purchases, live))}, {"itemSuppliers", suppliers}};
  });
}

Result<CatalogIndex> CatalogService::catalogIndex() const {
  return fromSnapshot<CatalogIndex>(
      cache_, [](const CatalogSnapshot& s) { return catalogIndexOf(*s.tables, s.figures, s.pilihan); });
}

// Builds the row from the item as passed, not from the stored one with the same id; only the
// joined data comes from the snapshot.
Result<CatalogRow> CatalogService::buildCatalogItem(const Item& item) const {
  return fromSnapshot<CatalogRow>(cache_, [&](const CatalogSnapshot& s) {
    return ::lumbara::buildCatalogItem(*s.tables, s.figures, s.pilihan, item);
  });
}

Result<KasirGrid> CatalogService::kasirGrid(const std::string& query, bool includeEmpty,
                                            const std::optional<std::string>& categoryId) const {
  bool mayCreate = can(session_.state(), PolicyGateSpec{std::nullopt, std::string(policy::ITEM_LIST_CREATE)});
  return fromSnapshot<KasirGrid>(cache_, [&](const CatalogSnapshot& s) {
    // The free function takes the category before includeEmpty, the reverse of this method's
    // order.
    return ::lumbara::kasirGrid(s, query, categoryId, includeEmpty, mayCreate);
  });
}

Result<std::vector<Category>> CatalogService::categories() const {
  return fromSnapshot<std::vector<Category>>(cache_, [](const CatalogSnapshot& s) { return loadCategories(s); });
}

Result<std::vector<BrandRow>> CatalogService::brands() const {
  return fromSnapshot<std::vector<BrandRow>>(cache_, [](const CatalogSnapshot& s) { return loadBrands(s); });
}

Result<Pilihan> CatalogService::pilihan() const {
  return fromSnapshot<Pilihan>(cache_, [](const CatalogSnapshot& s) { return s.pilihan; });
}

Result<std::optional<BarcodeHit>> CatalogService::lookupBarcode(const std::string& text) const {
  return fromSnapshot<std::optional<BarcodeHit>>(
      cache_, [&](const CatalogSnapshot& s) { return ::lumbara::lookupBarcode(s, text); });
}

Result<ById<double>> CatalogService::stockOnDevice() const {
  return fromSnapshot<ById<double>>(cache_, [](const CatalogSnapshot& s) { return quantities(s.figures.stock); });
}

Result<ById<double>> CatalogService::reservedOnDevice() const {
  return fromSnapshot<ById<double>>(cache_, [](const CatalogSnapshot& s) { return quantities(s.figures.reserved); });
}

Result<std::optional<std::int64_t>> CatalogService::makeableOnDevice(const std::string& itemId) const {
  return fromSnapshot<std::optional<std::int64_t>>(cache_, [&](const CatalogSnapshot& s) {
    const auto& recipes = s.tables->recipes;
    auto recipe = recipes.find(itemId);
    // No live recipe lines means an empty answer, not 0. The type is written out because both
    // returns of this lambda must have the same type.
    if (recipe == recipes.end()) return std::optional<std::int64_t>();
    return linesMakeable(*s.tables, recipe->second,
                         [&](const std::string& ingredient) { return s.figures.stockMilli(ingredient); });
  });
}

Result<Rupiah> CatalogService::recipeCost(const std::string& itemId) const {
  return fromSnapshot<Rupiah>(cache_, [&](const CatalogSnapshot& s) -> Rupiah {
    const auto& recipes = s.tables->recipes;
    auto recipe = recipes.find(itemId);
    if (recipe == recipes.end()) return 0;
    // An ingredient without a known cost is reported as empty, so linesCost can tell it from one
    // that costs 0. An item without a recipe costs 0.
    return linesCost(*s.tables, recipe->second, [&](const std::string& ingredient) -> std::optional<Rupiah> {
      if (auto cost = s.figures.costOf(ingredient)) return cost->cost;
      return std::nullopt;
    });
  });
}

}  // namespace lumbara
