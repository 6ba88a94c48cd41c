#pragma once
// A thin layer over libpq: text parameters in, rows of optional texts out. Every query is
// parameterised; values never become part of the SQL text. Failures are Error values: Unavailable
// when the server cannot be reached, Conflict for a unique violation, Busy for a serialisation
// failure or deadlock, Storage otherwise; the SQLSTATE is kept in the detail ("sqlState").
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"

struct pg_conn;

namespace lumbara::pg {

using Param = std::optional<std::string>;

struct Rows {
  std::vector<std::string> columns;
  std::vector<std::vector<std::optional<std::string>>> values;
  std::size_t affected = 0;

  bool empty() const { return values.empty(); }
  std::size_t size() const { return values.size(); }
  // The named column of a row (nullopt for NULL). An unknown column is a programmer error (throws).
  const std::optional<std::string>& at(std::size_t row, std::string_view column) const;
  std::string text(std::size_t row, std::string_view column) const;      // "" for NULL
  std::int64_t integer(std::size_t row, std::string_view column) const;  // 0 for NULL
  bool boolean(std::size_t row, std::string_view column) const;          // "t"
  Json textOrNull(std::size_t row, std::string_view column) const;
};

class Connection {
 public:
  static Result<std::unique_ptr<Connection>> open(const std::string& conninfo);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Result<Rows> exec(std::string_view sql, const std::vector<Param>& params = {});
  // Several parameterised statements sent at once and answered in order: one wait on the database
  // instead of one per statement. The first failure is the answer (the statements after it are not
  // run); inside a transaction it leaves the transaction failed, as exec would.
  struct Statement {
    std::string sql;
    std::vector<Param> params;
  };
  Result<std::vector<Rows>> execAll(const std::vector<Statement>& statements);
  // Several statements without parameters in one go (schema scripts).
  Result<void> script(std::string_view sql);
  bool healthy() const;

 private:
  explicit Connection(pg_conn* conn) : conn_(conn) {}
  // The prepared statement for a query text, prepared on first use. Parsing and planning the same
  // statements over and over costs the database more than running them.
  Result<const std::string*> preparedFor(const std::string& sql, int paramCount);

  pg_conn* conn_;
  std::unordered_map<std::string, std::string> prepared_;
};

// One transaction on a connection: begun by `begin`, kept by `commit`, rolled back when it ends
// without one (an early return, an error, an exception).
class Transaction {
 public:
  [[nodiscard]] static Result<Transaction> begin(Connection& db);
  Transaction(Transaction&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  [[nodiscard]] Result<void> commit();
  // Ends it without keeping its changes.
  void rollback();

 private:
  explicit Transaction(Connection& db) : db_(&db) {}
  Connection* db_;
};

inline constexpr std::string_view UNIQUE_VIOLATION = "23505";
bool isUniqueViolation(const Error& error);

}  // namespace lumbara::pg
