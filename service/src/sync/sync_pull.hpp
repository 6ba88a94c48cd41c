#pragma once
// The pull: every replicated row of a store changed after the cursor a device holds for its table.
// A cursor is the store's change number of the last row delivered ("c1.{number}"); the numbers of a
// store are committed in order, so a cursor never passes a change that commits later.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"
#include "db/pg.hpp"

namespace lumbara::service {

inline constexpr std::size_t PULL_DEFAULT_LIMIT = 10000;  // rows per table in one answer
inline constexpr std::size_t PULL_MAX_LIMIT = 10000;
inline constexpr std::size_t PULL_DEFAULT_MAX_ROWS = 20000;  // rows in one answer, all tables together
inline constexpr int REPLICATION_WINDOW_DAYS = 90;

struct PullRequest {
  std::map<std::string, std::string, std::less<>> cursors;  // table → cursor text
  std::optional<bool> costSeen;
  std::vector<std::string> tables;  // in pull order; empty → all
  std::size_t limit = PULL_DEFAULT_LIMIT;
  std::size_t maxRows = PULL_DEFAULT_MAX_ROWS;
  std::optional<std::string> salesFrom;  // backfill of older sales
};

// The query of GET /sync/pull; unreadable parameters are Invalid with a message.
Result<PullRequest> readPullRequest(const std::map<std::string, std::string>& query);

struct PullScope {
  std::string tenantId;
  bool costVisible = false;  // the caller may see cost prices
  std::string today;         // YYYY-MM-DD, the service's day
};

// The answer without `appGate` and `serverTime`, which the route adds.
Result<Json> pullAnswer(pg::Connection& db, const PullScope& scope, const PullRequest& request);

std::string cursorText(std::int64_t sequence);
// The change number of a cursor; an unreadable cursor starts the table over (rows are rewritten whole).
std::int64_t cursorSequence(std::string_view cursor);

// Whether a data generation bump took place (false: no such store).
Result<bool> bumpReplicaEpoch(pg::Connection& db, const std::string& tenantId);

}  // namespace lumbara::service
