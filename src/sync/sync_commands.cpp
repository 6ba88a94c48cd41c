/*
 * Exposes the sync functions by name in a CommandTable. Pure commands work on their arguments
 * alone, while loop commands reach the open replica, the puller, the drainer or the engine.
 * Replica access takes two routes: short reads and writes go through readOpenReplica and
 * writeOpenReplica, and longer work takes a handle from the store and fails with noOpenReplica
 * when there is none. The handlers keep references to the objects given at registration, so those
 * must outlive the table.
 */
#include "sync/sync_commands.hpp"

#include "sync/outbox_tombstones.hpp"
#include "sync/pull_state.hpp"

namespace lumbara {

namespace {

// Returning the bare unexpected lets one helper serve results of different types, since it
// converts to a Result of whatever value type the caller returns.
std::unexpected<Error> noOpenReplica() { return fail(ErrorCategory::Unavailable, std::string(NO_OPEN_REPLICA)); }

// The open replica is held for the whole pull, even if another store is opened meanwhile.
Task<Result<PullRound>> pullOnceOnOpen(ReplicaStore& store, Puller& puller, PullOptions options) {
  ReplicaHandle replica = store.getOpenReplica();
  if (!replica) co_return noOpenReplica();
  // The default token is not tied to the engine's cycle, so stopSync does not cancel a pull
  // started here.
  co_return co_await puller.pullOnce(*replica, std::move(options), CancellationToken());
}

Task<Result<PullSummary>> pullAllOnOpen(ReplicaStore& store, Puller& puller, PullOptions options) {
  ReplicaHandle replica = store.getOpenReplica();
  if (!replica) co_return noOpenReplica();
  // The null last argument stands where SyncEngine passes its progress callback, so these rounds
  // do not show up in the engine's state.
  co_return co_await puller.pullAll(*replica, std::move(options), CancellationToken(), nullptr);
}

Task<Result<PushCounters>> drainOnOpen(ReplicaStore& store, OutboxDrainer& drainer, DrainOptions options) {
  ReplicaHandle replica = store.getOpenReplica();
  if (!replica) co_return noOpenReplica();
  // The drainer receives the handle itself, where the puller gets the replica behind it.
  co_return co_await drainer.drainOutbox(replica, std::move(options), CancellationToken());
}

Task<Result<BackfillResult>> backfillOnOpen(ReplicaStore& store, Puller& puller, std::string from,
                                            std::optional<std::int64_t> limit) {
  ReplicaHandle replica = store.getOpenReplica();
  if (!replica) co_return noOpenReplica();
  // A missing limit is passed on as it is, which leaves the default to the puller.
  co_return co_await puller.backfillSales(*replica, std::move(from), limit, CancellationToken());
}

}  // namespace

void registerSyncCommands(CommandTable& table, ReplicaStore& store, Puller& puller, OutboxDrainer& drainer) {
  table.pure("newRecord", {"event", "queuedAt"}, [](Json event, std::string at) { return newRecord(event, at); });
  table.pure("toWire", {"event"}, [](Json event) { return toWire(event); });
  table.pure("outboxLabel", {"event"}, [](Json event) { return outboxLabel(event); });
  // The records come from the caller; nothing is read from the store, so the badge is only as
  // fresh as that list.
  table.pure("syncBadgeOf", {"records"}, [](std::vector<OutboxRecord> records) { return syncBadgeOf(records); });
  table.pure("dockCounterText", {"summary"}, [](SyncSummary summary) { return dockCounterText(summary); });
  table.pure("outboxReasonText", {"record"}, [](OutboxRecord record) { return outboxReasonText(record); });
  table.onLoop("outboxQueue", {},
               [&store] { return readOpenReplica(store, [](ReplicaTx& tx) { return outboxQueue(tx); }); });
  table.onLoop("getOutboxRecord", {"recordId"}, [&store](std::string id) {
    // The inner lambda borrows `id` from the handler's frame, so it has to run before the handler
    // returns. The other handlers that capture by reference rely on the same rule.
    return readOpenReplica(store, [&](ReplicaTx& tx) { return getOutboxRecord(tx, id); });
  });
  table.onLoop("loadSyncSummary", {},
               [&store] { return readOpenReplica(store, [](ReplicaTx& tx) { return loadSyncSummary(tx); }); });
  table.onLoop("loadStalledOutbox", {},
               [&store] { return readOpenReplica(store, [](ReplicaTx& tx) { return loadStalledOutbox(tx); }); });
  table.onLoop(
      "pruneSynced", {"ageMs?"},
      [&store](std::optional<std::int64_t> age) {
        // Only a missing age falls back to SYNCED_KEPT_MS; an explicit 0 is passed on as 0.
        return writeOpenReplica(store, [&](ReplicaTx& tx) { return pruneSynced(tx, age.value_or(SYNCED_KEPT_MS)); });
      },
      Caller::ProgramOnly);
  table.onLoop("retryOutboxRecord", {"recordId"}, [&store](std::string id) {
    return writeOpenReplica(store, [&](ReplicaTx& tx) { return retryOutboxRecord(tx, id); });
  });
  table.onLoop("retryAllStalled", {},
               [&store] { return writeOpenReplica(store, [](ReplicaTx& tx) { return retryAllStalled(tx); }); });
  table.onLoop(
      "discardOutboxRecord", {"recordId", "actor"},
      [&store](std::string id, OutboxActor actor) {
        return writeOpenReplica(store, [&](ReplicaTx& tx) { return discardOutboxRecord(tx, id, actor); });
      },
      Caller::ProgramOnly);
  table.onLoop("drainOutbox", {"options?"}, [&store, &drainer](std::optional<DrainOptions> options) {
    return drainOnOpen(store, drainer, options.value_or(DrainOptions()));
  });
  // Takes no options and always asks for a pull after the push, whereas drainOutbox leaves that
  // choice to its caller.
  table.onLoop("drainNow", {}, [&store, &drainer] {
    DrainOptions options;
    options.pullAfter = true;
    return drainOnOpen(store, drainer, options);
  });
  table.pure("isPullTableKey", {"key"}, [](std::string key) { return isPullTableKey(key); });
  table.onLoop(
      "applyPullResponse", {"answer", "options?"},
      [&store](Json answer, std::optional<ApplyOptions> options) {
        ReplicaHandle replica = store.getOpenReplica();
        // The Result type is spelled out because a lambda's return statements must agree on one
        // type, and noOpenReplica() alone is a bare unexpected. The wipe and retract commands
        // below do it for the same reason.
        if (!replica) return Result<ApplyResult>(noOpenReplica());
        return applyPullResponse(*replica, answer, options.value_or(ApplyOptions()));
      },
      Caller::ProgramOnly);
  // Goes straight to the puller, not through the engine's queue, so no retry is scheduled and no
  // failure is counted by the engine. pullAll and backfillSales do the same.
  table.onLoop("pullOnce", {"options?"}, [&store, &puller](std::optional<PullOptions> options) {
    return pullOnceOnOpen(store, puller, options.value_or(PullOptions()));
  });
  table.onLoop("pullAll", {"options?"}, [&store, &puller](std::optional<PullOptions> options) {
    return pullAllOnOpen(store, puller, options.value_or(PullOptions()));
  });
  table.onLoop("backfillSales", {"from", "limit?"},
               [&store, &puller](std::string from, std::optional<std::int64_t> limit) {
                 return backfillOnOpen(store, puller, std::move(from), limit);
               });
  table.onLoop(
      "wipeReplicatedRows", {},
      [&store] {
        // Unlike resyncFromZero, this neither counts outstanding records first nor starts a pull
        // afterwards; the caller has to see to both.
        ReplicaHandle replica = store.getOpenReplica();
        if (!replica) return Result<void>(noOpenReplica());
        return wipeReplicatedRows(*replica);
      },
      Caller::ProgramOnly);
  table.onLoop(
      "retractRows", {"table", "keys"},
      [&store](std::string tableKey, std::vector<std::string> keys) {
        ReplicaHandle replica = store.getOpenReplica();
        if (!replica) return Result<std::int64_t>(noOpenReplica());
        return retractRows(*replica, tableKey, keys);
      },
      Caller::ProgramOnly);
  // Turns a getter on a transaction into a command handler. `fn` is copied into the handler
  // because the handler outlives this call, while the store is only referenced. The getters below
  // use it and carry no caller restriction; the commands that change the same bookkeeping are
  // marked ProgramOnly.
  auto reader = [&store](auto fn) {
    return [&store, fn] { return readOpenReplica(store, [&](ReplicaTx& tx) { return fn(tx); }); };
  };
  table.onLoop("getPullCursors", {}, reader([](ReplicaTx& tx) { return getPullCursors(tx); }));
  table.onLoop(
      "mergePullCursors", {"entries"},
      [&store](Json entries) {
        return writeOpenReplica(store, [&](ReplicaTx& tx) { return mergePullCursors(tx, entries); });
      },
      Caller::ProgramOnly);
  // With no cursors left, the engine's periodic refresh check answers no, as there is no earlier
  // pull to redo.
  table.onLoop(
      "clearPullCursors", {}, [&store] { return writeOpenReplica(store, [](ReplicaTx& tx) { clearPullCursors(tx); }); },
      Caller::ProgramOnly);
  table.onLoop("getReplicaEpoch", {}, reader([](ReplicaTx& tx) { return getReplicaEpoch(tx); }));
  table.onLoop(
      "setReplicaEpoch", {"epoch"},
      [&store](std::int64_t epoch) {
        return writeOpenReplica(store, [&](ReplicaTx& tx) { setReplicaEpoch(tx, epoch); });
      },
      Caller::ProgramOnly);
  table.onLoop(
      "clearReplicaEpoch", {},
      [&store] { return writeOpenReplica(store, [](ReplicaTx& tx) { clearReplicaEpoch(tx); }); }, Caller::ProgramOnly);
  table.onLoop("getPullCostVisible", {}, reader([](ReplicaTx& tx) { return getPullCostVisible(tx); }));
  table.onLoop(
      "setPullCostVisible", {"visible"},
      [&store](bool visible) {
        return writeOpenReplica(store, [&](ReplicaTx& tx) { setPullCostVisible(tx, visible); });
      },
      Caller::ProgramOnly);
  table.onLoop("getPullWindow", {}, reader([](ReplicaTx& tx) { return getPullWindow(tx); }));
  table.onLoop(
      "setPullWindow", {"days", "from"},
      [&store](Json days, Json from) {
        // Both halves of the window go into one write, so `days` and `from` change as a pair.
        return writeOpenReplica(store, [&](ReplicaTx& tx) { return setPullWindow(tx, days, from); });
      },
      Caller::ProgramOnly);
  table.onLoop("getSalesBackfill", {}, reader([](ReplicaTx& tx) { return getSalesBackfill(tx); }));
  table.onLoop(
      "setSalesBackfill", {"mark"},
      [&store](std::string mark) {
        return writeOpenReplica(store, [&](ReplicaTx& tx) { setSalesBackfill(tx, mark); });
      },
      Caller::ProgramOnly);
  // startSync reads this same value to show a last sync time before its first cycle has finished.
  table.onLoop("getLastPullAt", {}, reader([](ReplicaTx& tx) { return getLastPullAt(tx); }));
  table.onLoop(
      "setLastPullAt", {"at"},
      [&store](std::string at) { return writeOpenReplica(store, [&](ReplicaTx& tx) { setLastPullAt(tx, at); }); },
      Caller::ProgramOnly);
  table.onLoop("getLastFullResyncAt", {}, reader([](ReplicaTx& tx) { return getLastFullResyncAt(tx); }));
  // This stamp starts the engine's refresh interval. A text that parseInstant cannot read makes
  // the next full cycle stamp the current time and wait a whole interval again.
  table.onLoop(
      "setLastFullResyncAt", {"at"},
      [&store](std::string at) { return writeOpenReplica(store, [&](ReplicaTx& tx) { setLastFullResyncAt(tx, at); }); },
      Caller::ProgramOnly);
  table.onLoop("listOutboxTombstones", {}, reader([](ReplicaTx& tx) { return listOutboxTombstones(tx); }));
  table.onLoop(
      "pushOutboxTombstone", {"tombstone"},
      [&store](Json tombstone) {
        return writeOpenReplica(store, [&](ReplicaTx& tx) { pushOutboxTombstone(tx, tombstone); });
      },
      Caller::ProgramOnly);
}

// These handlers only forward to the engine, which does its own state checks: an empty tenantId
// comes back as an Invalid error, and syncNow on a stopped engine reports "skipped".
void registerSyncEngineCommands(CommandTable& table, SyncEngine& engine) {
  table.onLoop("startSync", {"tenantId"}, [&engine](std::string tenantId) { return engine.startSync(tenantId); });
  table.onLoop("stopSync", {}, [&engine] { engine.stopSync(); });
  // The reason is only a label for the log, and it is lost when the request joins a cycle already
  // waiting or running.
  table.onLoop("syncNow", {"reason?"},
               [&engine](std::optional<std::string> reason) { return engine.syncNow(reason.value_or("manual")); });
  // Leaving out the tables gives an empty list, which the engine treats as a request for a full
  // cycle.
  table.onLoop("pullAfterWrite", {"tables?"}, [&engine](std::optional<std::vector<std::string>> tables) {
    return engine.pullAfterWrite(tables.value_or(std::vector<std::string>()));
  });
  table.onLoop(
      "notifyPushed", {}, [&engine] { return engine.notifyPushed(); }, Caller::ProgramOnly);
  // Refused with an OutstandingWork error while records are still unsent, since the wipe comes
  // before the new pull.
  table.onLoop("resyncFromZero", {}, [&engine] { return engine.resyncFromZero(); });
  table.onLoop("getSyncState", {}, [&engine] { return engine.state(); });
  // The three notes differ in strength: activity starts a cycle only when the engine is parked,
  // attention also does so when awake but is throttled, and coming online starts one without the
  // throttle.
  table.onLoop("noteSyncActivity", {}, [&engine] { engine.noteActivity(); });
  table.onLoop("noteSyncAttention", {"reason"}, [&engine](std::string reason) { engine.noteAttention(reason); });
  table.onLoop("noteSyncOnline", {"online"}, [&engine](bool online) { engine.noteOnline(online); });
}

}  // namespace lumbara
