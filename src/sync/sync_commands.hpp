#pragma once
#include "base/command_table.hpp"
#include "store/replica_store.hpp"
#include "sync/pull.hpp"

namespace lumbara {

// The pull, its bookkeeping and the outbox tombstones, on the open replica.
void registerSyncCommands(CommandTable& table, ReplicaStore& store, Puller& puller);

}  // namespace lumbara
