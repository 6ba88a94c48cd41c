/*
 * Brings a database to a target version by replaying an ordered list of steps, each declaring
 * tables and optionally running a function over the stored data. Folding the same list together
 * gives the current table specs, so the history is the single source for both. Index names are
 * derived from the table and its fields, which lets declaring, dropping and repairing compare
 * indexes by name alone. A migration runs in one write transaction that also carries the version
 * number, so a failed step leaves the file at its old version.
 */
#include "store/replica_schema.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include <fmt/format.h>

#include "base/diagnostics.hpp"
#include "base/json.hpp"
#include "contract/tables.hpp"

namespace lumbara {

using sqlite::quoteIdentifier;

TableSpec::TableSpec(std::string tableName, std::string keyField, bool autoIncrementKey,
                     std::vector<std::vector<std::string>> indexList)
    : name(std::move(tableName)),
      key(std::move(keyField)),
      autoIncrement(autoIncrementKey),
      indexes(std::move(indexList)) {
  // Collects the fields that need a column of their own. The key already has one and is skipped,
  // and a field shared by several indexes is taken once: {itemId, occurredAt}, {occurredAt},
  // {saleId} gives itemId, occurredAt, saleId. The loop reads the members, since the parameters
  // have been moved from.
  for (const auto& index : indexes)
    for (const auto& field : index)
      if (field != key && std::find(fields_.begin(), fields_.end(), field) == fields_.end()) fields_.push_back(field);
}

namespace {

using Index = std::vector<std::string>;

TableSpec table(std::string_view name, std::string key, std::vector<Index> indexes = {}) {
  return TableSpec{std::string(name), std::move(key), false, std::move(indexes)};
}

// The changes of one version. The tables are declared before `upgrade` runs, so it can rely on
// their new shape; it is null when no stored data needs changing.
struct Step {
  int version;
  std::vector<TableSpec> tables;  // added or redefined tables; a redefinition replaces the index list
  std::function<void(sqlite::Connection&)> upgrade;
};

// Version 14 drops the cursors of tables whose rows gained fields, so the next pull refetches them.
void forgetStaleCursors(sqlite::Connection& db) {
  auto read = db.prepare("SELECT value FROM meta WHERE key = 'pullCursors'");
  if (!read.step() || read.columnType(0) != 3 /* SQLITE_TEXT */) return;
  auto cursors = parseJson(read.textView(0));
  // The statement is rewound before the same row is updated. This must come after parsing, because
  // the text view belongs to the statement's current row.
  read.reset();
  // Text that is not a JSON object is left untouched; otherwise only the two named cursors go and
  // the other tables keep theirs.
  if (!cursors || !cursors->is_object()) return;
  cursors->erase("customers");
  cursors->erase("promos");
  auto write = db.prepare("UPDATE meta SET value = ?1 WHERE key = 'pullCursors'");
  write.bind(1, cursors->dump()).run();
}

// Steps must stay in ascending version order: migrateReplica applies them as listed, and
// buildCurrentTables lets a later spec win. A redefinition has to repeat each index it wants to
// keep. Step 3, for example, omits saleId from the stock movements, so that index is dropped on
// upgrade, while the column remains because declareTable does not remove columns.
const std::vector<Step>& history() {
  static const std::vector<Step> steps = {
      {1,
       {
           table(tables::TENANT_SETTINGS, "tenantId"),
           table(tables::CATEGORIES, "id", {{"name"}}),
           table(tables::BRANDS, "id", {{"name"}, {"categoryId"}}),
           table(tables::ITEMS, "id", {{"name"}, {"brandId"}, {"code"}}),
           table(tables::ITEM_UNITS, "id", {{"itemId"}, {"barcode"}}),
           table(tables::USERS, "id"),
           table(tables::CUSTOMERS, "id", {{"name"}, {"phone"}}),
           table(tables::SUPPLIERS, "id", {{"name"}}),
           table(tables::PROMOS, "id", {{"name"}}),
           table(tables::COMMISSION_RULES, "id", {{"categoryId"}, {"userId"}}),
           table(tables::STOCK_MOVEMENTS, "id", {{"itemId", "occurredAt"}, {"occurredAt"}, {"saleId"}}),
           table(tables::SALES, "id", {{"nota"}, {"orderDate"}, {"promiseDate"}, {"customerId"}}),
           table(tables::CASH_ENTRIES, "id", {{"occurredAt"}}),
           table(tables::CASH_COUNTS, "id", {{"number"}}),
           table(tables::SALE_CREDITS, "id", {{"saleId"}, {"userId"}}),
           table(tables::SALE_PROMOS, "id", {{"saleId"}, {"promoId"}}),
           table(tables::COMMISSION_PAYOUTS, "id", {{"saleId"}, {"userId"}, {"paidDate"}}),
           table(tables::PURCHASES, "id", {{"number"}, {"supplierId"}}),
           table(tables::STOCK_OPNAMES, "id", {{"number"}, {"status"}}),
           TableSpec{std::string(tables::OUTBOX), "seq", true, {{"state"}, {"recordId"}}},
           table(tables::META, "key"),
       },
       nullptr},
      {2, {table(tables::RECIPE_LINES, "id", {{"itemId"}, {"ingredientId"}})}, nullptr},
      {3,
       {table(tables::STOCK_MOVEMENTS, "id", {{"itemId", "occurredAt"}, {"occurredAt"}, {"saleItemId"}, {"layerId"}})},
       nullptr},
      {4,
       {table(tables::AGENT_TIERS, "id"),
        table(tables::AGENT_PAYOUTS, "id", {{"saleId"}, {"customerId"}, {"paidDate"}})},
       nullptr},
      {5, {table(tables::PAYMENT_ACCOUNTS, "id", {{"method"}})}, nullptr},
      {6, {table(tables::CASH_CATEGORIES, "id", {{"direction"}})}, nullptr},
      {7, {table(tables::TENANT_SETTINGS, "tenantId")}, nullptr},
      {8, {table(tables::PURCHASE_PAYMENTS, "id", {{"purchaseId"}, {"payDate"}})}, nullptr},
      {9, {table(tables::OPEN_BILLS, "id", {{"updatedAt"}})}, nullptr},
      {10, {table(tables::SALES, "id", {{"nota"}, {"orderDate"}, {"promiseDate"}, {"customerId"}})}, nullptr},
      {11, {table(tables::NURI_BRIEFINGS, "id", {{"day"}})}, nullptr},
      {12,
       {table(tables::RECIPE_LINES, "id", {{"itemId"}, {"ingredientId"}, {"optionId"}}),
        table(tables::MODIFIER_GROUPS, "id", {{"name"}}), table(tables::MODIFIER_OPTIONS, "id", {{"groupId"}}),
        table(tables::ITEM_MODIFIER_GROUPS, "id", {{"itemId"}, {"groupId"}})},
       nullptr},
      {13, {table(tables::PURCHASE_RETURNS, "id", {{"purchaseId"}, {"returnDate"}})}, nullptr},
      {14, {table(tables::CUSTOMER_CATEGORIES, "id", {{"name"}})}, forgetStaleCursors},
  };
  return steps;
}

std::vector<TableSpec> buildCurrentTables() {
  std::vector<TableSpec> tables;
  for (const auto& step : history())
    for (const auto& spec : step.tables) {
      // A redefined table keeps its first position in the list. The recipe lines stay where step 2
      // put them but end up with the three indexes of step 12.
      auto same = std::find_if(tables.begin(), tables.end(), [&](const TableSpec& t) { return t.name == spec.name; });
      if (same == tables.end())
        tables.push_back(spec);
      else
        *same = spec;  // a redefinition replaces the table's spec in place
    }
  return tables;
}

// The value SQLite keeps in an index column for one JSON field: scalars as they are; booleans,
// objects and arrays are not index keys, so they stay NULL.
std::string indexColumnExpression(std::string_view field) {
  std::string path = fmt::format("'$.{}'", field);
  // The type test is needed because json_extract alone would turn true into 1 and an object into
  // its JSON text. A missing field has a NULL type and, with no ELSE branch, also gives NULL.
  return fmt::format("CASE WHEN json_type(doc, {0}) IN ('text','integer','real') THEN json_extract(doc, {0}) END",
                     path);
}

std::set<std::string> existingColumns(sqlite::Connection& db, const std::string& tableName) {
  std::set<std::string> columns;
  auto info = db.prepare(fmt::format("PRAGMA table_info({})", quoteIdentifier(tableName)));
  while (info.step()) columns.insert(info.text(1));
  return columns;
}

std::set<std::string> existingIndexes(sqlite::Connection& db, const std::string& tableName) {
  std::set<std::string> names;
  // Indexes that SQLite makes itself for a primary key have no SQL text. They are left out because
  // DROP INDEX refuses them, and declareTable drops whatever it finds here but does not want.
  auto list = db.prepare("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 AND sql IS NOT NULL");
  list.bind(1, tableName);
  while (list.step()) names.insert(list.text(0));
  return names;
}

// Creates the table if it is absent, otherwise adds the missing columns, then makes its indexes
// match the spec. Rows already stored are kept in both cases.
void declareTable(sqlite::Connection& db, const TableSpec& spec) {
  const std::string name = quoteIdentifier(spec.name);
  auto columns = existingColumns(db, spec.name);
  if (columns.empty()) {
    std::string sql;
    if (spec.name == tables::META) {
      sql = "CREATE TABLE meta (key TEXT PRIMARY KEY NOT NULL, value TEXT)";
    } else if (spec.autoIncrement) {
      sql = fmt::format("CREATE TABLE {} ({} INTEGER PRIMARY KEY AUTOINCREMENT, doc TEXT NOT NULL", name,
                        quoteIdentifier(spec.key));
      // The index columns have no declared type, so SQLite converts nothing: a number stays a
      // number and a text such as "007" keeps its zeros.
      for (const auto& field : spec.indexedFields()) sql += ", " + quoteIdentifier(field);
      sql += ")";
    } else {
      sql = fmt::format("CREATE TABLE {} ({} TEXT PRIMARY KEY NOT NULL, doc TEXT NOT NULL", name,
                        quoteIdentifier(spec.key));
      for (const auto& field : spec.indexedFields()) sql += ", " + quoteIdentifier(field);
      sql += ")";
    }
    db.exec(sql);
  } else {
    // Redefinition: new index fields become columns, filled from the rows already stored.
    for (const auto& field : spec.indexedFields()) {
      // An existing column is not refilled, even if the index that first needed it is gone.
      if (columns.contains(field)) continue;
      db.exec(fmt::format("ALTER TABLE {} ADD COLUMN {}", name, quoteIdentifier(field)));
      db.exec(fmt::format("UPDATE {} SET {} = {}", name, quoteIdentifier(field), indexColumnExpression(field)));
    }
  }

  // Drops the indexes an earlier version declared and this spec no longer lists, before the
  // missing ones are created.
  std::set<std::string> wanted;
  for (const auto& index : spec.indexes) wanted.insert(replicaIndexName(spec.name, index));
  for (const auto& existing : existingIndexes(db, spec.name))
    if (!wanted.contains(existing)) db.exec(fmt::format("DROP INDEX {}", quoteIdentifier(existing)));
  createReplicaIndexes(db, spec);
}

}  // namespace

void createReplicaIndexes(sqlite::Connection& db, const TableSpec& spec) {
  const std::string name = quoteIdentifier(spec.name);
  for (const auto& index : spec.indexes) {
    std::string fields;
    for (const auto& field : index) fields += (fields.empty() ? "" : ", ") + quoteIdentifier(field);
    // A row without the field is not an index key (as in the browser's store): leaving NULLs out
    // keeps the index small. Lookups and ranges on the field still use it.
    std::string partial = index.size() == 1 ? fmt::format(" WHERE {} IS NOT NULL", quoteIdentifier(index[0])) : "";
    // IF NOT EXISTS allows repeated calls, so a table lacking just one index can be passed here
    // whole. An index with the same name is kept without comparing its definition.
    db.exec(fmt::format("CREATE INDEX IF NOT EXISTS {} ON {} ({}){}",
                        quoteIdentifier(replicaIndexName(spec.name, index)), name, fields, partial));
  }
}

void dropReplicaIndexes(sqlite::Connection& db, const TableSpec& spec) {
  for (const auto& index : spec.indexes)
    db.exec(fmt::format("DROP INDEX IF EXISTS {}", quoteIdentifier(replicaIndexName(spec.name, index))));
}

void repairReplicaIndexes(sqlite::Connection& db) {
  for (const auto& spec : replicaTables()) {
    auto present = existingIndexes(db, spec.name);
    // One missing index is enough to stop looking, because the call creates the table's whole set.
    for (const auto& index : spec.indexes)
      if (!present.contains(replicaIndexName(spec.name, index))) {
        createReplicaIndexes(db, spec);
        break;
      }
  }
}

// Joins the table and its fields in index order, as in "stockMovements__itemId+occurredAt". The
// plus sign means the name must be quoted wherever it appears in SQL. Changing this format would
// make existing indexes look unwanted to declareTable and missing to repairReplicaIndexes.
std::string replicaIndexName(std::string_view tableName, const std::vector<std::string>& fields) {
  std::string name = fmt::format("{}__", tableName);
  for (std::size_t i = 0; i < fields.size(); ++i) name += (i ? "+" : "") + fields[i];
  return name;
}

// Built once, on first use, and constant afterwards, so the pointers findReplicaTable hands out
// stay valid and are not the caller's to free.
const std::vector<TableSpec>& replicaTables() {
  static const std::vector<TableSpec> tables = buildCurrentTables();
  return tables;
}

const TableSpec* findReplicaTable(std::string_view name) {
  for (const auto& spec : replicaTables())
    if (spec.name == name) return &spec;
  return nullptr;
}

// SQLite reports 0 for a file whose version was never set, so a new file runs the history from
// step 1.
int replicaSchemaVersion(sqlite::Connection& db) {
  auto stmt = db.prepare("PRAGMA user_version");
  stmt.step();
  return static_cast<int>(stmt.integer(0));
}

void migrateReplica(sqlite::Connection& db, int targetVersion) {
  if (targetVersion < 1 || targetVersion > REPLICA_VERSION) throw std::invalid_argument("no such replica version");
  int current = replicaSchemaVersion(db);
  // A file at or beyond the target is left alone, as there are no downgrade steps. This early
  // return also spares an up-to-date file the write lock.
  if (current >= targetVersion) return;
  // IMMEDIATE takes the write lock at once, so the version read next cannot be changed by another
  // process before the commit.
  db.exec("BEGIN IMMEDIATE");
  try {
    current = replicaSchemaVersion(db);  // another process may have upgraded while we waited
    for (const auto& step : history()) {
      // From version 12 to target 14, this runs steps 13 and 14 and skips the rest.
      if (step.version <= current || step.version > targetVersion) continue;
      for (const auto& spec : step.tables) declareTable(db, spec);
      if (step.upgrade) step.upgrade(db);
    }
    // If another process has already gone past the target, its higher version must not be lowered.
    // Being set inside the transaction, the number is rolled back together with the tables.
    if (current < targetVersion) db.exec(fmt::format("PRAGMA user_version = {}", targetVersion));
    db.exec("COMMIT");
  } catch (...) {
    db.exec("ROLLBACK");
    throw;
  }
}

}  // namespace lumbara
