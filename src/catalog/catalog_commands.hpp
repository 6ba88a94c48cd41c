#pragma once
#include "base/command_table.hpp"
#include "catalog/catalog_cache.hpp"
#include "catalog/catalog_reads.hpp"
#include "net/api_client.hpp"
#include "net/picture_upload.hpp"
#include "session/session.hpp"
#include "sync/sync_engine.hpp"

namespace lumbara {

// The catalog's reads of the open store, its pure helpers and its writes through the service
// (photo uploads report to `uploads`).
void registerCatalogCommands(CommandTable& table, CatalogCache& cache, ReplicaStore& store, ApiClient& api,
                             SyncEngine& sync, SessionManager& session, UploadProgressListeners& uploads);

}  // namespace lumbara
