#pragma once
#include "base/command_table.hpp"
#include "net/api_client.hpp"
#include "store/replica_store.hpp"
#include "sync/sync_engine.hpp"

namespace lumbara {

// The stock ledger's reads of the open store, its pure helpers and its writes through the service.
void registerStockCommands(CommandTable& table, ReplicaStore& store, ApiClient& api, SyncEngine& sync);

}  // namespace lumbara
