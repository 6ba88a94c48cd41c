#pragma once
// The outbox: records made at the counter without a connection wait here, in the same transaction
// as the business record they create, until the service has them. This file holds the record and
// its states, the wire form of the events (each kind registered by its area, outbox_kinds.hpp), the
// queue operations and what the screens show.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"
#include "base/records.hpp"
#include "store/replica.hpp"

namespace lumbara {

inline constexpr std::int64_t STUCK_AFTER_ATTEMPTS = 5;
inline constexpr std::int64_t SYNCED_KEPT_MS = 300000;

namespace outbox_state {
inline constexpr std::string_view PENDING = "pending";
inline constexpr std::string_view SYNCING = "syncing";
inline constexpr std::string_view SYNCED = "synced";
inline constexpr std::string_view REJECTED = "rejected";
inline constexpr std::string_view STUCK = "stuck";
}  // namespace outbox_state

struct OutboxRecord {
  std::optional<std::int64_t> seq;  // assigned when stored
  std::string recordId;
  Json event;
  std::string state = std::string(outbox_state::PENDING);
  std::int64_t attempts = 0;
  std::string queuedAt;
  std::optional<std::string> lastTriedAt, verdict, verdictMessage;
  static constexpr std::string_view kRecordName = "OutboxRecord";
  static constexpr auto fields() {
    return std::tuple{field("seq", &OutboxRecord::seq),
                      field("recordId", &OutboxRecord::recordId),
                      field("event", &OutboxRecord::event),
                      field("state", &OutboxRecord::state),
                      field("attempts", &OutboxRecord::attempts),
                      field("queuedAt", &OutboxRecord::queuedAt),
                      field("lastTriedAt", &OutboxRecord::lastTriedAt),
                      field("verdict", &OutboxRecord::verdict),
                      field("verdictMessage", &OutboxRecord::verdictMessage)};
  }
};

// The id of the business record an event creates (its id on the wire); empty for an unknown kind.
std::string recordIdOf(const Json& event);
// A record in state pending with no attempts and no verdict.
OutboxRecord newRecord(const Json& event, std::string queuedAt);
// The event as the service reads it: `id`, `kind` and one payload named after the kind.
Result<Json> toWire(const Json& event);

// Fails with "Mode lihat saja" in a read-only view (a token with `ro` or `imp`), before anything is
// touched.
Result<void> refuseWhileImpersonating(const std::optional<std::string>& token);
// Queues an event in the caller's transaction (the transaction that writes its business record).
Result<OutboxRecord> enqueueEvent(ReplicaTx& tx, const Json& event);

// Queue operations, each in the caller's transaction.
std::vector<OutboxRecord> outboxQueue(ReplicaTx& tx);  // pending and syncing by seq, then stuck by seq
std::optional<OutboxRecord> getOutboxRecord(ReplicaTx& tx, std::string_view recordId);
void markSyncing(ReplicaTx& tx, const std::vector<std::int64_t>& seqs);
void markSynced(ReplicaTx& tx, std::int64_t seq);
void applyVerdict(ReplicaTx& tx, std::int64_t seq, std::optional<std::string> reason,
                  std::optional<std::string> message);
// Answers how many records became stuck.
std::int64_t markAttemptFailed(ReplicaTx& tx, const std::vector<std::int64_t>& seqs);
void releaseSyncing(ReplicaTx& tx, const std::vector<std::int64_t>& seqs);
// Deletes synced records older than `ageMs` (by lastTriedAt, else queuedAt); answers how many.
std::int64_t pruneSynced(ReplicaTx& tx, std::int64_t ageMs = SYNCED_KEPT_MS);
bool retryOutboxRecord(ReplicaTx& tx, std::string_view recordId);
std::int64_t retryAllStalled(ReplicaTx& tx);
std::int64_t outstandingCount(ReplicaTx& tx);  // records not synced

struct OutboxActor {
  std::string role;
  std::optional<std::string> userId;
  static constexpr std::string_view kRecordName = "OutboxActor";
  static constexpr auto fields() {
    return std::tuple{field("role", &OutboxActor::role), field("userId", &OutboxActor::userId)};
  }
};
// Owner only (else Forbidden, "hanya pemilik toko yang bisa menghapus catatan dari antrean"). Answers
// the tombstone written, or null when there is no such record.
Result<Json> discardOutboxRecord(ReplicaTx& tx, std::string_view recordId, const OutboxActor& actor);

// ---- for screens ----

struct SyncSummary {
  std::int64_t outstanding = 0, pending = 0, syncing = 0, rejected = 0, stuck = 0, stalled = 0;
  std::optional<std::string> oldestQueuedAt;
  static constexpr std::string_view kRecordName = "SyncSummary";
  static constexpr auto fields() {
    return std::tuple{field("outstanding", &SyncSummary::outstanding),
                      field("pending", &SyncSummary::pending),
                      field("syncing", &SyncSummary::syncing),
                      field("rejected", &SyncSummary::rejected),
                      field("stuck", &SyncSummary::stuck),
                      field("stalled", &SyncSummary::stalled),
                      field("oldestQueuedAt", &SyncSummary::oldestQueuedAt)};
  }
};
SyncSummary loadSyncSummary(ReplicaTx& tx);
// Rejected and stuck records, newest queued first.
std::vector<OutboxRecord> loadStalledOutbox(ReplicaTx& tx);

struct SyncBadge {
  std::string state;  // the worst record's
  bool stalled = false;
  std::string label, tooltip;
  static constexpr std::string_view kRecordName = "SyncBadge";
  static constexpr auto fields() {
    return std::tuple{field("state", &SyncBadge::state), field("stalled", &SyncBadge::stalled),
                      field("label", &SyncBadge::label), field("tooltip", &SyncBadge::tooltip)};
  }
};
std::optional<SyncBadge> syncBadgeOf(const std::vector<OutboxRecord>& records);
std::string outboxLabel(const Json& event);
// Why a stalled record is stalled, in the shop's words.
std::string outboxReasonText(const OutboxRecord& record);
// "baru saja", "{m} menit lalu", "{h} jam lalu", "{d} hari lalu"; unreadable → "—".
std::string relativeTime(std::string_view instant, std::string_view now);
// The dock's counter: empty when nothing is outstanding.
std::string dockCounterText(const SyncSummary& summary);

}  // namespace lumbara
