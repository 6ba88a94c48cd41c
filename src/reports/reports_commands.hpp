#pragma once
#include <filesystem>

#include "base/command_table.hpp"
#include "catalog/catalog_cache.hpp"
#include "session/session.hpp"
#include "store/replica_store.hpp"

namespace lumbara {

// Exports of tabular data into `exportDir` (the user's downloads folder in the program).
void registerReportCommands(CommandTable& table, CatalogCache& cache, ReplicaStore& store, SessionManager& session,
                            std::filesystem::path exportDir);

}  // namespace lumbara
