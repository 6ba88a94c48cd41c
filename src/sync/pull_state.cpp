/*
 * Keeps the pull's bookkeeping under the replica's meta keys, through the caller's transaction, so
 * it can commit or fail together with the rows it describes. Structured values are stored as JSON
 * and checked again on reading, so a malformed one reads as absent. The sales mark also reads its
 * stored value before writing, to refuse a step forward.
 */
#include "sync/pull_state.hpp"

#include "store/replica_meta.hpp"

namespace lumbara {

Json getPullCursors(ReplicaTx& tx) {
  Json cursors = readJSON(tx, meta::PULL_CURSORS);
  return cursors.is_object() ? cursors : Json::object();
}

// A table missing from the entries keeps its cursor: {items: i1, sales: s1} overlaid with {items:
// i2} gives {items: i2, sales: s1}.
Json mergePullCursors(ReplicaTx& tx, const Json& entries) {
  Json cursors = getPullCursors(tx);
  if (entries.is_object())
    for (const auto& [table, cursor] : entries.items()) cursors[table] = cursor;
  writeJSON(tx, meta::PULL_CURSORS, cursors);
  return cursors;
}

void clearPullCursors(ReplicaTx& tx) { clearRaw(tx, {meta::PULL_CURSORS}); }

std::optional<std::int64_t> getReplicaEpoch(ReplicaTx& tx) { return readInt(tx, meta::REPLICA_EPOCH); }
void setReplicaEpoch(ReplicaTx& tx, std::int64_t epoch) { writeRaw(tx, meta::REPLICA_EPOCH, std::to_string(epoch)); }
void clearReplicaEpoch(ReplicaTx& tx) { clearRaw(tx, {meta::REPLICA_EPOCH}); }

std::optional<bool> getPullCostVisible(ReplicaTx& tx) { return readFlag(tx, meta::PULL_COST_VISIBLE, "1", "0"); }
void setPullCostVisible(ReplicaTx& tx, bool visible) { writeRaw(tx, meta::PULL_COST_VISIBLE, visible ? "1" : "0"); }

// The string test has to come before get_ref, which throws on another JSON type.
std::optional<PullWindow> pullWindowOf(const Json& days, const Json& from) {
  auto whole = wholeNumber(days);
  if (!whole || *whole <= 0 || !from.is_string() || from.get_ref<const std::string&>().empty()) return std::nullopt;
  return PullWindow{*whole, from.get<std::string>()};
}

std::optional<PullWindow> getPullWindow(ReplicaTx& tx) {
  Json stored = readJSON(tx, meta::PULL_WINDOW);
  if (!stored.is_object()) return std::nullopt;
  // A missing member becomes null, which the shared check rejects.
  return pullWindowOf(stored.value("days", Json()), stored.value("from", Json()));
}

bool setPullWindow(ReplicaTx& tx, const Json& days, const Json& from) {
  auto window = pullWindowOf(days, from);
  if (!window) return false;
  writeJSON(tx, meta::PULL_WINDOW, toJson(*window));
  return true;
}

std::optional<std::string> getSalesBackfill(ReplicaTx& tx) {
  return nonEmptyText(readJSON(tx, meta::SALES_BACKFILL), "from");
}

void setSalesBackfill(ReplicaTx& tx, std::string_view mark) {
  if (mark.empty()) return;
  auto stored = getSalesBackfill(tx);
  if (stored) {
    if (*stored == "all") return;
    // Dates compare as text, which follows the calendar for year-month-day of fixed width. "all"
    // sorts after digits, so without its own test it would be dropped as later.
    if (mark != "all" && *stored <= mark) return;  // only ever moves to earlier dates
  }
  writeJSON(tx, meta::SALES_BACKFILL, Json{{"from", mark}});
}

std::optional<std::string> getLastPullAt(ReplicaTx& tx) { return readRaw(tx, meta::LAST_PULL_AT); }
void setLastPullAt(ReplicaTx& tx, std::string_view at) { writeRaw(tx, meta::LAST_PULL_AT, at); }
std::optional<std::string> getLastFullResyncAt(ReplicaTx& tx) { return readRaw(tx, meta::LAST_FULL_RESYNC_AT); }
void setLastFullResyncAt(ReplicaTx& tx, std::string_view at) { writeRaw(tx, meta::LAST_FULL_RESYNC_AT, at); }

}  // namespace lumbara
