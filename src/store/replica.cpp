/*
 * Runs a JSON document store on SQLite: a row is kept as text in a doc column, with its key and
 * indexed fields copied into columns of their own for lookup and sorting. Replica::transact opens
 * a transaction or savepoint and hands the body a ReplicaTx, whose calls build SQL from the
 * TableSpec and reuse cached statements. SQLite's update hook adds the tables it reports to
 * changed_, and transact passes those names to the listeners once the outermost commit succeeds.
 */
#include "store/replica.hpp"

#include <sqlite3.h>

#include <map>
#include <variant>

#include <fmt/format.h>
#include <simdjson.h>

#include "base/diagnostics.hpp"

namespace lumbara {

using sqlite::quoteIdentifier;
using sqlite::SqliteError;

namespace {

// Only declared tables get past this point into the SQL below. An unknown name throws
// invalid_argument, which transact rethrows after rolling back.
const TableSpec& requireTable(std::string_view name) {
  const TableSpec* spec = findReplicaTable(name);
  if (!spec) throw std::invalid_argument(fmt::format("no replica table {}", name));
  return *spec;
}

bool isDocTable(const TableSpec& spec) { return spec.name != "meta"; }

// A value as it goes into a key or index column. Texts point into the row being stored, which
// outlives the statement's run.
using ColumnValue = std::variant<std::monostate, std::int64_t, double, std::string_view>;

// A value that is neither text nor number, such as a boolean, object or null, becomes monostate
// and is bound as NULL.
ColumnValue columnValueOf(const Json& value) {
  if (value.is_string()) return std::string_view(value.get_ref<const std::string&>());
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) return value.get<double>();
  return std::monostate{};
}

ColumnValue columnValueOf(simdjson::dom::element value) {
  switch (value.type()) {
    case simdjson::dom::element_type::STRING:
      return value.get_string().value();
    case simdjson::dom::element_type::INT64:
      return value.get_int64().value();
    case simdjson::dom::element_type::UINT64:
      // simdjson reports UINT64 only for integers above the int64 range, so 9223372036854775808 is
      // stored as a double of about 9.22e18.
      return static_cast<double>(value.get_uint64().value());
    case simdjson::dom::element_type::DOUBLE:
      return value.get_double().value();
    default:
      return std::monostate{};
  }
}

Json jsonOf(const ColumnValue& value) {
  // Copies the text, so the answered key can outlive the row or parser buffer the view points
  // into.
  if (auto* s = std::get_if<std::string_view>(&value)) return std::string(*s);
  if (auto* i = std::get_if<std::int64_t>(&value)) return *i;
  if (auto* d = std::get_if<double>(&value)) return *d;
  return nullptr;
}

// In where and between the texts belong to the caller's Json arguments, which live until the rows
// are collected.
void bindValue(sqlite::Statement& stmt, int index, const ColumnValue& value) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>)
          stmt.bind(index, nullptr);
        else if constexpr (std::is_same_v<T, std::string_view>)
          stmt.bindStatic(index, v);
        else
          stmt.bind(index, v);
      },
      value);
}

// Stricter than bindValue: a comparison with NULL matches no row in SQL, so a null key throws here
// and does not pass for a missing row.
void bindKey(sqlite::Statement& stmt, int index, const Json& key) {
  if (key.is_string())
    stmt.bind(index, std::string_view(key.get_ref<const std::string&>()));
  else if (key.is_number_integer())
    stmt.bind(index, key.get<std::int64_t>());
  else if (key.is_number_float())
    stmt.bind(index, key.get<double>());
  else
    throw std::invalid_argument("a replica key must be a text or a number");
}

// Placeholders are numbered in the order storeRow binds them: key if present, doc, then the
// indexed fields. For table t with key id and field f, the keyed form is INSERT INTO t (id, doc,
// f) VALUES (?1, ?2, ?3) ON CONFLICT(id) DO UPDATE SET doc = excluded.doc, f = excluded.f, apart
// from the quoting of names.
std::string insertSql(const TableSpec& spec, bool withKey) {
  std::string columns, params;
  int n = 0;
  if (withKey) {
    columns = quoteIdentifier(spec.key);
    params = fmt::format("?{}", ++n);
  }
  auto add = [&](std::string_view column) {
    columns += (columns.empty() ? "" : ", ") + quoteIdentifier(column);
    params += fmt::format("{}?{}", params.empty() ? "" : ", ", ++n);
  };
  add("doc");
  std::string updates = "doc = excluded.doc";
  for (const auto& field : spec.indexedFields()) {
    add(field);
    // A key conflict updates the row in place, so the indexed columns must be rewritten together
    // with doc or lookups would go by the old values.
    updates += fmt::format(", {0} = excluded.{0}", quoteIdentifier(field));
  }
  std::string sql = fmt::format("INSERT INTO {} ({}) VALUES ({})", quoteIdentifier(spec.name), columns, params);
  if (withKey) sql += fmt::format(" ON CONFLICT({}) DO UPDATE SET {}", quoteIdentifier(spec.key), updates);
  return sql;
}

// The insert statements of every table, written once.
const std::string& insertSqlFor(const TableSpec& spec, bool withKey) {
  // Built on the first call and shared afterwards. Both forms are kept because an auto-increment
  // row may come with or without its key.
  static const auto statements = [] {
    std::map<std::string, std::pair<std::string, std::string>, std::less<>> all;
    for (const auto& table : replicaTables())
      if (isDocTable(table)) all[table.name] = {insertSql(table, true), insertSql(table, false)};
    return all;
  }();
  const auto& pair = statements.at(spec.name);
  return withKey ? pair.first : pair.second;
}

// The key of an auto-increment row is not in its doc, so it is selected as column 0 for collect to
// put back, which moves doc to column 1.
std::string selectColumns(const TableSpec& spec) {
  return spec.autoIncrement ? fmt::format("{}, doc", quoteIdentifier(spec.key)) : "doc";
}

}  // namespace

// While the indexes are gone, where and between still pass requireIndex, because that checks the
// spec and not the database.
void ReplicaTx::dropIndexes(std::string_view table) {
  requireWritable();
  dropReplicaIndexes(db_, requireTable(table));
}

void ReplicaTx::buildIndexes(std::string_view table) {
  requireWritable();
  createReplicaIndexes(db_, requireTable(table));
}

// The logic_error is not turned into a storage Error: transact rolls back and lets it travel on.
void ReplicaTx::requireWritable() const {
  if (!writable_) throw std::logic_error("write inside a read-only replica transaction");
}

// The caller resets the statement. A stored text that is not valid JSON throws, and transact
// reports that as a Storage error.
std::vector<Json> ReplicaTx::collect(sqlite::Statement& stmt, const TableSpec& spec) {
  std::vector<Json> rows;
  while (stmt.step()) {
    if (spec.autoIncrement) {
      Json row = Json::parse(stmt.textView(1));
      row[spec.key] = stmt.integer(0);
      rows.push_back(std::move(row));
    } else {
      rows.push_back(Json::parse(stmt.textView(0)));
    }
  }
  return rows;
}

// The text comes back as stored, so an auto-increment row lacks its key here; get adds it after
// parsing.
std::optional<std::string> ReplicaTx::getText(std::string_view table, const Json& key) {
  const TableSpec& spec = requireTable(table);
  if (!isDocTable(spec)) throw std::invalid_argument("meta is read through the meta accessors");
  auto& stmt = db_.cached(
      fmt::format("SELECT doc FROM {} WHERE {} = ?1", quoteIdentifier(spec.name), quoteIdentifier(spec.key)));
  bindKey(stmt, 1, key);
  std::optional<std::string> text;
  if (stmt.step()) text = stmt.text(0);
  // The statement lives on in the cache, and one left standing on a row would stay active in
  // SQLite.
  stmt.reset();
  return text;
}

std::optional<Json> ReplicaTx::get(std::string_view table, const Json& key) {
  auto text = getText(table, key);
  if (!text) return std::nullopt;
  Json row = Json::parse(*text);
  const TableSpec& spec = requireTable(table);
  if (spec.autoIncrement) row[spec.key] = key;
  return row;
}

// Shared path of put, which passes row, and putText, which passes text. It gathers the key and
// indexed values, chooses the insert with or without a key, and answers the key under which the
// row was stored.
Json ReplicaTx::storeRow(const TableSpec& spec, const Json* row, std::string_view text) {
  requireWritable();
  if (!isDocTable(spec)) throw std::invalid_argument("meta is written through the meta accessors");

  ColumnValue key;
  const std::vector<std::string>& fields = spec.indexedFields();
  std::vector<ColumnValue> values(fields.size());
  // Runs for each top-level member. Both tests are needed because one field may be key and index
  // at once; an indexed field the row lacks stays monostate and is stored as NULL.
  auto take = [&](std::string_view name, auto&& value) {
    if (name == spec.key) key = columnValueOf(value);
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (fields[i] == name) values[i] = columnValueOf(value);
  };

  std::string dumped;
  if (row) {
    if (!row->is_object()) throw std::invalid_argument("a replica row must be a JSON object");
    for (const auto& [name, value] : row->items()) take(name, value);
    if (spec.autoIncrement && row->contains(spec.key)) {
      // The key lives in its own column; the stored document leaves it out.
      Json copy = *row;
      copy.erase(spec.key);
      dumped = copy.dump();
    } else {
      dumped = row->dump();
    }
    // The views in key and values point into the caller's row, not into the erased copy, so they
    // remain valid after that copy is gone.
    text = dumped;
  } else {
    // The strings handed to take lie in this parser's buffer, so nothing on this thread may parse
    // with it again before stmt.run(). Keeping one parser per thread reuses its buffers from row
    // to row.
    thread_local simdjson::dom::parser parser;
    simdjson::dom::object object;
    // get answers a nonzero code both for invalid JSON and for valid JSON that is not an object,
    // such as an array. The flag lets simdjson copy the text when it needs padding behind its end.
    if (parser.parse(text.data(), text.size(), /*realloc_if_needed=*/true).get(object))
      throw SqliteError(SQLITE_MISMATCH, fmt::format("{}: the row is not a JSON object", spec.name));
    for (auto field : object) take(field.key, field.value);
    // This text is stored unchanged, so a key inside it could not be left out of the document as
    // the branch above does.
    if (spec.autoIncrement && !std::holds_alternative<std::monostate>(key))
      throw std::invalid_argument("an outbox row given as text must not carry its seq");
  }

  bool hasKey = !std::holds_alternative<std::monostate>(key);
  // A key that is null, a boolean or an object counts as missing too, since it was read as
  // monostate.
  if (!hasKey && !spec.autoIncrement)
    throw SqliteError(SQLITE_CONSTRAINT, fmt::format("{}: the row has no {}", spec.name, spec.key));

  auto& stmt = db_.cached(insertSqlFor(spec, hasKey));
  int n = 0;
  if (hasKey) bindValue(stmt, ++n, key);
  stmt.bindStatic(++n, text);
  for (const auto& value : values) bindValue(stmt, ++n, value);
  stmt.run();
  // The row id must be read before another insert on this connection replaces it. A row that
  // brought its key needs no row id, which also suits an update, where none is generated.
  return hasKey ? jsonOf(key) : Json(db_.lastInsertRowId());
}

Json ReplicaTx::put(std::string_view table, const Json& row) { return storeRow(requireTable(table), &row, {}); }

Json ReplicaTx::putText(std::string_view table, std::string_view rowText) {
  return storeRow(requireTable(table), nullptr, rowText);
}

// Removing a key that does not exist is no error.
void ReplicaTx::remove(std::string_view table, const Json& key) {
  requireWritable();
  const TableSpec& spec = requireTable(table);
  auto& stmt =
      db_.cached(fmt::format("DELETE FROM {} WHERE {} = ?1", quoteIdentifier(spec.name), quoteIdentifier(spec.key)));
  bindKey(stmt, 1, key);
  stmt.run();
}

void ReplicaTx::clear(std::string_view table) {
  requireWritable();
  db_.exec(fmt::format("DELETE FROM {}", quoteIdentifier(requireTable(table).name)));
}

std::int64_t ReplicaTx::count(std::string_view table) {
  auto& stmt = db_.cached(fmt::format("SELECT count(*) FROM {}", quoteIdentifier(requireTable(table).name)));
  // count(*) yields one row even for an empty table, so the result of step needs no test.
  stmt.step();
  std::int64_t n = stmt.integer(0);
  stmt.reset();
  return n;
}

std::vector<Json> ReplicaTx::all(std::string_view table) {
  const TableSpec& spec = requireTable(table);
  if (!isDocTable(spec)) throw std::invalid_argument("meta is read through the meta accessors");
  auto& stmt = db_.cached(fmt::format("SELECT {} FROM {} ORDER BY {}", selectColumns(spec), quoteIdentifier(spec.name),
                                      quoteIdentifier(spec.key)));
  auto rows = collect(stmt, spec);
  stmt.reset();
  return rows;
}

namespace {
// The whole list must match in order: an index on [a, b] does not satisfy a request for [a] or for
// [b, a].
void requireIndex(const TableSpec& spec, const std::vector<std::string>& index) {
  for (const auto& declared : spec.indexes)
    if (declared == index) return;
  throw std::invalid_argument(fmt::format("{} has no index [{}]", spec.name, fmt::join(index, "+")));
}
}  // namespace

std::vector<Json> ReplicaTx::where(std::string_view table, std::string_view field, const Json& value) {
  const TableSpec& spec = requireTable(table);
  requireIndex(spec, {std::string(field)});
  auto& stmt = db_.cached(fmt::format("SELECT {} FROM {} WHERE {} = ?1 ORDER BY {}", selectColumns(spec),
                                      quoteIdentifier(spec.name), quoteIdentifier(field), quoteIdentifier(spec.key)));
  ColumnValue bound = columnValueOf(value);
  // SQL equality with NULL is never true, so a null, boolean or object value answers an empty list
  // without running the query.
  if (std::holds_alternative<std::monostate>(bound)) return {};
  bindValue(stmt, 1, bound);
  auto rows = collect(stmt, spec);
  stmt.reset();
  return rows;
}

std::vector<Json> ReplicaTx::between(std::string_view table, const std::vector<std::string>& index, const Json& lower,
                                     const Json& upper, bool descending) {
  const TableSpec& spec = requireTable(table);
  requireIndex(spec, index);
  // A one-field index takes a bare value or an array of one; a compound index needs an array with
  // exactly one value per field.
  auto bounds = [&](const Json& b) {
    std::vector<ColumnValue> values;
    if (index.size() == 1 && !b.is_array())
      values.push_back(columnValueOf(b));
    else if (b.is_array() && b.size() == index.size())
      for (const auto& v : b) values.push_back(columnValueOf(v));
    else
      throw std::invalid_argument("range bound does not fit the index");
    return values;
  };
  auto lo = bounds(lower), hi = bounds(upper);

  std::string columns, params, order;
  for (std::size_t i = 0; i < index.size(); ++i) {
    columns += (i ? ", " : "") + quoteIdentifier(index[i]);
    // Every column takes the same direction, as does the key that breaks ties, so a descending
    // result is the ascending one reversed.
    order += fmt::format("{}{} {}", i ? ", " : "", quoteIdentifier(index[i]), descending ? "DESC" : "ASC");
  }
  std::string loParams, hiParams;
  for (std::size_t i = 0; i < index.size(); ++i) {
    loParams += fmt::format("{}?{}", i ? ", " : "", i + 1);
    // Upper placeholders follow the lower ones: two fields give ?1, ?2 for lower and ?3, ?4 for
    // upper, which is the order of the binds below.
    hiParams += fmt::format("{}?{}", i ? ", " : "", index.size() + i + 1);
  }
  // Row values compare field by field, and a later field counts only when the earlier ones are
  // equal. With lower bound (1, 5), both (1, 9) and (2, 0) are in range, while (1, 4) is not.
  auto& stmt = db_.cached(fmt::format("SELECT {} FROM {} WHERE ({}) >= ({}) AND ({}) <= ({}) ORDER BY {}, {} {}",
                                      selectColumns(spec), quoteIdentifier(spec.name), columns, loParams, columns,
                                      hiParams, order, quoteIdentifier(spec.key), descending ? "DESC" : "ASC"));
  int n = 0;
  for (const auto& v : lo) bindValue(stmt, ++n, v);
  for (const auto& v : hi) bindValue(stmt, ++n, v);
  auto rows = collect(stmt, spec);
  stmt.reset();
  return rows;
}

// ---- Replica ----

Replica::Replica(std::filesystem::path file, std::string name) : file_(std::move(file)), name_(std::move(name)) {}

Replica::~Replica() = default;

Result<std::shared_ptr<Replica>> Replica::openFile(const std::filesystem::path& file, std::string name) {
  // The constructor is private and out of reach for make_shared, hence the plain new.
  std::shared_ptr<Replica> replica(new Replica(file, std::move(name)));
  try {
    replica->db_ = sqlite::openPrivateDatabase(file);  // the journal files SQLite makes take the same mode
    auto& db = *replica->db_;
    db.exec("PRAGMA synchronous = NORMAL");
    // A full pull writes tens of megabytes in one transaction; a 16 MB page cache keeps the hot
    // index pages in memory (larger caches measured slower: page allocation dominates).
    db.exec("PRAGMA cache_size = -16384");
    // The version is checked before migrating, so a file with a newer schema is refused and not
    // run through older migration steps.
    int version = replicaSchemaVersion(db);
    if (version > REPLICA_VERSION)
      return fail(
          ErrorCategory::Conflict,
          fmt::format("replica {} was written by a newer version of the program (schema {})", replica->name_, version));
    migrateReplica(db);
    repairReplicaIndexes(db);  // a load cut short may have left a table without its indexes
    // Installed after migration and repair, so their changes are not recorded. SQLite calls the
    // hook while a statement is still running, so it only notes the table name and leaves
    // listeners for after the commit.
    sqlite3_update_hook(
        db.handle(),
        [](void* self, int, const char*, const char* table, sqlite3_int64) {
          static_cast<Replica*>(self)->changed_.insert(table);
        },
        replica.get());
  } catch (const std::exception& e) {
    diag::error("[replica]", "could not open {}: {}", replica->name_, e.what());
    return fail(ErrorCategory::Storage, fmt::format("Penyimpanan lokal tidak dapat dibuka ({})", e.what()));
  }
  return replica;
}

bool Replica::isOpen() const {
  CHECK_SEQUENCE(sequence_);
  return db_ != nullptr;
}

void Replica::close() {
  CHECK_SEQUENCE(sequence_);
  // A running body still holds a ReplicaTx that refers to the connection released below. After a
  // close, transact answers with a Storage error.
  if (depth_ > 0) throw std::logic_error("closing a replica inside its own transaction");
  db_.reset();
}

void Replica::undo(sqlite::Connection& db, bool outermost, const std::string& savepoint) {
  // Some failures (disk full, I/O) already ended the transaction; errors here are ignored.
  if (outermost) {
    if (!sqlite3_get_autocommit(db.handle())) sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    // These changes were undone, so their names must not reach listeners with a later commit.
    changed_.clear();
  } else {
    // ROLLBACK TO undoes the work but leaves the savepoint on SQLite's stack; RELEASE takes it
    // off.
    std::string sql = "ROLLBACK TO " + savepoint + "; RELEASE " + savepoint;
    sqlite3_exec(db.handle(), sql.c_str(), nullptr, nullptr, nullptr);
  }
}

// Success means that the database did not fail, not that anything was kept. A body answering false
// is rolled back and still gives success, which run relies on to return the Error held in its own
// result.
Result<void> Replica::transact(bool writable, const std::function<bool(ReplicaTx&)>& body) {
  CHECK_SEQUENCE(sequence_);
  TableSet committed;
  {
    if (!db_) return fail(ErrorCategory::Storage, fmt::format("replica {} is closed", name_));
    auto& db = *db_;
    const bool outermost = depth_ == 0;
    // The outermost transaction decides, not the nearest one: a write inside a read inside a write
    // is allowed.
    if (!outermost && writable && !outerWritable_)
      throw std::logic_error("write transaction nested inside a read transaction");
    if (outermost) outerWritable_ = writable;
    // Uses depth_ before it is raised, so the first nested call gets nested1 and the next one
    // inside it nested2, and each undo addresses its own level.
    const std::string savepoint = fmt::format("nested{}", depth_);
    try {
      // BEGIN IMMEDIATE asks for the write lock at once, so a busy database fails here, before the
      // body has run.
      if (outermost)
        db.exec(writable ? "BEGIN IMMEDIATE" : "BEGIN");
      else
        db.exec("SAVEPOINT " + savepoint);
    } catch (const std::exception& e) {
      return fail(ErrorCategory::Storage, fmt::format("Penyimpanan lokal sibuk atau rusak ({})", e.what()));
    }
    // Raised only once the transaction or savepoint exists; each way out of the body lowers it
    // again.
    ++depth_;
    ReplicaTx tx(db, writable, name_);
    bool keep = false;
    std::optional<Error> failure;
    try {
      keep = body(tx);
    } catch (const SqliteError& e) {
      failure = Error(ErrorCategory::Storage, fmt::format("Penyimpanan lokal gagal ({})", e.what()));
    } catch (const nlohmann::json::exception& e) {
      failure = Error(ErrorCategory::Storage, fmt::format("Data tersimpan tidak terbaca ({})", e.what()));
    } catch (...) {
      // Without this the next transaction would take itself for a nested one.
      --depth_;
      undo(db, outermost, savepoint);
      throw;  // programmer errors keep travelling
    }
    --depth_;
    if (keep && !failure) {
      try {
        if (outermost) {
          db.exec("COMMIT");
          // The swap empties changed_ for the next transaction and keeps the names for the
          // notification below.
          committed.swap(changed_);
        } else {
          // This makes nothing permanent yet; the changed names wait in changed_ for the outermost
          // commit.
          db.exec("RELEASE " + savepoint);
        }
      } catch (const SqliteError& e) {
        failure = Error(ErrorCategory::Storage, fmt::format("Penyimpanan lokal gagal ({})", e.what()));
      }
    }
    // A failed COMMIT comes through here as well, since it can leave the transaction open.
    if (!keep || failure) undo(db, outermost, savepoint);
    if (failure) {
      diag::warn("[replica]", "{}: transaction rolled back: {}", name_, failure->message);
      return std::unexpected(std::move(*failure));
    }
  }
  // Names are present only after an outermost commit, when depth_ is zero again, so a listener can
  // start a transaction of its own.
  if (!committed.empty()) notify(committed);
  return {};
}

Subscription Replica::subscribe(ChangeListener listener) {
  CHECK_SEQUENCE(sequence_);
  return listeners_.add(std::move(listener));
}

void Replica::notify(const TableSet& tables) { listeners_.notify("[replica]", "change listener threw", tables); }

}  // namespace lumbara
