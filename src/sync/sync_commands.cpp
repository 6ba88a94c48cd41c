#include "sync/sync_commands.hpp"

#include "sync/outbox_tombstones.hpp"
#include "sync/pull_state.hpp"

namespace lumbara {

void registerSyncCommands(CommandTable& table, ReplicaStore& store) {
  auto reader = [&store](auto fn) {
    return [&store, fn] { return readOpenReplica(store, [&](ReplicaTx& tx) { return fn(tx); }); };
  };
  table.onLoop("getPullCursors", {}, reader([](ReplicaTx& tx) { return getPullCursors(tx); }));
  table.onLoop("mergePullCursors", {"entries"}, [&store](Json entries) {
    return writeOpenReplica(store, [&](ReplicaTx& tx) { return mergePullCursors(tx, entries); });
  });
  table.onLoop("clearPullCursors", {},
               [&store] { return writeOpenReplica(store, [](ReplicaTx& tx) { clearPullCursors(tx); }); });
  table.onLoop("getReplicaEpoch", {}, reader([](ReplicaTx& tx) { return getReplicaEpoch(tx); }));
  table.onLoop("setReplicaEpoch", {"epoch"}, [&store](std::int64_t epoch) {
    return writeOpenReplica(store, [&](ReplicaTx& tx) { setReplicaEpoch(tx, epoch); });
  });
  table.onLoop("clearReplicaEpoch", {},
               [&store] { return writeOpenReplica(store, [](ReplicaTx& tx) { clearReplicaEpoch(tx); }); });
  table.onLoop("getPullCostVisible", {}, reader([](ReplicaTx& tx) { return getPullCostVisible(tx); }));
  table.onLoop("setPullCostVisible", {"visible"}, [&store](bool visible) {
    return writeOpenReplica(store, [&](ReplicaTx& tx) { setPullCostVisible(tx, visible); });
  });
  table.onLoop("getPullWindow", {}, reader([](ReplicaTx& tx) { return getPullWindow(tx); }));
  table.onLoop("setPullWindow", {"days", "from"}, [&store](Json days, Json from) {
    return writeOpenReplica(store, [&](ReplicaTx& tx) { return setPullWindow(tx, days, from); });
  });
  table.onLoop("getSalesBackfill", {}, reader([](ReplicaTx& tx) { return getSalesBackfill(tx); }));
  table.onLoop("setSalesBackfill", {"mark"}, [&store](std::string mark) {
    return writeOpenReplica(store, [&](ReplicaTx& tx) { setSalesBackfill(tx, mark); });
  });
  table.onLoop("getLastPullAt", {}, reader([](ReplicaTx& tx) { return getLastPullAt(tx); }));
  table.onLoop("setLastPullAt", {"at"}, [&store](std::string at) {
    return writeOpenReplica(store, [&](ReplicaTx& tx) { setLastPullAt(tx, at); });
  });
  table.onLoop("getLastFullResyncAt", {}, reader([](ReplicaTx& tx) { return getLastFullResyncAt(tx); }));
  table.onLoop("setLastFullResyncAt", {"at"}, [&store](std::string at) {
    return writeOpenReplica(store, [&](ReplicaTx& tx) { setLastFullResyncAt(tx, at); });
  });
  table.onLoop("listOutboxTombstones", {}, reader([](ReplicaTx& tx) { return listOutboxTombstones(tx); }));
  table.onLoop("pushOutboxTombstone", {"tombstone"}, [&store](Json tombstone) {
    return writeOpenReplica(store, [&](ReplicaTx& tx) { pushOutboxTombstone(tx, tombstone); });
  });
}

}  // namespace lumbara
