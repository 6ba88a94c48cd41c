#pragma once
// A thin layer over libpq: text parameters in, rows of optional texts out. Every query is
// parameterised; values never become part of the SQL text.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/error.hpp"
#include "lib/json.hpp"

struct pg_conn;

namespace lumbara::pg {

using Param = std::optional<std::string>;

struct Rows {
  std::vector<std::string> columns;
  std::vector<std::vector<std::optional<std::string>>> values;
  std::size_t affected = 0;

  bool empty() const { return values.empty(); }
  std::size_t size() const { return values.size(); }
  // The named column of a row (nullopt for NULL); throws for an unknown column.
  const std::optional<std::string>& at(std::size_t row, std::string_view column) const;
  std::string text(std::size_t row, std::string_view column) const;  // "" for NULL
};

class Connection {
 public:
  static Result<std::unique_ptr<Connection>> open(const std::string& conninfo);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Result<Rows> exec(std::string_view sql, const std::vector<Param>& params = {});
  // Several statements without parameters in one go (schema scripts).
  Result<void> script(std::string_view sql);
  // For statements that must succeed (migrations): throws on failure.
  Rows must(std::string_view sql, const std::vector<Param>& params = {});
  bool healthy() const;

 private:
  explicit Connection(pg_conn* conn) : conn_(conn) {}
  pg_conn* conn_;
};

// SQLSTATE of a failed statement, kept in Error::code (e.g. "23505" unique violation).
inline constexpr std::string_view UNIQUE_VIOLATION = "23505";

}  // namespace lumbara::pg
