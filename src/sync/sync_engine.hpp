#pragma once
// The sync engine: for the signed-in store, one cycle after another on the core loop. A full cycle
// pushes the outbox first, then pulls; cycles run at start, every minute while the shop is active or
// records wait, after pushes and online writes, when the connection returns and when the window
// regains attention. Failures back off with jitter; an idle device parks until someone touches it.
// Two programs on one data directory never run a cycle of one store at once (file lock
// `lumbara.sync.{tenantId}`).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/cancellation.hpp"
#include "base/event_loop.hpp"
#include "base/listeners.hpp"
#include "base/records.hpp"
#include "base/sequence_checker.hpp"
#include "device/device_status.hpp"
#include "device/token_store.hpp"
#include "store/replica_store.hpp"
#include "sync/outbox_drain.hpp"
#include "sync/pull.hpp"

namespace lumbara {

inline constexpr std::int64_t HEARTBEAT_MS = 60000;
inline constexpr std::int64_t BACKOFF_BASE_MS = 5000;
inline constexpr std::int64_t BACKOFF_MAX_MS = 300000;
inline constexpr std::int64_t BUSY_RETRY_MS = 1000;
inline constexpr std::int64_t WAKE_THROTTLE_MS = 10000;
inline constexpr std::int64_t IDLE_AFTER_MS = 300000;
inline constexpr std::int64_t REFRESH_EVERY_MS = 604800000;

struct SyncErrorInfo {
  std::string kind, message;
  bool retryable = false;
  std::string at;
  static constexpr std::string_view kRecordName = "SyncErrorInfo";
  static constexpr auto fields() {
    return std::tuple{field("kind", &SyncErrorInfo::kind), field("message", &SyncErrorInfo::message),
                      field("retryable", &SyncErrorInfo::retryable), field("at", &SyncErrorInfo::at)};
  }
};

struct SyncProgress {
  std::int64_t rounds = 0, rows = 0;
  bool coldStart = false;
  static constexpr std::string_view kRecordName = "SyncProgress";
  static constexpr auto fields() {
    return std::tuple{field("rounds", &SyncProgress::rounds), field("rows", &SyncProgress::rows),
                      field("coldStart", &SyncProgress::coldStart)};
  }
};

struct SyncEngineState {
  std::optional<std::string> tenantId;
  bool running = false, syncing = false, online = true;
  std::optional<std::string> lastSyncedAt, lastAttemptAt;
  std::optional<SyncErrorInfo> error;
  std::optional<SyncProgress> progress;
  std::optional<std::string> nextRetryAt;
  std::int64_t failures = 0;
  bool idle = false;
  static constexpr std::string_view kRecordName = "SyncEngineState";
  static constexpr auto fields() {
    return std::tuple{field("tenantId", &SyncEngineState::tenantId),
                      field("running", &SyncEngineState::running),
                      field("syncing", &SyncEngineState::syncing),
                      field("online", &SyncEngineState::online),
                      field("lastSyncedAt", &SyncEngineState::lastSyncedAt),
                      field("lastAttemptAt", &SyncEngineState::lastAttemptAt),
                      field("error", &SyncEngineState::error),
                      field("progress", &SyncEngineState::progress),
                      field("nextRetryAt", &SyncEngineState::nextRetryAt),
                      field("failures", &SyncEngineState::failures),
                      field("idle", &SyncEngineState::idle)};
  }
};

struct CycleOutcome {
  std::string status;                 // ok, busy, skipped, error
  std::optional<std::string> reason;  // skipped: stopped, anonymous, canceled, tenant-mismatch
  std::optional<std::int64_t> rounds, written, pushed;
  std::optional<bool> drained;
  std::optional<SyncErrorInfo> error;  // error
  static constexpr std::string_view kRecordName = "CycleOutcome";
  static constexpr auto fields() {
    return std::tuple{field("status", &CycleOutcome::status), field("reason", &CycleOutcome::reason),
                      field("rounds", &CycleOutcome::rounds), field("written", &CycleOutcome::written),
                      field("pushed", &CycleOutcome::pushed), field("drained", &CycleOutcome::drained),
                      field("error", &CycleOutcome::error)};
  }
};

// The wait before the next try after `failures` failed cycles: not retryable → 300 s; else 5 s
// doubling up to 300 s, times a factor from `random` in [0.8, 1.2) (random in [0, 1)).
std::int64_t backoffFor(std::int64_t failures, bool retryable, double random);
// How a failed cycle is described to screens.
SyncErrorInfo describeSyncError(const Error& error, std::string at);

class SyncEngine {
 public:
  SyncEngine(EventLoop& loop, ReplicaStore& replicas, TokenStore& tokens, DeviceStatusStore& device, Puller& puller,
             OutboxDrainer& drainer, std::filesystem::path dataDir);
  ~SyncEngine();

  Result<void> startSync(const std::string& tenantId);
  void stopSync();
  Task<CycleOutcome> syncNow(std::string reason);
  Task<CycleOutcome> pullAfterWrite(std::vector<std::string> tables);
  Task<CycleOutcome> notifyPushed();
  Task<Result<CycleOutcome>> resyncFromZero();

  // What the window reports: a pointer or key press, focus or visibility, the connection.
  void noteActivity();
  void noteAttention(std::string reason);
  void noteOnline(bool online);

  SyncEngineState state() const;
  Subscription subscribe(std::function<void(const SyncEngineState&)> listener);

  // A read-only view detaches the outbox drain: cycles only pull until it is attached again.
  void setDrainAttached(bool attached) { drainAttached_ = attached; }

  // For tests: the random source of the back-off's jitter, and the clock that measures quiet time.
  void setRandom(std::function<double()> random) { random_ = std::move(random); }
  void setClock(std::function<std::chrono::steady_clock::time_point()> clock) { clock_ = std::move(clock); }

 private:
  using Outcome = SharedOutcome<CycleOutcome>;
  Task<CycleOutcome> enqueue(std::optional<std::vector<std::string>> tables, std::string reason, bool full);
  Task<void> runAfter(std::shared_ptr<Outcome> previous, std::shared_ptr<Outcome> outcome,
                      std::optional<std::vector<std::string>> tables, std::string reason);
  Task<CycleOutcome> runCycle(std::optional<std::vector<std::string>> tables);
  struct Attempt {
    PullSummary pulled;
    std::int64_t pushed = 0;
    bool drainBusy = false;
  };
  Task<Result<Attempt>> attempt(ReplicaHandle replica, std::optional<std::vector<std::string>> tables,
                                CancellationToken signal);
  Task<void> timer(std::uint64_t generation, std::int64_t delayMs, CancellationToken cancel);
  void scheduleIn(std::int64_t delayMs);
  void heartbeat(ReplicaHandle replica);
  void wake(std::string reason);
  void publish();

  EventLoop& loop_;
  ReplicaStore& replicas_;
  TokenStore& tokens_;
  DeviceStatusStore& device_;
  Puller& puller_;
  OutboxDrainer& drainer_;
  std::filesystem::path dataDir_;
  SequenceChecker sequence_;

  SyncEngineState state_;
  Listeners<SyncEngineState> listeners_;
  std::shared_ptr<Outcome> tail_, fullCycle_;
  std::unique_ptr<CancellationSource> cycleCancel_, timerCancel_;
  std::uint64_t timerGeneration_ = 0;
  std::int64_t busyCount_ = 0;
  std::chrono::steady_clock::time_point lastActivity_, lastWake_;
  bool woken_ = false;
  bool drainAttached_ = true;
  std::function<double()> random_;
  std::function<std::chrono::steady_clock::time_point()> clock_ = [] { return std::chrono::steady_clock::now(); };
  std::int64_t sinceMs(std::chrono::steady_clock::time_point then) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_() - then).count();
  }
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumbara
