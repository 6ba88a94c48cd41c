/*
 * Warns about a stored row that cannot be decoded, and remembers it so that reading the same row
 * again stays quiet.
 */
#include "store/stored_rows.hpp"

#include <mutex>
#include <set>
#include <string>
#include <tuple>

#include "base/diagnostics.hpp"

namespace lumbara {

void noteUnreadableRow(std::string_view table, const Json& row, const Error& error) {
  const Json* id = row.is_object() && row.contains("id") ? &row["id"] : nullptr;
  std::string shownId = id == nullptr ? "(none)" : id->is_string() ? id->get<std::string>() : id->dump();
  // Kept for the whole process; the error text is part of the entry, so a different failure of one
  // row is noted again.
  static std::mutex mutex;
  static std::set<std::tuple<std::string, std::string, std::string>> noted;
  {
    std::lock_guard lock(mutex);
    if (!noted.emplace(std::string(table), shownId, error.message).second) return;
  }
  diag::warn("[replica]", "stored {} row {} cannot be read and is left out: {}", table, shownId, error.message);
}

}  // namespace lumbara
