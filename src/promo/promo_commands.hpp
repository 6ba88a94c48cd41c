#pragma once
#include "base/command_table.hpp"
#include "net/api_client.hpp"
#include "session/session.hpp"
#include "store/replica_store.hpp"
#include "sync/sync_engine.hpp"

namespace lumbara {

// Promotions: the engine and the editor's pure helpers, the device's promotions and their usage,
// and the online writes.
void registerPromoCommands(CommandTable& table, ReplicaStore& store, ApiClient& api, SyncEngine& sync,
                           SessionManager& session);

}  // namespace lumbara
