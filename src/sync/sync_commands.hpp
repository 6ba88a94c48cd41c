#pragma once
#include "base/command_table.hpp"
#include "store/replica_store.hpp"
#include "sync/outbox_drain.hpp"
#include "sync/pull.hpp"

namespace lumbara {

// The pull, its bookkeeping, the outbox and its drain, on the open replica.
void registerSyncCommands(CommandTable& table, ReplicaStore& store, Puller& puller, OutboxDrainer& drainer);

}  // namespace lumbara
