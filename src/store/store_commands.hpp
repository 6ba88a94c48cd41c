#pragma once
#include "base/command_table.hpp"
#include "store/replica_store.hpp"

namespace lumbara {

// Opening and closing replicas, their meta values and form drafts. Functions that read or write
// meta act on the open replica.
void registerStoreCommands(CommandTable& table, ReplicaStore& store);

}  // namespace lumbara
