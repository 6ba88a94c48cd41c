/*
 * Keeps one catalog snapshot and brings it up to date when current() is called. Notices from the
 * store and the replica only set fresh_ or add table names to changed_; the work waits for
 * refresh. That first reads the changes into the Tracker inside one replica read, collecting the
 * ids of touched items, then works out figures and rows from the Tracker. A rowid mark per
 * followed table separates rows already counted from new ones, and the temp log tells which
 * counted rows have changed since.
 */
#include "catalog/catalog_cache.hpp"

#include <algorithm>
#include <cmath>

#include "base/quantity.hpp"
#include "contract/tables.hpp"
#include "sync/outbox.hpp"

namespace lumbara {

namespace {

// A change to one of these tables makes refresh read all the catalog tables again and rebuild
// every row and the searcher.
const std::set<std::string, std::less<>>& catalogTableNames() {
  static const std::set<std::string, std::less<>> names = {std::string(tables::CATEGORIES),
                                                           std::string(tables::BRANDS),
                                                           std::string(tables::ITEMS),
                                                           std::string(tables::ITEM_UNITS),
                                                           std::string(tables::RECIPE_LINES),
                                                           std::string(tables::MODIFIER_GROUPS),
                                                           std::string(tables::MODIFIER_OPTIONS),
                                                           std::string(tables::ITEM_MODIFIER_GROUPS)};
  return names;
}

// Rows of the two followed tables changed or removed in place since the last look.
constexpr const char* LOG_SETUP[] = {
    "CREATE TEMP TABLE IF NOT EXISTS catalog_log (tbl TEXT NOT NULL, rid INTEGER NOT NULL, old_doc TEXT, "
    "gone INTEGER NOT NULL)",
    "CREATE TEMP TRIGGER IF NOT EXISTS catalog_log_movement_update AFTER UPDATE ON main.\"stockMovements\" "
    "BEGIN INSERT INTO catalog_log VALUES ('stockMovements', OLD.rowid, OLD.doc, 0); END",
    "CREATE TEMP TRIGGER IF NOT EXISTS catalog_log_movement_delete AFTER DELETE ON main.\"stockMovements\" "
    "BEGIN INSERT INTO catalog_log SELECT 'stockMovements', OLD.rowid, NULL, 1 "
    "WHERE NOT EXISTS (SELECT 1 FROM catalog_log WHERE gone = 1 AND tbl = 'stockMovements'); END",
    "CREATE TEMP TRIGGER IF NOT EXISTS catalog_log_sale_update AFTER UPDATE ON main.\"sales\" "
    "BEGIN INSERT INTO catalog_log VALUES ('sales', OLD.rowid, NULL, 0); END",
    "CREATE TEMP TRIGGER IF NOT EXISTS catalog_log_sale_delete AFTER DELETE ON main.\"sales\" "
    "BEGIN INSERT INTO catalog_log SELECT 'sales', OLD.rowid, NULL, 1 "
    "WHERE NOT EXISTS (SELECT 1 FROM catalog_log WHERE gone = 1 AND tbl = 'sales'); END",
};

// Text that does not parse gives nullopt instead of an error, so the callers pass over that
// document and go on.
std::optional<Json> parsedDoc(std::string_view text) {
  auto parsed = parseJson(text);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

// Without its zeros, a map lists only items with a real effect, so items whose changes cancel out
// are not marked as touched for nothing.
template <class Map>
void dropZeros(Map& map) {
  std::erase_if(map, [](const auto& entry) { return entry.second == 0; });
}

}  // namespace

// Null for an unknown id. Hold the snapshot while using the pointer: refresh may replace rows in
// place once nobody else holds it.
const CatalogRow* CatalogSnapshot::row(std::string_view itemId) const {
  auto found = rowOfItem.find(std::string(itemId));
  return found == rowOfItem.end() ? nullptr : rows[found->second].get();
}

// Searcher takes each row's texts in field order, so this order must match catalogSearchTexts.
std::vector<SearchField> catalogSearchFields() {
  return {{"name", 1, false},
          {"brandName", 0.85, false},
          {"categoryName", 0.7, false},
          {"code", 1, true},
          {"barcodes", 1, true}};
}

std::vector<std::string> catalogSearchTexts(const CatalogRow& row) {
  std::string barcodes;
  // The space between barcodes keeps each one a word of its own, which the exact field needs to
  // match it.
  for (const auto& unit : row.units)
    if (unit.barcode && !unit.barcode->empty()) barcodes += (barcodes.empty() ? "" : " ") + *unit.barcode;
  return {row.name, row.brandName.value_or(""), row.categoryName.value_or(""), row.code.value_or(""), barcodes};
}

std::string catalogContainsText(const CatalogRow& row) {
  std::string text;
  // The space stops the end of one field and the start of the next from forming a word together;
  // normalizing trims the last one.
  for (const auto& part : catalogSearchTexts(row)) text += part + " ";
  return normalizeSearchText(text);
}

// What refresh carries from one run to the next. It is made anew for a full rebuild, so its marks
// start at 0 and every row counts as new.
struct CatalogCache::Tracker {
  std::shared_ptr<const CatalogTables> tables;
  MovementLedger ledger;
  // The highest rowid read so far from each table. Rows above the mark have not been counted yet.
  std::int64_t movementMark = 0, saleMark = 0;
  std::unordered_map<std::string, Json> openSales;
  std::set<std::string> consignedLineIds;
  // The last results, without zeros, kept so that the next refresh also touches items that have
  // since dropped out.
  MilliByItem outboxEffect, reserved;
};

// Reads nothing yet. A store notice only sets fresh_, so the next current() builds everything
// again.
CatalogCache::CatalogCache(ReplicaStore& store) : store_(store) {
  storeChanges_ = store_.subscribe([this] { fresh_ = true; });
}

// Defined here because unique_ptr needs the full Tracker type to destroy it, and the header only
// declares it.
CatalogCache::~CatalogCache() = default;

// Leaves replica_ and its subscription to current(). Snapshots already handed out live on with
// their holders.
void CatalogCache::reset() {
  fresh_ = true;
  tracker_.reset();
  snapshot_.reset();
  changed_.clear();
}

// The returned snapshot does not change while the caller holds it, since refresh then works on a
// copy.
Result<std::shared_ptr<const CatalogSnapshot>> CatalogCache::current() {
  CHECK_SEQUENCE(sequence_);
  ReplicaHandle replica = store_.getOpenReplica();
  if (!replica) {
    reset();
    replica_.reset();
    return fail(ErrorCategory::Unavailable, std::string(NO_OPEN_REPLICA));
  }
  // Rowid marks and log entries belong to one replica, so another one means starting over. The
  // weak pointer does not keep a closed replica alive.
  if (replica_.lock() != replica) {
    reset();
    replica_ = replica;
    replicaChanges_ =
        replica->subscribe([this](const TableSet& tables) { changed_.insert(tables.begin(), tables.end()); });
  }
  if (fresh_ || !changed_.empty() || !snapshot_) RETURN_IF_ERROR(refresh(*replica));
  return snapshot_;
}

// Runs in two stages: the read brings the Tracker up to date and fills touched, then the figures
// and rows are worked out from it. The second stage depends on touched naming every item whose
// stock, cost or reservation may differ.
Result<void> CatalogCache::refresh(Replica& replica) {
  const bool fresh = fresh_ || !tracker_ || !snapshot_;
  // Taking the names out leaves changed_ empty for notices that belong to the next refresh.
  std::set<std::string> changed = std::exchange(changed_, {});
  auto touches = [&](std::string_view table) { return fresh || changed.contains(std::string(table)); };
  bool catalogChanged = fresh || std::any_of(changed.begin(), changed.end(), [](const std::string& table) {
                          return catalogTableNames().contains(table);
                        });
  if (fresh) tracker_ = std::make_unique<Tracker>();
  Tracker& t = *tracker_;
  std::set<std::string> touched;
  bool allTouched = catalogChanged;

  auto done = replica.read([&](ReplicaTx& tx) {
    auto& db = tx.connection();
    if (fresh) {
      // Temp triggers live on the connection and may be there from an earlier rebuild, hence IF
      // NOT EXISTS. Old log entries are dropped because everything is about to be read again.
      for (const char* sql : LOG_SETUP) db.exec(sql);
      db.exec("DELETE FROM temp.catalog_log");
    }
    // What changed in place since the last look: the first old state per row is the one counted.
    std::map<std::int64_t, std::optional<std::string>> movedRows;
    // Sales need no old state: consider puts in or takes out the whole sale by its id.
    std::set<std::int64_t> saleRows;
    // A full rebuild takes the same path as a deletion: clear, then read from rowid 0.
    bool movementsGone = fresh, salesGone = fresh;
    {
      // The order matters, as the first entry for a row holds the state the ledger counted. If a
      // delta went from 5 to 7 to 4, the log holds 5 and then 7; the 5 is removed and the current
      // 4 added.
      auto log = db.prepare("SELECT tbl, rid, old_doc, gone FROM temp.catalog_log ORDER BY rowid");
      while (log.step()) {
        std::string table = log.text(0);
        std::int64_t rid = log.integer(1);
        bool gone = log.integer(3) != 0;
        if (table == tables::STOCK_MOVEMENTS) {
          if (gone) movementsGone = true;
          if (!movedRows.contains(rid))
            movedRows.emplace(rid, log.isNull(2) ? std::nullopt : std::optional<std::string>(log.text(2)));
        } else {
          if (gone) salesGone = true;
          saleRows.insert(rid);
        }
      }
    }
    // The notes are now in the local sets, so the next refresh must not find them again.
    db.exec("DELETE FROM temp.catalog_log");

    // A new object each time, so older snapshots keep the tables they were built from.
    if (catalogChanged) t.tables = std::make_shared<const CatalogTables>(readCatalogTables(tx));
    const CatalogTables& tables = *t.tables;

    if (touches(tables::STOCK_MOVEMENTS)) {
      // The log keeps no document for a deleted movement, so there is nothing to subtract. With
      // the mark at 0 the query below reads every movement again.
      if (movementsGone) {
        t.ledger.clear();
        t.movementMark = 0;
      } else {
        auto current = db.prepare("SELECT doc FROM \"stockMovements\" WHERE rowid = ?1");
        for (const auto& [rid, oldDoc] : movedRows) {
          if (rid > t.movementMark) continue;  // read below as a new row
          // The old facts leave the ledger before the current ones enter, even when only the cost
          // or the layer changed.
          if (oldDoc)
            if (auto old = parsedDoc(*oldDoc))
              if (auto facts = movementFactsOf(*old)) t.ledger.remove(*facts);
          current.bind(1, rid);
          if (current.step())
            if (auto now = parsedDoc(current.textView(0)))
              if (auto facts = movementFactsOf(*now)) t.ledger.add(*facts);
          current.reset();
        }
      }
      // Taking the fields out in SQL spares parsing each document, which counts most when every
      // movement is read.
      auto added = db.prepare(
          "SELECT rowid, id, \"itemId\", json_extract(doc, '$.delta'), json_extract(doc, '$.unitCost'), "
          "json_extract(doc, '$.layerId'), json_extract(doc, '$.purchaseLineId'), "
          "json_extract(doc, '$.originLayerId') FROM \"stockMovements\" WHERE rowid > ?1 ORDER BY rowid");
      added.bind(1, t.movementMark);
      while (added.step()) {
        // The mark moves before the row is judged, so a skipped row is not read again each time.
        t.movementMark = std::max(t.movementMark, added.integer(0));
        // These are SQLite's type codes: 1 integer, 2 float, 3 text. A movement needs a text id
        // and item id to be counted.
        if (added.columnType(1) != 3 || added.columnType(2) != 3) continue;
        MovementFacts facts;
        facts.id = added.text(1);
        facts.itemId = added.text(2);
        int deltaType = added.columnType(3);
        // Whole deltas are scaled exactly and fractions go through qtyMilli. A text delta is
        // handed to movementFactsOf, so it is read the same way as in the branch for changed rows.
        if (deltaType == 1)
          facts.deltaMilli = added.integer(3) * QTY_SCALE;
        else if (deltaType == 2)
          facts.deltaMilli = qtyMilli(added.real(3));
        else if (deltaType == 3)
          facts.deltaMilli =
              movementFactsOf(Json{{"id", facts.id}, {"itemId", facts.itemId}, {"delta", added.text(3)}})->deltaMilli;
        if (added.columnType(4) == 1 || added.columnType(4) == 2)
          facts.unitCost = static_cast<Rupiah>(std::llround(added.real(4)));
        if (added.columnType(5) == 3) facts.layerId = added.text(5);
        if (added.columnType(6) == 3) facts.purchaseLineId = added.text(6);
        if (added.columnType(7) == 3) facts.originLayerId = added.text(7);
        t.ledger.add(facts);
      }
    }
    std::set<std::string> ledgerTouched = t.ledger.takeTouched();
    touched.insert(ledgerTouched.begin(), ledgerTouched.end());

    if (touches(tables::PURCHASES)) {
      auto consigned = consignedLineIdsOf(tx.all(tables::PURCHASES));
      // Purchases can change without changing which lines are consigned, and then nothing is
      // touched. Otherwise the costs of all items with layers are worked out again, since the set
      // does not tell which items its lines belong to.
      if (consigned != t.consignedLineIds) {
        t.consignedLineIds = std::move(consigned);
        for (auto& item : t.ledger.itemsWithLayers()) touched.insert(item);
      }
    }

    bool salesChanged = touches(tables::SALES);
    if (salesChanged) {
      // Keeps openSales to the sales awaiting pickup: one that no longer does is erased, and a
      // document without a text id is passed over.
      auto consider = [&](std::string_view doc) {
        auto sale = parsedDoc(doc);
        if (!sale || !sale->is_object() || !(*sale)["id"].is_string()) return;
        std::string id = (*sale)["id"].get<std::string>();
        if (saleAwaitsPickup(*sale))
          t.openSales[id] = std::move(*sale);
        else
          t.openSales.erase(id);
      };
      // The log does not tell which sale was deleted, so the open sales are gathered again from
      // the first row.
      if (salesGone) {
        t.openSales.clear();
        t.saleMark = 0;
      } else {
        auto current = db.prepare("SELECT doc FROM \"sales\" WHERE rowid = ?1");
        for (std::int64_t rid : saleRows) {
          if (rid > t.saleMark) continue;
          current.bind(1, rid);
          if (current.step()) consider(current.textView(0));
          current.reset();
        }
      }
      auto added = db.prepare("SELECT rowid, doc FROM \"sales\" WHERE rowid > ?1 ORDER BY rowid");
      added.bind(1, t.saleMark);
      while (added.step()) {
        t.saleMark = std::max(t.saleMark, added.integer(0));
        consider(added.textView(1));
      }
    }
    if (salesChanged || catalogChanged) {
      // These point into openSales, which must not change until reservedBy is done.
      std::vector<const Json*> open;
      for (const auto& [id, sale] : t.openSales) open.push_back(&sale);
      MilliByItem reserved = reservedBy(tables, open);
      dropZeros(reserved);
      // Both maps count: an item reserved before but not now is only in the old one, and its row
      // must lose the reservation too.
      for (const auto* map : {&t.reserved, &reserved})
        for (const auto& [item, milli] : *map) touched.insert(item);
      t.reserved = std::move(reserved);
    }
    // The effect also depends on the sales looked up by id and on the catalog tables, so a change
    // to either calls for it again.
    if (touches(tables::OUTBOX) || salesChanged || catalogChanged) {
      MilliByItem effect = outboxStockEffect(tables, outboxQueue(tx),
                                             [&](const std::string& saleId) { return tx.get(tables::SALES, saleId); });
      dropZeros(effect);
      for (const auto* map : {&t.outboxEffect, &effect})
        for (const auto& [item, milli] : *map) touched.insert(item);
      t.outboxEffect = std::move(effect);
    }
    return Result<void>();
  });
  if (!done) return std::unexpected(done.error());

  // The figures: stock is the ledger plus the device's own records; cost from the open layers.
  // Changed in place when nobody else holds the last answer (the usual case), else copied.
  std::shared_ptr<CatalogSnapshot> next;
  // The cast is allowed because snapshots are created as non-const objects just below. A copy
  // shares its row objects with the old snapshot until they are replaced.
  if (snapshot_ && !fresh && snapshot_.use_count() == 1)
    next = std::const_pointer_cast<CatalogSnapshot>(std::exchange(snapshot_, nullptr));
  else
    next = std::make_shared<CatalogSnapshot>(snapshot_ && !fresh ? *snapshot_ : CatalogSnapshot());
  next->tables = t.tables;
  StockFigures& figures = next->figures;
  // Items without stock have no entry. A ledger sum of 5000 with an outbox effect of -5000 gives
  // 0, so the entry is erased; a cost that is no longer known goes the same way.
  auto figureOf = [&](const std::string& item) {
    std::int64_t milli = t.ledger.sumMilli(item);
    if (auto effect = t.outboxEffect.find(item); effect != t.outboxEffect.end()) milli += effect->second;
    bool known = t.ledger.sums().contains(item) || t.outboxEffect.contains(item);
    if (known && milli != 0)
      figures.stock[item] = milli;
    else
      figures.stock.erase(item);
    if (auto cost = t.ledger.costOf(item, t.consignedLineIds))
      figures.costs[item] = *cost;
    else
      figures.costs.erase(item);
  };
  if (fresh) {
    figures = StockFigures();
    // Both sources are walked, since an item may have outbox records and no movement yet. One
    // found in both just gets the same figure twice.
    for (const auto& [item, sum] : t.ledger.sums()) figureOf(item);
    for (const auto& [item, milli] : t.outboxEffect) figureOf(item);
  } else {
    for (const auto& item : touched) figureOf(item);
  }
  figures.reserved = t.reserved;

  const CatalogTables& tables = *t.tables;
  // Must come before the rows, as buildCatalogItem reads it together with the figures.
  if (allTouched || fresh || !touched.empty()) next->pilihan = buildPilihan(tables, figures);

  if (allTouched || fresh) {
    std::vector<std::pair<std::string, const Item*>> ordered;
    ordered.reserve(tables.items.size());
    // Each collation key is worked out once, not at every comparison. The stable sort leaves equal
    // names in the order of tables.items.
    for (const auto& [id, item] : tables.items) ordered.emplace_back(collationKey(item.name), &item);
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    next->rows.clear();
    next->rowOfItem.clear();
    next->deletedRows.clear();
    std::vector<std::vector<std::string>> texts;
    for (const auto& [key, item] : ordered) {
      // The index is taken before the row is added, so rowOfItem, deletedRows, texts and rows all
      // agree on the position.
      next->rowOfItem[item->id] = next->rows.size();
      auto row = std::make_shared<const CatalogRow>(buildCatalogItem(tables, figures, next->pilihan, *item));
      texts.push_back(catalogSearchTexts(*row));
      next->deletedRows.push_back(row->deleted);
      next->rows.push_back(std::move(row));
    }
    next->searcher = std::make_shared<const Searcher>(catalogSearchFields(), texts);
  } else if (!touched.empty()) {
    // Only figures changed here, so the order, the search texts and the deleted flags still hold.
    // The items that usedIn lists for a touched item get new rows as well.
    std::set<std::string> affected = touched;
    for (const auto& item : touched)
      if (auto users = tables.usedIn.find(item); users != tables.usedIn.end())
        affected.insert(users->second.begin(), users->second.end());
    for (const auto& itemId : affected) {
      auto at = next->rowOfItem.find(itemId);
      const Item* item = tables.item(itemId);
      // A movement may name an item the catalog does not hold; it has no row to replace.
      if (at == next->rowOfItem.end() || !item) continue;
      // A new row object, never an edit, since older snapshots may share the old one.
      next->rows[at->second] =
          std::make_shared<const CatalogRow>(buildCatalogItem(tables, figures, next->pilihan, *item));
    }
  }
  // Cleared only at the end, so a full rebuild that fails is done again on the next call.
  fresh_ = false;
  snapshot_ = std::move(next);
  return {};
}

}  // namespace lumbara
