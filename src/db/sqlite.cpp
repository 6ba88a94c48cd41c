/*
 * Wraps SQLite connections and prepared statements so that destructors release the handles, and
 * failures while opening, preparing, binding or stepping throw SqliteError with SQLite's own
 * message. A statement goes through bind, step, column reads and reset; those taken from the
 * connection's cache are reused instead of being compiled again. The connection must outlive the
 * statements prepared on it, because they read error text from its handle.
 */
#include "db/sqlite.hpp"

#include <sqlite3.h>

#include <memory>
#include <unordered_map>

#include <fmt/format.h>

#include "base/private_files.hpp"

namespace lumbara::sqlite {

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
  if (rc != SQLITE_OK) throw SqliteError(rc, fmt::format("{} (in: {})", sqlite3_errmsg(db), sql));
}

// The source gives up its handle, so only the new object finalises it.
Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) { other.stmt_ = nullptr; }

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

void Statement::check(int rc) const {
  if (rc != SQLITE_OK) throw SqliteError(rc, sqlite3_errmsg(db_));
}

Statement& Statement::bind(int index, std::nullptr_t) {
  check(sqlite3_bind_null(stmt_, index));
  return *this;
}
Statement& Statement::bind(int index, std::int64_t value) {
  check(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}
Statement& Statement::bind(int index, double value) {
  check(sqlite3_bind_double(stmt_, index, value));
  return *this;
}
Statement& Statement::bind(int index, std::string_view text) {
  check(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}
Statement& Statement::bindStatic(int index, std::string_view text) {
  check(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8));
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The message is copied before the reset, as later calls on the connection may overwrite its
  // error text.
  std::string message = sqlite3_errmsg(db_);
  sqlite3_reset(stmt_);
  throw SqliteError(rc, message);
}

void Statement::run() {
  // Rows that come back are stepped over and dropped; a failure leaves through step(), which has
  // already reset the statement.
  while (step()) {
  }
  reset();
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }
double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }
int Statement::columnType(int column) const { return sqlite3_column_type(stmt_, column); }
std::string_view Statement::textView(int column) const {
  // The text is fetched before its byte count, since the fetch may convert the value to UTF-8 and
  // change its length. NULL gives an empty view, so isNull is what tells it from empty text.
  auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (!data) return {};
  return {data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
}
std::string Statement::text(int column) const { return std::string(textView(column)); }

struct Connection::Cache {
  std::unordered_map<std::string, std::unique_ptr<Statement>> statements;
};

Connection::Connection(const std::filesystem::path& file) : cache_(new Cache) {
  int rc =
      sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // A throwing constructor runs no destructor, so the handle and the cache are released here.
    // The handle is null when SQLite had no memory for it, and closing null does nothing.
    std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close_v2(db_);
    delete cache_;
    throw SqliteError(rc, fmt::format("cannot open {}: {}", file.string(), message));
  }
  sqlite3_extended_result_codes(db_, 1);
}

Connection::~Connection() {
  delete cache_;  // finalises the cached statements before the connection closes
  sqlite3_close_v2(db_);
}

void Connection::exec(std::string_view sql) {
  char* error = nullptr;
  std::string text(sql);
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    std::string message = error ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    throw SqliteError(rc, message);
  }
}

Statement& Connection::cached(const std::string& sql) {
  // One SQL text has one statement, so asking for it again resets a use still under way. If
  // preparing throws, the slot stays null and the next call tries again.
  auto& slot = cache_->statements[sql];
  if (!slot)
    slot = std::make_unique<Statement>(db_, sql);
  else
    slot->reset();
  return *slot;
}

std::int64_t Connection::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }
int Connection::changes() const { return sqlite3_changes(db_); }

std::string quoteIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    // A quote inside the name is doubled: a"b becomes "a""b".
    if (c == '"')
      out += "\"\"";
    else
      out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::unique_ptr<Connection> openPrivateDatabase(const std::filesystem::path& file, int busyTimeoutMs) {
  ensurePrivateDir(file.parent_path());
  // The file is put in place before SQLite opens it, as SQLite would otherwise create it with its
  // own default permissions.
  ensurePrivateFile(file);
  auto db = std::make_unique<Connection>(file);
  sqlite3_busy_timeout(db->handle(), busyTimeoutMs);
  db->exec("PRAGMA journal_mode = WAL");
  return db;
}

}  // namespace lumbara::sqlite
