/*
 * Stores and reads synchronised rows as JSON documents, with customers in a table of their own and
 * the other kinds together in replicated_rows under a table name. Each query picks its branch
 * through ownTable, and sharedTable guards the shared one. A change normally reads with rowOf,
 * which locks the row, and writes with saveRow in the same transaction; rowChanges later hands
 * changed rows to devices page by page. The Context overloads take the connection and store from
 * the request.
 */
#include "sync/replicated_rows.hpp"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

#include "contract/tables.hpp"
#include "platform/store_model.hpp"

namespace lumbara::service {

namespace {

// Sales and cash entries live in their own tables; reaching them here is a mistake in the caller.
std::string sharedTable(std::string_view table) {
  if (table == tables::SALES || table == tables::CASH_ENTRIES)
    throw std::logic_error(fmt::format("{} are not kept as documents", table));
  return std::string(table);
}

// The first branch of every query here names the customers table outright, so a further table of
// its own needs new branches as well as a change to this test.
bool ownTable(std::string_view table) { return table == tables::CUSTOMERS; }

// Text that does not parse is left out, so the result can be shorter than what was found, and
// rowOf then answers as if the row were absent.
std::vector<Json> parsedRows(const pg::Rows& found) {
  std::vector<Json> rows;
  rows.reserve(found.size());
  for (std::size_t i = 0; i < found.size(); ++i)
    if (auto parsed = parseJson(found.text(i, "row"))) rows.push_back(std::move(*parsed));
  return rows;
}

}  // namespace

// FOR UPDATE holds the row until the transaction ends, so a concurrent change waits instead of
// overwriting from a stale copy. An absent row gives an empty optional, and then there is nothing
// to lock.
Result<std::optional<Json>> rowOf(pg::Connection& db, const std::string& tenantId, std::string_view table,
                                  const std::string& id) {
  ASSIGN_OR_RETURN(auto found,
                   ownTable(table)
                       ? db.exec("SELECT row::text AS row FROM customers WHERE tenant_id = $1 AND id = $2 FOR UPDATE",
                                 {tenantId, id})
                       : db.exec("SELECT row::text AS row FROM replicated_rows "
                                 "WHERE tenant_id = $1 AND table_name = $2 AND id = $3 FOR UPDATE",
                                 {tenantId, sharedTable(table), id}));
  auto rows = parsedRows(found);
  if (rows.empty()) return std::optional<Json>();
  return std::optional<Json>(std::move(rows.front()));
}

// The given document replaces the stored one whole, without merging fields, so a caller changing
// one field must pass the complete row. The row must carry its id as a string.
Result<void> saveRow(pg::Connection& db, const std::string& tenantId, std::string_view table, const Json& row) {
  const std::string id = row["id"].get<std::string>();
  RETURN_IF_ERROR(ownTable(table)
                      ? db.exec("INSERT INTO customers (tenant_id, id, row) VALUES ($1, $2, $3::jsonb) "
                                "ON CONFLICT (tenant_id, id) DO UPDATE SET row = excluded.row, updated_at = now()",
                                {tenantId, id, row.dump()})
                      : db.exec("INSERT INTO replicated_rows (tenant_id, table_name, id, row) "
                                "VALUES ($1, $2, $3, $4::jsonb) "
                                "ON CONFLICT (tenant_id, table_name, id) DO UPDATE SET row = excluded.row",
                                {tenantId, sharedTable(table), id, row.dump()}));
  return {};
}

Result<ChangePage> rowChanges(pg::Connection& db, const std::string& tenantId, std::string_view table,
                              std::int64_t after, std::size_t take) {
  // One row beyond `take` is asked for because documentPage reads it as the sign that more follow.
  // With after 40, take 2 and changes 41, 43 and 44, the page holds 41 and 43, `last` is 43 and
  // `more` is true; the next pull starts after 43. Ordering by seq keeps that cursor from skipping
  // rows.
  ASSIGN_OR_RETURN(auto found, ownTable(table) ? db.exec("SELECT row::text AS row, seq FROM customers "
                                                         "WHERE tenant_id = $1 AND seq > $2 ORDER BY seq LIMIT $3",
                                                         {tenantId, std::to_string(after), std::to_string(take + 1)})
                                               : db.exec("SELECT row::text AS row, seq FROM replicated_rows "
                                                         "WHERE tenant_id = $1 AND table_name = $4 AND seq > $2 "
                                                         "ORDER BY seq LIMIT $3",
                                                         {tenantId, std::to_string(after), std::to_string(take + 1),
                                                          sharedTable(table)}));
  return documentPage(found, after, take);
}

// The caller must be set on the context, as its tenant id limits the query to one store.
Result<std::optional<Json>> rowOf(Context& c, std::string_view table, const std::string& id) {
  return rowOf(c.db, c.caller->tenantId, table, id);
}

Result<void> saveRow(Context& c, std::string_view table, const Json& row) {
  return saveRow(c.db, c.caller->tenantId, table, row);
}

// Compares the field as text, so a stored number 5 matches "5", and a row without the field never
// matches. A deletedAt that is missing or JSON null counts as not deleted. Unlike rowOf, this
// takes no row locks.
Result<std::vector<Json>> liveRowsWhere(Context& c, std::string_view table, std::string_view field,
                                        const std::string& value) {
  ASSIGN_OR_RETURN(auto found, ownTable(table) ? c.db.exec(fmt::format("SELECT row::text AS row FROM customers "
                                                                       "WHERE tenant_id = $1 AND row->>'{}' = $2 "
                                                                       "AND row->>'deletedAt' IS NULL ORDER BY id",
                                                                       field),
                                                           {c.caller->tenantId, value})
                                               : c.db.exec(fmt::format("SELECT row::text AS row FROM replicated_rows "
                                                                       "WHERE tenant_id = $1 AND table_name = $2 "
                                                                       "AND row->>'{}' = $3 "
                                                                       "AND row->>'deletedAt' IS NULL ORDER BY id",
                                                                       field),
                                                           {c.caller->tenantId, sharedTable(table), value}));
  return parsedRows(found);
}

// Takes the result of rowOf directly: an absent row and a row marked deleted both give false.
bool live(const std::optional<Json>& row) { return row && (*row)["deletedAt"].is_null(); }

}  // namespace lumbara::service
