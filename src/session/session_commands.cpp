#include "session/session_commands.hpp"

#include "session/policy_snapshot.hpp"

namespace lumbara {

void registerSessionCommands(CommandTable& table, ReplicaStore& store) {
  table.onLoop("getPolicySnapshot", {},
               [&store] { return readOpenReplica(store, [](ReplicaTx& tx) { return getPolicySnapshot(tx); }); });
  table.onLoop("setPolicySnapshot", {"snapshot"}, [&store](PolicySnapshot snapshot) {
    return writeOpenReplica(store, [&](ReplicaTx& tx) { setPolicySnapshot(tx, snapshot); });
  });
  table.onLoop("clearPolicySnapshot", {},
               [&store] { return writeOpenReplica(store, [](ReplicaTx& tx) { clearPolicySnapshot(tx); }); });
}

}  // namespace lumbara
