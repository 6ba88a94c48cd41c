#include "printing/printing_commands.hpp"

#include "printing/logo_cache.hpp"

namespace lumbara {

void registerPrintingCommands(CommandTable& table, ReplicaStore& store) {
  table.onLoop("getLogoCache", {},
               [&store] { return readOpenReplica(store, [](ReplicaTx& tx) { return getLogoCache(tx); }); });
  table.onLoop("setLogoCache", {"logo"},
               [&store](Json logo) { return writeOpenReplica(store, [&](ReplicaTx& tx) { setLogoCache(tx, logo); }); });
  table.onLoop("clearLogoCache", {},
               [&store] { return writeOpenReplica(store, [](ReplicaTx& tx) { clearLogoCache(tx); }); });
}

}  // namespace lumbara
