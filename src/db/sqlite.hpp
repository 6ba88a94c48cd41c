#pragma once
// A thin RAII layer over the SQLite C API. Statement failures throw SqliteError; the layers above
// turn them into Error values at their transaction boundary, so nothing escapes the core as an
// exception.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace lumbara::sqlite {

class SqliteError : public std::runtime_error {
 public:
  SqliteError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement();

  Statement& bind(int index, std::nullptr_t);
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, double value);
  Statement& bind(int index, std::string_view text);        // copied by SQLite
  Statement& bindStatic(int index, std::string_view text);  // caller keeps text alive until reset

  // Advances; true while a row is available.
  bool step();
  // Steps once, expecting no row back.
  void run();
  void reset();

  bool isNull(int column) const;
  std::int64_t integer(int column) const;
  double real(int column) const;
  std::string text(int column) const;
  std::string_view textView(int column) const;  // valid until the next step
  int columnType(int column) const;

 private:
  void check(int rc) const;
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class Connection {
 public:
  // Opens (creating when missing) a database file.
  explicit Connection(const std::filesystem::path& file);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  void exec(std::string_view sql);
  Statement prepare(std::string_view sql) { return Statement(db_, sql); }
  // A cached prepared statement, reset and cleared of bindings, for statements run often.
  Statement& cached(const std::string& sql);
  std::int64_t lastInsertRowId() const;
  int changes() const;
  sqlite3* handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  struct Cache;
  Cache* cache_;
};

// Double-quotes an identifier for SQL text. Only names from our own schema reach here.
std::string quoteIdentifier(std::string_view name);

// Opens a database that may hold secrets: the file is created 0600 in a 0700 folder, waits up to
// `busyTimeoutMs` for other connections' locks, and runs in WAL mode.
std::unique_ptr<Connection> openPrivateDatabase(const std::filesystem::path& file, int busyTimeoutMs = 5000);

}  // namespace lumbara::sqlite
