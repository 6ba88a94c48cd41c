#pragma once
#include "base/command_table.hpp"
#include "store/replica_store.hpp"
#include "sync/outbox_drain.hpp"
#include "sync/pull.hpp"
#include "sync/sync_engine.hpp"

namespace lumbara {

// The pull, its bookkeeping, the outbox and its drain, on the open replica.
void registerSyncCommands(CommandTable& table, ReplicaStore& store, Puller& puller, OutboxDrainer& drainer);
// The sync engine: start and stop, cycles on request, its state, and what the window reports.
void registerSyncEngineCommands(CommandTable& table, SyncEngine& engine);

}  // namespace lumbara
