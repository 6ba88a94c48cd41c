#pragma once
#include "base/command_table.hpp"
#include "store/replica_store.hpp"

namespace lumbara {

// Receipt numbering, the cashier draft and the celebration preferences of the open replica.
void registerSellingCommands(CommandTable& table, ReplicaStore& store);

}  // namespace lumbara
