/*
 * Answers a pull: reads the query into a request, then walks the tables in pull order and collects
 * the rows changed after each table's cursor. Two limits apply together, one per table and one
 * shared by the whole answer, so a large backlog arrives over several pulls; each table returns
 * its new cursor and whether more rows wait. A request with salesFrom reads only sales.
 * bumpReplicaEpoch stands apart and raises a number that the settings row carries to devices.
 */
#include "sync/sync_pull.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>

#include <fmt/format.h>

#include "base/clock.hpp"
#include "contract/tables.hpp"
#include "selling/sale_records.hpp"
#include "stock/stock_ledger.hpp"
#include "sync/replicated_rows.hpp"

namespace lumbara::service {

namespace {

constexpr std::string_view CURSOR_PREFIX = "c1.";

// Counts back over calendar days through sys_days, so month ends and leap years are handled: 90
// days before 2024-03-31 is 2024-01-01. The day must be a valid YYYY-MM-DD.
std::string daysBefore(const std::string& day, int days) {
  int y = 0;
  unsigned m = 0, d = 0;
  std::sscanf(day.c_str(), "%d-%u-%u", &y, &m, &d);
  std::chrono::sys_days date =
      std::chrono::year_month_day{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
  std::chrono::year_month_day earlier{date - std::chrono::days{days}};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(earlier.year()), static_cast<unsigned>(earlier.month()),
                     static_cast<unsigned>(earlier.day()));
}

// A missing or empty parameter gives the fallback. A number above the ceiling is lowered to it
// rather than refused, so limit=50000 becomes 10000. Zero, a minus sign, trailing text as in 10x
// and a number too large for size_t are refused.
Result<std::size_t> countParameter(const std::map<std::string, std::string>& query, const char* name,
                                   std::size_t fallback, std::size_t ceiling) {
  auto found = query.find(name);
  if (found == query.end() || found->second.empty()) return fallback;
  std::size_t value = 0;
  auto [end, error] = std::from_chars(found->second.data(), found->second.data() + found->second.size(), value);
  if (error != std::errc() || end != found->second.data() + found->second.size() || value == 0)
    return fail(ErrorCategory::Invalid, fmt::format("Parameter {} harus bilangan bulat positif", name));
  return std::min(value, ceiling);
}

// Whether the tables of the request are the whole list; otherwise those named, in pull order.
std::vector<std::string> requestedTables(const PullRequest& request) {
  std::vector<std::string> tables;
  // Looping over PULL_TABLES rather than over the request fixes the order, and a name the client
  // gives twice is not read twice.
  for (auto table : tables::PULL_TABLES)
    if (request.tables.empty() ||
        std::find(request.tables.begin(), request.tables.end(), table) != request.tables.end())
      tables.emplace_back(table);
  return tables;
}

Result<ChangePage> settingsChanges(pg::Connection& db, const PullScope& scope, std::int64_t after) {
  ChangePage answer;
  // With no newer settings row, the cursor is handed back unchanged.
  answer.last = after;
  ASSIGN_OR_RETURN(auto found, db.exec("SELECT row::text AS row, seq FROM tenant_settings "
                                       "WHERE tenant_id = $1 AND seq > $2",
                                       {scope.tenantId, std::to_string(after)}));
  if (found.empty()) return answer;
  Json row = Json::parse(found.text(0, "row"));
  if (!row.is_object()) row = Json::object();
  row["tenantId"] = scope.tenantId;
  // A missing or non-integer epoch is sent as 1, the same value bumpReplicaEpoch starts counting
  // from.
  if (!row.contains("replicaEpoch") || !row["replicaEpoch"].is_number_integer()) row["replicaEpoch"] = 1;
  answer.rows.push_back(std::move(row));
  answer.last = found.integer(0, "seq");
  return answer;
}

}  // namespace

std::string cursorText(std::int64_t sequence) { return fmt::format("{}{}", CURSOR_PREFIX, sequence); }

// Reads back what cursorText wrote: c1.42 gives 42. Another prefix, trailing characters, an
// overflow or a negative number gives 0.
std::int64_t cursorSequence(std::string_view cursor) {
  if (!cursor.starts_with(CURSOR_PREFIX)) return 0;
  cursor.remove_prefix(CURSOR_PREFIX.size());
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(cursor.data(), cursor.data() + cursor.size(), value);
  if (error != std::errc() || end != cursor.data() + cursor.size() || value < 0) return 0;
  return value;
}

Result<PullRequest> readPullRequest(const std::map<std::string, std::string>& query) {
  PullRequest request;
  if (auto cursors = query.find("cursors"); cursors != query.end() && !cursors->second.empty()) {
    auto parsed = parseJson(cursors->second, JsonLimits{64 * 1024, 4, 1000});
    if (!parsed || !parsed->is_object()) return fail(ErrorCategory::Invalid, "Parameter cursors tidak terbaca");
    // Entries for unknown tables or with a non-text cursor are dropped, not refused; a known table
    // left without a cursor is pulled from 0.
    for (const auto& [table, cursor] : parsed->items())
      if (tables::isPullTableKey(table) && cursor.is_string()) request.cursors[table] = cursor.get<std::string>();
  }
  if (auto seen = query.find("costSeen"); seen != query.end() && !seen->second.empty()) {
    if (seen->second != "0" && seen->second != "1")
      return fail(ErrorCategory::Invalid, "Parameter costSeen harus 0 atau 1");
    // Stays empty when the parameter is absent, which pullAnswer tells apart from an explicit 0.
    request.costSeen = seen->second == "1";
  }
  if (auto list = query.find("tables"); list != query.end()) {
    std::string_view rest = list->second;
    while (!rest.empty()) {
      auto comma = rest.find(',');
      std::string_view name = rest.substr(0, comma);
      // Tables this service does not know are left out: a newer client may ask for more.
      if (tables::isPullTableKey(name)) request.tables.emplace_back(name);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
  }
  ASSIGN_OR_RETURN(request.limit, countParameter(query, "limit", PULL_DEFAULT_LIMIT, PULL_MAX_LIMIT));
  // Default and ceiling are the same here, so a client can lower the row budget but not raise it.
  ASSIGN_OR_RETURN(request.maxRows, countParameter(query, "maxRows", PULL_DEFAULT_MAX_ROWS, PULL_DEFAULT_MAX_ROWS));
  if (auto from = query.find("salesFrom"); from != query.end() && !from->second.empty()) {
    if (!isIsoDate(from->second)) return fail(ErrorCategory::Invalid, "Parameter salesFrom harus tanggal YYYY-MM-DD");
    request.salesFrom = from->second;
  }
  return request;
}

Result<Json> pullAnswer(pg::Connection& db, const PullScope& scope, const PullRequest& request) {
  std::string windowFrom = daysBefore(scope.today, REPLICATION_WINDOW_DAYS);
  std::vector<std::string> names =
      request.salesFrom ? std::vector<std::string>{std::string(tables::SALES)} : requestedTables(request);
  Json tablesAnswer = Json::object();
  bool anyMore = false;
  // Shared by the tables in turn: with the defaults, two tables of 10000 rows use up the 20000,
  // and the tables after them come back empty with hasMore true and the cursor they started from,
  // to be asked for again.
  std::size_t budget = request.maxRows;
  for (const auto& table : names) {
    auto held = request.cursors.find(table);
    // A table without a cursor starts at 0. For stock movements an absent costSeen leaves the
    // cursor as it is; only an explicit 0 can reset it.
    std::int64_t after = held == request.cursors.end() ? 0 : cursorSequence(held->second);
    // Rows pulled without cost prices are sent again once the caller may see them.
    if (table == tables::STOCK_MOVEMENTS && scope.costVisible && request.costSeen == false) after = 0;
    ChangePage answer;
    answer.last = after;
    if (budget == 0) {
      answer.more = true;
    } else if (table == tables::TENANT_SETTINGS) {
      ASSIGN_OR_RETURN(answer, settingsChanges(db, scope, after));
    } else if (table == tables::STOCK_MOVEMENTS) {
      ASSIGN_OR_RETURN(answer,
                       movementChanges(db, scope.tenantId, after, std::min(request.limit, budget), scope.costVisible));
    } else if (table == tables::SALES) {
      // A device pulling sales for the first time gets the closed ones of the window only; changes to
      // sales it may hold always come. A backfill asks for the sales from a date on.
      SaleWindow window{.orderedFrom = request.salesFrom};
      // An unreadable cursor also reads as 0, so a device starting over gets the window too.
      if (after == 0 && !request.salesFrom) window.closedBefore = windowFrom;
      ASSIGN_OR_RETURN(answer, saleChanges(db, scope.tenantId, after, std::min(request.limit, budget), window));
    } else if (table == tables::CASH_ENTRIES) {
      ASSIGN_OR_RETURN(answer, cashEntryChanges(db, scope.tenantId, after, std::min(request.limit, budget)));
    } else {
      ASSIGN_OR_RETURN(answer, rowChanges(db, scope.tenantId, table, after, std::min(request.limit, budget)));
    }
    // The budget is unsigned; min keeps it from wrapping round if a page holds more rows than were
    // left.
    budget -= std::min(budget, answer.rows.size());
    anyMore = anyMore || answer.more;
    tablesAnswer[table] =
        Json{{"rows", std::move(answer.rows)}, {"cursor", cursorText(answer.last)}, {"hasMore", answer.more}};
  }
  Json answer = {{"tables", std::move(tablesAnswer)},
                 {"hasMore", anyMore},
                 {"windowFrom", windowFrom},
                 {"windowDays", REPLICATION_WINDOW_DAYS},
                 {"costVisible", scope.costVisible}};
  if (request.salesFrom) answer["salesFrom"] = *request.salesFrom;
  return answer;
}

// jsonb_set replaces this one key and leaves the other settings alone. An epoch of 4 becomes 5; a
// missing or non-numeric one counts as 1 and becomes 2.
Result<bool> bumpReplicaEpoch(pg::Connection& db, const std::string& tenantId) {
  ASSIGN_OR_RETURN(auto bumped, db.exec("UPDATE tenant_settings SET row = jsonb_set(row, '{replicaEpoch}', to_jsonb("
                                        "CASE WHEN jsonb_typeof(row->'replicaEpoch') = 'number' "
                                        "THEN (row->>'replicaEpoch')::bigint ELSE 1 END + 1)) "
                                        "WHERE tenant_id = $1::uuid",
                                        {tenantId}));
  return bumped.affected > 0;
}

}  // namespace lumbara::service
