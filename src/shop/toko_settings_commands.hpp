#pragma once
#include "base/command_table.hpp"
#include "net/api_client.hpp"
#include "session/session.hpp"
#include "store/replica_store.hpp"
#include "sync/sync_engine.hpp"

namespace lumbara {

// The store settings view and its save operations.
void registerTokoSettingsCommands(CommandTable& table, ReplicaStore& store, ApiClient& api, SyncEngine& sync,
                                  SessionManager& session);

}  // namespace lumbara
