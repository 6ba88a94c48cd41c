#pragma once
// Stored rows read as records. A row that does not decode (written by another version, or damaged)
// is left out of what is shown but never silently: it is noted once with its table and id, so the
// device's log says which row is missing and why.
#include <optional>
#include <string_view>

#include "base/error.hpp"
#include "base/json.hpp"
#include "base/records.hpp"

namespace lumbara {

// Notes a stored row that could not be read (once per table, id and reason).
void noteUnreadableRow(std::string_view table, const Json& row, const Error& error);

template <class T>
std::optional<T> storedRow(std::string_view table, const Json& row) {
  auto record = fromJson<T>(row);
  if (record) return std::move(*record);
  noteUnreadableRow(table, row, record.error());
  return std::nullopt;
}

}  // namespace lumbara
