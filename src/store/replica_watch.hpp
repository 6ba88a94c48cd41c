#pragma once
// One stream of "what changed" for screens: a switch of the open replica, and every committed
// write to it, with the tables it touched. Replaces polling: a screen re-reads what it shows.
// Lives on the core loop, like the store it watches.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/records.hpp"
#include "base/subscription.hpp"
#include "store/replica_store.hpp"

namespace lumbara {

struct ReplicaChange {
  std::optional<std::string> tenantId;  // the open replica's tenant, or none
  std::vector<std::string> tables;      // empty when the open replica itself changed
  static constexpr std::string_view kRecordName = "ReplicaChange";
  static constexpr auto fields() {
    return std::tuple{field("tenantId", &ReplicaChange::tenantId), field("tables", &ReplicaChange::tables)};
  }
};

class ReplicaWatch {
 public:
  ReplicaWatch(ReplicaStore& store, std::function<void(const ReplicaChange&)> listener);

 private:
  void follow();

  ReplicaStore& store_;
  std::function<void(const ReplicaChange&)> listener_;
  Subscription replicaSubscription_;
  Subscription storeSubscription_;  // last: destroyed first
};

}  // namespace lumbara
