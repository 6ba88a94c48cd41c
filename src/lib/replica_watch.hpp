#pragma once
// One stream of "what changed" for screens: a switch of the open replica, and every committed
// write to it, with the tables it touched. Replaces polling: a screen re-reads what it shows.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/replica_store.hpp"
#include "lib/subscription.hpp"

namespace lumbara {

struct ReplicaChange {
  std::optional<std::string> tenantId;  // the open replica's tenant, or none
  std::vector<std::string> tables;      // empty when the open replica itself changed
};

class ReplicaWatch {
 public:
  ReplicaWatch(ReplicaStore& store, std::function<void(const ReplicaChange&)> listener);

 private:
  void follow();

  ReplicaStore& store_;
  std::function<void(const ReplicaChange&)> listener_;
  std::mutex mutex_;
  Subscription replicaSubscription_;
  Subscription storeSubscription_;  // last: destroyed first
};

}  // namespace lumbara
