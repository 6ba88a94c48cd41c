#pragma once
// Rows of the replicated tables, as the write routes read and save them: the caller's store only,
// in the shape devices pull.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "router.hpp"

namespace lumbara::service {

// The row (locked for the rest of the request), or nullopt when the store has none with that id.
Result<std::optional<Json>> rowOf(Context& c, std::string_view table, const std::string& id);
// Live rows of a table whose `field` equals `value`, by id.
Result<std::vector<Json>> liveRowsWhere(Context& c, std::string_view table, std::string_view field,
                                        const std::string& value);
Result<void> saveRow(Context& c, std::string_view table, const Json& row);
// Present and not deleted.
bool live(const std::optional<Json>& row);

}  // namespace lumbara::service
