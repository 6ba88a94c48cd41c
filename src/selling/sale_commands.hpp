#pragma once
#include "base/command_table.hpp"
#include "base/event_loop.hpp"
#include "catalog/catalog_cache.hpp"
#include "selling/sale_saved.hpp"
#include "session/session.hpp"
#include "store/replica_store.hpp"
#include "sync/sync_engine.hpp"

namespace lumbara {

// A sale's figures, its list and page, and what can be done to it: offline (payments, hand-over,
// returns) and through the service (changes, undoing a hand-over, cancel, refunds, delete).
void registerSaleCommands(CommandTable& table, EventLoop& loop, ReplicaStore& store, SessionManager& session,
                          ApiClient& api, SyncEngine& sync, CatalogCache& catalog, SaleSavedListeners& saved);

}  // namespace lumbara
