#pragma once
#include "base/command_table.hpp"
#include "base/event_loop.hpp"
#include "selling/catalog_cache.hpp"
#include "session/session.hpp"
#include "store/replica_store.hpp"
#include "sync/sync_engine.hpp"

namespace lumbara {

// A sale's offline actions from its page: recording a payment and handing the goods over.
void registerSaleCommands(CommandTable& table, EventLoop& loop, ReplicaStore& store, SessionManager& session,
                          SyncEngine& sync, CatalogCache& catalog);

}  // namespace lumbara
