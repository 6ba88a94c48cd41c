#pragma once
// The pull: asks the service for every row changed since the cursors this replica holds and writes
// each answer into the replica in one transaction, so cursors move only together with their rows.
//
// Failures are Error values whose detail names what went wrong ("type"):
//   TenantMismatchError  {expected, received, source: "token" | "response"}   (Conflict)
//   ReplicaEpochError    {held, served}                                        (Conflict)
//   PullStalledError     {round}                                               (Internal)
//   ApiAbortError / any error of the API client, as toError() describes it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cancellation.hpp"
#include "base/error.hpp"
#include "base/json.hpp"
#include "base/listeners.hpp"
#include "base/records.hpp"
#include "base/task.hpp"
#include "net/api_client.hpp"
#include "store/replica.hpp"

namespace lumbara {

inline constexpr int DEFAULT_MAX_ROUNDS = 500;
inline constexpr int BACKFILL_MAX_ROUNDS = 200;
inline constexpr int REPLICA_WINDOW_DAYS = 90;

inline constexpr std::string_view PULL_UNREADABLE = "Balasan sinkron tidak dapat dibaca";

bool isPullTableKey(std::string_view key);

struct ApplyOptions {
  std::optional<std::string> expectTenantId;
  bool stampLastPull = true;
  bool keepCursors = false;
  static constexpr std::string_view kRecordName = "ApplyOptions";
  static constexpr auto fields() {
    return std::tuple{field("expectTenantId", &ApplyOptions::expectTenantId),
                      fieldOr("stampLastPull", &ApplyOptions::stampLastPull),
                      fieldOr("keepCursors", &ApplyOptions::keepCursors)};
  }
};

struct ApplyResult {
  std::int64_t written = 0;
  std::int64_t skipped = 0;
  bool advanced = false;
  Json cursors = Json::object();
  static constexpr std::string_view kRecordName = "ApplyResult";
  static constexpr auto fields() {
    return std::tuple{field("written", &ApplyResult::written), field("skipped", &ApplyResult::skipped),
                      field("advanced", &ApplyResult::advanced), field("cursors", &ApplyResult::cursors)};
  }
};

// Writes one pull answer into the replica (all of it, or nothing when it fails).
Result<ApplyResult> applyPullResponse(Replica& replica, const Json& answer, const ApplyOptions& options);

struct PullOptions {
  std::optional<std::string> expectTenantId;
  std::vector<std::string> tables;  // empty: all
  std::optional<std::int64_t> limit, maxRows;
  std::optional<std::int64_t> maxRounds;  // pullAll only; DEFAULT_MAX_ROUNDS when absent
  static constexpr std::string_view kRecordName = "PullOptions";
  static constexpr auto fields() {
    return std::tuple{field("expectTenantId", &PullOptions::expectTenantId), fieldOr("tables", &PullOptions::tables),
                      field("limit", &PullOptions::limit), field("maxRows", &PullOptions::maxRows),
                      field("maxRounds", &PullOptions::maxRounds)};
  }
};

struct PullRound {
  std::int64_t written = 0;
  std::int64_t skipped = 0;
  bool advanced = false;
  Json cursors = Json::object();
  bool hasMore = false;
  Json serverTime, windowFrom, windowDays;  // as the service sent them, or null
  static constexpr std::string_view kRecordName = "PullRound";
  static constexpr auto fields() {
    return std::tuple{field("written", &PullRound::written),         field("skipped", &PullRound::skipped),
                      field("advanced", &PullRound::advanced),       field("cursors", &PullRound::cursors),
                      field("hasMore", &PullRound::hasMore),         fieldOr("serverTime", &PullRound::serverTime),
                      fieldOr("windowFrom", &PullRound::windowFrom), fieldOr("windowDays", &PullRound::windowDays)};
  }
};

struct PullProgress {
  std::int64_t round = 0;
  std::int64_t written = 0;  // this round
  std::int64_t total = 0;
  bool hasMore = false;
  bool coldStart = false;
  static constexpr std::string_view kRecordName = "PullProgress";
  static constexpr auto fields() {
    return std::tuple{field("round", &PullProgress::round), field("written", &PullProgress::written),
                      field("total", &PullProgress::total), field("hasMore", &PullProgress::hasMore),
                      field("coldStart", &PullProgress::coldStart)};
  }
};

struct PullSummary {
  std::int64_t rounds = 0;
  std::int64_t written = 0;
  std::int64_t skipped = 0;
  bool coldStart = false;
  bool drained = false;
  Json serverTime, windowFrom;
  static constexpr std::string_view kRecordName = "PullSummary";
  static constexpr auto fields() {
    return std::tuple{field("rounds", &PullSummary::rounds),          field("written", &PullSummary::written),
                      field("skipped", &PullSummary::skipped),        field("coldStart", &PullSummary::coldStart),
                      field("drained", &PullSummary::drained),        fieldOr("serverTime", &PullSummary::serverTime),
                      fieldOr("windowFrom", &PullSummary::windowFrom)};
  }
};

struct BackfillResult {
  std::int64_t written = 0;
  std::string from;
  static constexpr std::string_view kRecordName = "BackfillResult";
  static constexpr auto fields() {
    return std::tuple{field("written", &BackfillResult::written), field("from", &BackfillResult::from)};
  }
};

// Pulls through one API client. Loop-bound, as the client is.
class Puller {
 public:
  using TokenSource = std::function<std::optional<std::string>()>;
  Puller(ApiClient& api, TokenSource token);

  Task<Result<PullRound>> pullOnce(Replica& replica, PullOptions options, CancellationToken signal);
  Task<Result<PullSummary>> pullAll(Replica& replica, PullOptions options, CancellationToken signal,
                                    std::function<void(const PullProgress&)> onProgress);
  Task<Result<BackfillResult>> backfillSales(Replica& replica, std::string from, std::optional<std::int64_t> limit,
                                             CancellationToken signal);

  // App configurations announced by pull answers (the update gate applies them).
  Subscription onAppGate(std::function<void(const Json&)> subscriber);

 private:
  Result<void> checkTokenTenant(const std::string& expected) const;
  Task<Result<Json>> fetch(std::vector<std::pair<std::string, Json>> query, CancellationToken signal);
  void announce(const Json& answer);
  Task<Result<PullSummary>> pullRounds(Replica& replica, PullOptions options, CancellationToken signal,
                                       std::function<void(const PullProgress&)> onProgress, bool coldStart);

  ApiClient& api_;
  TokenSource token_;
  Listeners<Json> appGates_;
};

// Clears every pulled table, the cursors, the stored epoch and the form drafts in one transaction;
// the outbox, open bills and the other bookkeeping stay.
Result<void> wipeReplicatedRows(Replica& replica);
// Deletes rows the service no longer holds; answers how many were there.
Result<std::int64_t> retractRows(Replica& replica, std::string_view table, const std::vector<std::string>& keys);

}  // namespace lumbara
