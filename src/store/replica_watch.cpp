/*
 * Joins store switches and table commits into one listener. On a switch the commit subscription
 * moves to the replica now open before the listener is told.
 */
#include "store/replica_watch.hpp"

namespace lumbara {

ReplicaWatch::ReplicaWatch(ReplicaStore& store, std::function<void(const ReplicaChange&)> listener)
    : store_(store), listener_(std::move(listener)) {
  storeSubscription_ = store_.subscribe([this] {
    follow();
    listener_(ReplicaChange{store_.openReplicaTenantId(), {}});
  });
  follow();
}

void ReplicaWatch::follow() {
  replicaSubscription_.cancel();
  ReplicaHandle replica = store_.getOpenReplica();
  if (!replica) return;
  auto tenant = store_.openReplicaTenantId();
  // The tenant is captured by value, so notices name the one this subscription was made for.
  replicaSubscription_ = replica->subscribe([this, tenant](const TableSet& tables) {
    listener_(ReplicaChange{tenant, std::vector<std::string>(tables.begin(), tables.end())});
  });
}

}  // namespace lumbara
