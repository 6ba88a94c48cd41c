#pragma once
#include "base/command_table.hpp"
#include "session/session.hpp"
#include "store/replica_store.hpp"

namespace lumbara {

// The cached store logo, the receipt texts and documents, and the shop record printed on them.
void registerPrintingCommands(CommandTable& table, ReplicaStore& store, SessionManager& session);

}  // namespace lumbara
