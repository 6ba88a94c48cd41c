#pragma once
#include "base/command_table.hpp"
#include "store/replica_store.hpp"

namespace lumbara {

// Receipt numbering, the cashier draft and the celebration preferences of the open replica; registers
// the sale's outbox kinds.
void registerSellingCommands(CommandTable& table, ReplicaStore& store);

}  // namespace lumbara
