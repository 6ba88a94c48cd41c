#pragma once
#include "base/command_table.hpp"
#include "store/replica_store.hpp"

namespace lumbara {

// The cached session of the open replica.
void registerSessionCommands(CommandTable& table, ReplicaStore& store);

}  // namespace lumbara
