#pragma once
// Rows of the replicated tables, as the write routes read and save them: the caller's store only,
// in the shape devices pull. Most tables share one table of JSON rows; customers (created offline at
// the counter, so ledger data) have a table of their own with constraints. Sales and cash entries are
// kept elsewhere (sale_records).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "db/pg.hpp"
#include "platform/router.hpp"
#include "sync/change_page.hpp"

namespace lumbara::service {

// The row (locked for the rest of the transaction), or nullopt when the store has none with that id.
Result<std::optional<Json>> rowOf(pg::Connection& db, const std::string& tenantId, std::string_view table,
                                  const std::string& id);
Result<void> saveRow(pg::Connection& db, const std::string& tenantId, std::string_view table, const Json& row);
// Rows changed after a change number, oldest change first.
Result<ChangePage> rowChanges(pg::Connection& db, const std::string& tenantId, std::string_view table,
                              std::int64_t after, std::size_t take);

// The same for the caller's store.
Result<std::optional<Json>> rowOf(Context& c, std::string_view table, const std::string& id);
Result<void> saveRow(Context& c, std::string_view table, const Json& row);
// Live rows of a table whose `field` equals `value`, by id.
Result<std::vector<Json>> liveRowsWhere(Context& c, std::string_view table, std::string_view field,
                                        const std::string& value);
// Present and not deleted.
bool live(const std::optional<Json>& row);

}  // namespace lumbara::service
