#pragma once
#include "base/command_table.hpp"
#include "store/replica_store.hpp"

namespace lumbara {

// The pull's bookkeeping and the outbox tombstones of the open replica.
void registerSyncCommands(CommandTable& table, ReplicaStore& store);

}  // namespace lumbara
