#pragma once
#include "base/command_table.hpp"
#include "store/replica_store.hpp"

namespace lumbara {

// The cached store logo of the open replica.
void registerPrintingCommands(CommandTable& table, ReplicaStore& store);

}  // namespace lumbara
