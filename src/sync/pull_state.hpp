#pragma once
// What the pull keeps in the replica's meta: the cursor of each pulled table, the data generation
// (epoch), whether cost prices came with the stock movements, the service's replication window,
// how far back older sales were fetched, and when pulls last finished.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/json.hpp"
#include "base/records.hpp"
#include "store/replica.hpp"

namespace lumbara {

namespace meta {
inline constexpr std::string_view PULL_CURSORS = "pullCursors";
inline constexpr std::string_view REPLICA_EPOCH = "replicaEpoch";
inline constexpr std::string_view PULL_COST_VISIBLE = "pullCostVisible";
inline constexpr std::string_view PULL_WINDOW = "pullWindow";
inline constexpr std::string_view SALES_BACKFILL = "salesBackfill";
inline constexpr std::string_view LAST_PULL_AT = "lastPullAt";
inline constexpr std::string_view LAST_FULL_RESYNC_AT = "lastFullResyncAt";
}  // namespace meta

// Pulled table → opaque cursor text; absent → an empty object.
Json getPullCursors(ReplicaTx& tx);
// Overlays `entries` on the stored cursors, writes them back and answers them.
Json mergePullCursors(ReplicaTx& tx, const Json& entries);
void clearPullCursors(ReplicaTx& tx);

std::optional<std::int64_t> getReplicaEpoch(ReplicaTx& tx);
void setReplicaEpoch(ReplicaTx& tx, std::int64_t epoch);
void clearReplicaEpoch(ReplicaTx& tx);

std::optional<bool> getPullCostVisible(ReplicaTx& tx);
void setPullCostVisible(ReplicaTx& tx, bool visible);

struct PullWindow {
  std::int64_t days = 0;
  std::string from;
  static constexpr std::string_view kRecordName = "PullWindow";
  static constexpr auto fields() {
    return std::tuple{field("days", &PullWindow::days), field("from", &PullWindow::from)};
  }
};
// A window from the service's answer: a positive whole number of days and a non-empty start.
std::optional<PullWindow> pullWindowOf(const Json& days, const Json& from);
std::optional<PullWindow> getPullWindow(ReplicaTx& tx);
// Written only when valid; answers whether it was.
bool setPullWindow(ReplicaTx& tx, const Json& days, const Json& from);

// The earliest sales date fetched outside the window, or "all"; it only ever moves earlier.
std::optional<std::string> getSalesBackfill(ReplicaTx& tx);
void setSalesBackfill(ReplicaTx& tx, std::string_view mark);

std::optional<std::string> getLastPullAt(ReplicaTx& tx);
void setLastPullAt(ReplicaTx& tx, std::string_view at);
std::optional<std::string> getLastFullResyncAt(ReplicaTx& tx);
void setLastFullResyncAt(ReplicaTx& tx, std::string_view at);

}  // namespace lumbara
