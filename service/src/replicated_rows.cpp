/*
 * Stores rows as JSON documents in one shared table, keyed by store, table name and id. The store
 * comes from `c.caller`, so these functions need a signed-in route. Reads and writes run on the
 * request's connection and so belong to the transaction the router opens and ends.
 */
#include "replicated_rows.hpp"

#include <stdexcept>

#include <fmt/format.h>

#include "contract/tables.hpp"
#include "store_model.hpp"

namespace lumbara::service {

namespace {

// Sales and cash entries live in their own tables; reaching them here is a mistake in the caller.
std::string documentTable(std::string_view table) {
  // Thrown inside a handler, this reaches the router's catch, which answers 500.
  if (table == tables::SALES || table == tables::CASH_ENTRIES)
    throw std::logic_error(fmt::format("{} are not kept as documents", table));
  return std::string(table);
}

}  // namespace

Result<std::optional<Json>> rowOf(Context& c, std::string_view table, const std::string& id) {
  ASSIGN_OR_RETURN(auto found, c.db.exec("SELECT row::text AS row FROM replicated_rows "
                                         "WHERE tenant_id = $1 AND table_name = $2 AND id = $3 FOR UPDATE",
                                         {c.caller->tenantId, documentTable(table), id}));
  if (found.empty()) return std::optional<Json>();
  auto parsed = parseJson(found.text(0, "row"));
  // A document that cannot be parsed is reported as absent, just like a missing id.
  if (!parsed) return std::optional<Json>();
  return std::optional<Json>(std::move(*parsed));
}

// Live rows of a table whose `field` equals `value`.
Result<std::vector<Json>> liveRowsWhere(Context& c, std::string_view table, std::string_view field,
                                        const std::string& value) {
  // `->>` yields text, so a stored number 5 matches the value "5". It also gives SQL NULL for a
  // missing deletedAt as well as a null one.
  ASSIGN_OR_RETURN(auto found,
                   c.db.exec(fmt::format("SELECT row::text AS row FROM replicated_rows WHERE tenant_id = $1 "
                                         "AND table_name = $2 AND row->>'{}' = $3 "
                                         "AND row->>'deletedAt' IS NULL ORDER BY id",
                                         field),
                             {c.caller->tenantId, documentTable(table), value}));
  std::vector<Json> rows;
  for (std::size_t i = 0; i < found.size(); ++i)
    if (auto parsed = parseJson(found.text(i, "row"))) rows.push_back(std::move(*parsed));
  return rows;
}

Result<void> saveRow(Context& c, std::string_view table, const Json& row) {
  // Replaces the whole document on conflict without merging, so `row` must be complete and carry a
  // text `id`.
  RETURN_IF_ERROR(
      c.db.exec("INSERT INTO replicated_rows (tenant_id, table_name, id, row) VALUES ($1, $2, $3, $4::jsonb) "
                "ON CONFLICT (tenant_id, table_name, id) DO UPDATE SET row = excluded.row",
                {c.caller->tenantId, documentTable(table), row["id"].get<std::string>(), row.dump()}));
  return {};
}

// The const lookup requires the deletedAt key to exist; promoRowOf writes it even when null.
bool live(const std::optional<Json>& row) { return row && (*row)["deletedAt"].is_null(); }

}  // namespace lumbara::service
