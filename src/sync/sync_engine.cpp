/*
 * Runs sync cycles for one tenant at a time and decides when the next one is due. Requests from
 * commands, the timer, wake-ups and the drainer's hook meet in enqueue, which chains them through
 * tail_; runAfter waits its turn, runCycle takes the file lock and judges the result, and attempt
 * does the push and pull. While the engine runs, a finished cycle sets a timer or, with nobody
 * active and nothing unsent, parks. The state has no mutex, so calls belong on the one sequence
 * that CHECK_SEQUENCE checks.
 */
#include "sync/sync_engine.hpp"

#include <algorithm>
#include <cmath>
#include <random>

#include "base/clock.hpp"
#include "base/diagnostics.hpp"
#include "base/file_lock.hpp"
#include "contract/token_claims.hpp"
#include "sync/outbox.hpp"
#include "sync/pull_state.hpp"

namespace lumbara {

namespace {

// Gives an empty string when the detail is no object or its type is no text, so callers can
// compare without checking first.
std::string detailType(const Error& error) {
  return error.detail.is_object() && error.detail.contains("type") && error.detail["type"].is_string()
             ? error.detail["type"].get<std::string>()
             : "";
}

std::string detailKind(const Error& error) {
  return error.detail.is_object() && error.detail.contains("kind") && error.detail["kind"].is_string()
             ? error.detail["kind"].get<std::string>()
             : "";
}

bool isTenantMismatch(const Error& error, std::string_view source) {
  // The type test must come first: it proves the detail is an object, and value() throws on
  // anything else.
  return detailType(error) == "TenantMismatchError" && error.detail.value("source", "") == source;
}

std::string inMs(std::int64_t delayMs) { return isoInstant(nowInstant() + std::chrono::milliseconds(delayMs)); }

}  // namespace

// Doubles per failure up to the cap, then spreads the result by 20% either way so that devices do
// not retry in step. The third failure gives four times the base; a `random` of 0.5 leaves that as
// it is, 0 makes it 3.2 times. The spread comes after the cap, so a wait can reach 1.2 times
// BACKOFF_MAX_MS. Errors that are not retryable wait exactly the maximum.
std::int64_t backoffFor(std::int64_t failures, bool retryable, double random) {
  if (!retryable) return BACKOFF_MAX_MS;
  double base =
      std::min<double>(static_cast<double>(BACKOFF_BASE_MS) * std::pow(2.0, std::max<std::int64_t>(0, failures - 1)),
                       static_cast<double>(BACKOFF_MAX_MS));
  return static_cast<std::int64_t>(std::llround(base * (0.8 + 0.4 * random)));
}

// The first match wins: the named type, then the API kind, then cancellation. The `retryable` flag
// chosen here decides between growing backoff and the full wait in backoffFor.
SyncErrorInfo describeSyncError(const Error& error, std::string at) {
  std::string type = detailType(error);
  if (type == "TenantMismatchError") return {"tenant-mismatch", error.message, false, std::move(at)};
  if (type == "PullStalledError") return {"stalled", error.message, false, std::move(at)};
  if (type == "ReplicaEpochError") return {"unknown", error.message, true, std::move(at)};
  std::string kind = detailKind(error);
  if (!kind.empty()) {
    auto parsed = fromJson<ApiErrorKind>(Json(kind));
    // A kind that does not parse keeps its text but counts as not retryable.
    bool retryable = parsed ? retryableForKind(*parsed) : false;
    return {kind, error.message, retryable, std::move(at)};
  }
  if (error.category == ErrorCategory::Canceled) return {"canceled", error.message, true, std::move(at)};
  return {"unknown", error.message.empty() ? "Sinkronisasi gagal" : error.message, false, std::move(at)};
}

SyncEngine::SyncEngine(EventLoop& loop, ReplicaStore& replicas, TokenStore& tokens, DeviceStatusStore& device,
                       Puller& puller, OutboxDrainer& drainer, std::filesystem::path dataDir)
    : loop_(loop),
      replicas_(replicas),
      tokens_(tokens),
      device_(device),
      puller_(puller),
      drainer_(drainer),
      dataDir_(std::move(dataDir)) {
  // The generator sits behind a shared pointer so that a lambda that is not mutable can advance
  // it, and copies share one sequence.
  random_ = [engine = std::make_shared<std::mt19937>(std::random_device{}())] {
    return std::uniform_real_distribution<double>(0.0, 1.0)(*engine);
  };
  // If the hook fires during a full cycle's own drain, syncNow joins that cycle instead of
  // queueing another.
  drainer_.setPushedHook([this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) loop_.spawn(notifyPushed(), [](CycleOutcome) {});
  });
}

SyncEngine::~SyncEngine() {
  *alive_ = false;
  // The drainer is held by reference and may live longer, so the hook that captures `this` has to
  // go.
  drainer_.setPushedHook(nullptr);
}

SyncEngineState SyncEngine::state() const {
  CHECK_SEQUENCE(sequence_);
  return state_;
}

Subscription SyncEngine::subscribe(std::function<void(const SyncEngineState&)> listener) {
  return listeners_.add(std::move(listener));
}

void SyncEngine::publish() { listeners_.notify("[sync]", "[sync] state listener threw", state_); }

// Starting the running tenant again changes nothing; another tenant stops the current one first.
// The first cycle is only queued here, so success means started, not synced.
Result<void> SyncEngine::startSync(const std::string& tenantId) {
  CHECK_SEQUENCE(sequence_);
  if (tenantId.empty()) return fail(ErrorCategory::Invalid, "startSync: tenantId is required");
  if (state_.running && state_.tenantId == tenantId) return {};
  if (state_.running) stopSync();
  lastActivity_ = clock_();
  busyCount_ = 0;
  state_ = SyncEngineState();
  state_.tenantId = tenantId;
  state_.running = true;
  // A replica that fails to open is passed over here, because the first cycle opens it again and
  // reports the error.
  if (auto replica = replicas_.openReplica(tenantId)) {
    auto last = (*replica)->read([](ReplicaTx& tx) { return getLastPullAt(tx); });
    if (last) state_.lastSyncedAt = *last;
  }
  publish();
  loop_.spawn(syncNow("start"), [](CycleOutcome) {});
  return {};
}

void SyncEngine::stopSync() {
  CHECK_SEQUENCE(sequence_);
  if (timerCancel_) timerCancel_->cancel();
  if (cycleCancel_) cycleCancel_->cancel();
  // The new generation also disarms a timer whose sleep has ended but which has not yet resumed.
  ++timerGeneration_;
  // Forgetting the full cycle keeps a later startSync from joining one that belongs to the old
  // tenant. tail_ stays, so the new cycle still waits for the old one to wind down.
  fullCycle_.reset();
  bool online = state_.online;
  state_ = SyncEngineState();
  state_.online = online;
  publish();
}

Task<CycleOutcome> SyncEngine::syncNow(std::string reason) {
  CHECK_SEQUENCE(sequence_);
  // While a full cycle waits or runs, asking again joins it.
  if (fullCycle_ && !fullCycle_->done()) {
    std::shared_ptr<Outcome> joined = fullCycle_;
    co_return co_await joined->wait();
  }
  co_return co_await enqueue(std::nullopt, std::move(reason), true);
}

// A table pull gets a cycle of its own and is not recorded in fullCycle_, so a later syncNow
// cannot join it and miss the push.
Task<CycleOutcome> SyncEngine::pullAfterWrite(std::vector<std::string> tables) {
  if (tables.empty()) co_return co_await syncNow("write");
  co_return co_await enqueue(std::move(tables), "write", false);
}

Task<CycleOutcome> SyncEngine::notifyPushed() { co_return co_await syncNow("push"); }

Task<CycleOutcome> SyncEngine::enqueue(std::optional<std::vector<std::string>> tables, std::string reason, bool full) {
  auto outcome = std::make_shared<Outcome>(loop_);
  // tail_ is replaced before the task is spawned, so a request made right after this one queues
  // behind it. With A running, B waits on A and C on B.
  std::shared_ptr<Outcome> previous = tail_;
  tail_ = outcome;
  if (full) fullCycle_ = outcome;
  loop_.spawn(runAfter(previous, outcome, std::move(tables), std::move(reason)));
  co_return co_await outcome->wait();
}

Task<void> SyncEngine::runAfter(std::shared_ptr<Outcome> previous, std::shared_ptr<Outcome> outcome,
                                std::optional<std::vector<std::string>> tables, std::string reason) {
  // One cycle at a time, in the order asked.
  if (previous && !previous->done()) (void)co_await previous->wait();
  diag::info("[sync]", "cycle ({})", reason);
  CycleOutcome result = co_await runCycle(std::move(tables));
  // Cleared only if it is still this cycle, since stopSync and a new start may have put another
  // there. It happens before set(), so a waiter that asks again gets a fresh cycle.
  if (fullCycle_ == outcome) fullCycle_.reset();
  outcome->set(std::move(result));
}

Task<CycleOutcome> SyncEngine::runCycle(std::optional<std::vector<std::string>> tables) {
  CycleOutcome outcome;
  if (!state_.running || !state_.tenantId) {
    outcome.status = "skipped";
    outcome.reason = "stopped";
    co_return outcome;
  }
  if (!tokens_.get()) {
    // Being signed out is no failure: look again after a heartbeat, with no backoff and no error
    // shown.
    scheduleIn(HEARTBEAT_MS);
    outcome.status = "skipped";
    outcome.reason = "anonymous";
    co_return outcome;
  }
  const std::string tenant = *state_.tenantId;
  cycleCancel_ = std::make_unique<CancellationSource>();
  CancellationToken signal = cycleCancel_->token();
  state_.syncing = true;
  state_.lastAttemptAt = nowIso();
  publish();

  Result<Attempt> attempted = fail(ErrorCategory::Internal, "Sinkronisasi gagal");
  auto opened = replicas_.openReplica(tenant);
  ReplicaHandle replica = opened ? *opened : nullptr;
  // Named after the tenant, so different tenants do not block each other. The lock lives until
  // this coroutine returns and so covers the repair and second attempt below.
  FileLock lock(dataDir_ / ("lumbara.sync." + tenant));
  if (!opened) {
    attempted = std::unexpected(std::move(opened).error());
  } else if (!lock.held()) {
    // Another program runs this store's cycle: try again shortly.
    ++busyCount_;
    // The wait doubles per busy cycle in a row: the first shifts by 0, the third by 2 for four
    // times BUSY_RETRY_MS. The shift stops at 16 to keep the value from overflowing, and the
    // heartbeat caps the wait.
    scheduleIn(std::min<std::int64_t>(BUSY_RETRY_MS << std::min<std::int64_t>(busyCount_ - 1, 16), HEARTBEAT_MS));
    state_.syncing = false;
    publish();
    outcome.status = "busy";
    co_return outcome;
  } else {
    // `tables` is passed as a copy because a repair may need the same list for a second attempt.
    attempted = co_await attempt(replica, tables, signal);
    if (!attempted && attempted.error().category == ErrorCategory::Unauthorized) {
      RefreshOutcome refreshed = co_await device_.refreshDeviceToken(replica);
      // One repair per cycle: if the second attempt fails too, its error is handled below like any
      // other.
      if (refreshed.kind == RefreshKind::Refreshed) attempted = co_await attempt(replica, tables, signal);
    } else if (!attempted && (isTenantMismatch(attempted.error(), "response") ||
                              detailType(attempted.error()) == "ReplicaEpochError")) {
      diag::warn("[sync]", "{} — wiping and re-pulling", attempted.error().message);
      // Only a mismatch found in the response, or a changed epoch, leads to a wipe; a mismatch in
      // the token leaves the rows alone. If the wipe fails, the first error stands.
      if (auto wiped = wipeReplicatedRows(*replica); wiped) attempted = co_await attempt(replica, tables, signal);
    }
  }
  state_.syncing = false;
  // The engine may have been stopped or moved to another tenant during the awaits. The result then
  // no longer belongs to this state, so neither timer nor counters are touched.
  if (!state_.running || state_.tenantId != tenant) {
    publish();
    outcome.status = "skipped";
    outcome.reason = "stopped";
    co_return outcome;
  }

  if (attempted) {
    state_.failures = 0;
    state_.error.reset();
    state_.progress.reset();
    // A pull cut off by the round limit is still "ok", but the time moves only once everything has
    // been fetched.
    if (attempted->pulled.drained) state_.lastSyncedAt = nowIso();
    outcome.status = "ok";
    outcome.rounds = attempted->pulled.rounds;
    outcome.written = attempted->pulled.written;
    outcome.pushed = attempted->pushed;
    outcome.drained = attempted->pulled.drained;
    if (attempted->drainBusy) {
      // The pull worked but another drain holds unsent records, so come back on the short busy
      // wait instead of the heartbeat.
      ++busyCount_;
      scheduleIn(std::min<std::int64_t>(BUSY_RETRY_MS << std::min<std::int64_t>(busyCount_ - 1, 16), HEARTBEAT_MS));
    } else {
      busyCount_ = 0;
      if (attempted->pulled.drained)
        heartbeat(replica);
      else
        scheduleIn(0);  // the round limit was reached: go on at once
    }
    publish();
    co_return outcome;
  }

  const Error& error = attempted.error();
  state_.progress.reset();
  // Cancellation and a token for another tenant skip the cycle without raising `failures`, so they
  // do not lengthen later waits.
  if (error.category == ErrorCategory::Canceled) {
    scheduleIn(HEARTBEAT_MS);
    outcome.status = "skipped";
    outcome.reason = "canceled";
  } else if (isTenantMismatch(error, "token")) {
    diag::warn("[sync]", "{} — skipping this cycle", error.message);
    scheduleIn(HEARTBEAT_MS);
    outcome.status = "skipped";
    outcome.reason = "tenant-mismatch";
  } else {
    // Counted before the wait is computed, so the first failure enters backoffFor as 1 and gets
    // the plain base.
    state_.failures += 1;
    state_.error = describeSyncError(error, nowIso());
    scheduleIn(backoffFor(state_.failures, state_.error->retryable, random_()));
    outcome.status = "error";
    outcome.error = state_.error;
  }
  publish();
  co_return outcome;
}

// A full attempt, with no table list, drains the outbox and may refresh from zero before pulling;
// a table attempt only pulls. A pull error wins over a drain error, which is returned only when
// the pull succeeded.
Task<Result<SyncEngine::Attempt>> SyncEngine::attempt(ReplicaHandle replica,
                                                      std::optional<std::vector<std::string>> tables,
                                                      CancellationToken signal) {
  Attempt result;
  std::optional<Error> drainFailure;
  const bool full = !tables;
  if (full && drainAttached_) {
    // Push first; a failing push never holds back fresh data, its error comes after the pull.
    Result<PushCounters> drained = co_await drainer_.drainOutbox(replica, DrainOptions(), signal);
    if (!drained) {
      drainFailure = drained.error();
    } else {
      result.pushed = drained->pushed;
      result.drainBusy = drained->reason == "busy";
      if (result.drainBusy) {
        // A busy drain matters only while something is unsent. If the count cannot be read, assume
        // there is, which costs just an earlier retry.
        auto outstanding = replica->read([](ReplicaTx& tx) { return outstandingCount(tx); });
        result.drainBusy = !outstanding || *outstanding > 0;
      }
    }
    // The weekly refresh from zero, once nothing waits to be pushed.
    auto refreshed = replica->write([](ReplicaTx& tx) -> Result<bool> {
      // No cursors means the coming pull has no position to resume from, so a wipe would gain
      // nothing.
      if (getPullCursors(tx).empty()) return false;
      auto stamped = getLastFullResyncAt(tx);
      auto at = stamped ? parseInstant(*stamped) : std::nullopt;
      if (!at) {
        // A missing or unreadable stamp starts the interval now rather than forcing a refresh at
        // once.
        setLastFullResyncAt(tx, nowIso());
        return false;
      }
      // The outstanding count is read in the same transaction that sets the stamp, so both rest on
      // one view of the outbox.
      if ((nowInstant() - *at).count() < REFRESH_EVERY_MS || outstandingCount(tx) > 0) return false;
      setLastFullResyncAt(tx, nowIso());
      return true;
    });
    if (refreshed && *refreshed) {
      diag::info("[sync]", "periodic refresh — wiping the replica and pulling from zero");
      CO_RETURN_IF_ERROR(wipeReplicatedRows(*replica));
    }
  }
  PullOptions options;
  if (tables) options.tables = *tables;
  auto progress = [this](const PullProgress& p) {
    state_.progress = SyncProgress{p.round, p.total, p.coldStart};
    publish();
  };
  Result<PullSummary> pulled = co_await puller_.pullAll(*replica, options, signal, progress);
  if (!pulled) co_return std::unexpected(std::move(pulled).error());
  if (drainFailure) co_return std::unexpected(std::move(*drainFailure));
  result.pulled = std::move(*pulled);
  co_return result;
}

// A stopped engine gives a "skipped" outcome, not an error. Unsent records refuse the resync, with
// their count in the detail for the caller.
Task<Result<CycleOutcome>> SyncEngine::resyncFromZero() {
  if (!state_.running || !state_.tenantId) {
    CycleOutcome skipped;
    skipped.status = "skipped";
    skipped.reason = "stopped";
    co_return skipped;
  }
  auto opened = replicas_.openReplica(*state_.tenantId);
  if (!opened) co_return std::unexpected(std::move(opened).error());
  ReplicaHandle replica = *opened;
  auto outstanding = replica->read([](ReplicaTx& tx) { return outstandingCount(tx); });
  if (!outstanding) co_return std::unexpected(std::move(outstanding).error());
  if (*outstanding > 0)
    co_return fail(ErrorCategory::OutstandingWork,
                   fmt::format("Masih ada {} transaksi yang belum terkirim. Tunggu sinkron selesai, lalu coba lagi.",
                               *outstanding),
                   Json{{"type", "OutstandingWorkError"}, {"count", *outstanding}});
  CO_RETURN_IF_ERROR(wipeReplicatedRows(*replica));
  // Stamped here as well, so the periodic refresh counts its interval from this wipe.
  CO_RETURN_IF_ERROR(replica->write([](ReplicaTx& tx) { setLastFullResyncAt(tx, nowIso()); }));
  CycleOutcome outcome = co_await syncNow("resync");
  co_return outcome;
}

// Keeps at most one live timer: the previous one is cancelled and its generation outdated.
// Scheduling also ends the parked state.
void SyncEngine::scheduleIn(std::int64_t delayMs) {
  if (timerCancel_) timerCancel_->cancel();
  if (!state_.running) return;
  timerCancel_ = std::make_unique<CancellationSource>();
  state_.nextRetryAt = inMs(delayMs);
  state_.idle = false;
  loop_.spawn(timer(++timerGeneration_, delayMs, timerCancel_->token()));
}

Task<void> SyncEngine::timer(std::uint64_t generation, std::int64_t delayMs, CancellationToken cancel) {
  bool elapsed = co_await loop_.sleep(std::chrono::milliseconds(delayMs), cancel);
  // The token ends a sleep early, while the generation catches a timer replaced just after its
  // sleep ended. Without that check both would start a cycle.
  if (!elapsed || generation != timerGeneration_ || !state_.running) co_return;
  state_.nextRetryAt.reset();
  (void)co_await syncNow("timer");
}

// Chooses between another timer and parking after a complete cycle. Recent activity, unsent
// records or an unreadable outbox each keep the timer going.
void SyncEngine::heartbeat(ReplicaHandle replica) {
  if (!state_.running) return;
  if (sinceMs(lastActivity_) < IDLE_AFTER_MS) return scheduleIn(HEARTBEAT_MS);
  auto waiting = replica->read([](ReplicaTx& tx) {
    auto summary = loadSyncSummary(tx);
    return summary.pending + summary.syncing + summary.stuck;
  });
  if (!waiting) diag::warn("[sync]", "could not read the outbox before parking — staying awake");
  if (!waiting || *waiting > 0) return scheduleIn(HEARTBEAT_MS);
  // Nobody at the counter and nothing to send: park until someone comes back.
  if (timerCancel_) timerCancel_->cancel();
  // Parked means no timer at all, so an already elapsed one must not slip through either.
  ++timerGeneration_;
  state_.idle = true;
  state_.nextRetryAt.reset();
}

void SyncEngine::wake(std::string reason) {
  lastActivity_ = clock_();
  if (!state_.running) return;
  // The throttle holds only while awake; a parked engine has no timer to fall back on, so it
  // always gets its cycle. woken_ marks whether lastWake_ holds a real time yet.
  if (!state_.idle && woken_ && sinceMs(lastWake_) < WAKE_THROTTLE_MS) return;
  woken_ = true;
  lastWake_ = clock_();
  state_.idle = false;
  loop_.spawn(syncNow(std::move(reason)), [](CycleOutcome) {});
}

void SyncEngine::noteActivity() {
  CHECK_SEQUENCE(sequence_);
  // Refreshes the idle clock even when awake, which is what keeps the next heartbeat from parking.
  lastActivity_ = clock_();
  if (state_.idle) wake("activity");
}

void SyncEngine::noteAttention(std::string reason) {
  CHECK_SEQUENCE(sequence_);
  wake(std::move(reason));
}

void SyncEngine::noteOnline(bool online) {
  CHECK_SEQUENCE(sequence_);
  state_.online = online;
  if (online) {
    state_.idle = false;
    state_.failures = 0;
    // Lets the next wake through even if the last one was recent. Going offline only records the
    // flag; timers keep running.
    woken_ = false;
    if (state_.running) loop_.spawn(syncNow("online"), [](CycleOutcome) {});
  }
  publish();
}

}  // namespace lumbara
