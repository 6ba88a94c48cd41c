#pragma once
// The device's replicas: one database file per store (`lumbara-replica-{tenantId}`) or per
// namespace (`lumbara-{namespace}`), under `{dataDir}/replicas`. At most one replica is open in
// the process at a time; opening another closes it. Safe to call from several threads:
// concurrent opens of the same database share one opening and one handle.
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lib/error.hpp"
#include "lib/listeners.hpp"
#include "lib/replica.hpp"
#include "lib/subscription.hpp"

namespace lumbara {

inline constexpr std::string_view REPLICA_PREFIX = "lumbara-replica-";

// The database name for a tenant and optional namespace, or the namespace error.
Result<std::string> replicaDatabaseName(std::string_view tenantId, const std::optional<std::string>& ns);

using ReplicaHandle = std::shared_ptr<Replica>;

class ReplicaStore {
 public:
  explicit ReplicaStore(std::filesystem::path dataDir);
  ~ReplicaStore();

  const std::filesystem::path& dataDir() const { return dataDir_; }

  Result<ReplicaHandle> openReplica(const std::string& tenantId, const std::optional<std::string>& ns = std::nullopt);
  Result<ReplicaHandle> switchTenant(const std::string& tenantId) { return openReplica(tenantId); }
  ReplicaHandle getOpenReplica() const;
  std::optional<std::string> openReplicaTenantId() const;
  void closeReplica();

  bool hasReplicaFor(const std::string& tenantId) const;
  std::vector<std::string> listReplicaTenants() const;

  // Deletes the database. Without `force`, refuses (code "outstanding_work", detail
  // {"outstanding": n}) while its outbox holds unsynced records.
  Result<void> resetReplica(const std::string& tenantId, const std::optional<std::string>& ns = std::nullopt,
                            bool force = false);

  // Runs `fn` against the open replica when it is that tenant's, else against a handle opened
  // and closed around the call. Any failure answers nullopt.
  template <class T>
  std::optional<T> withReplica(const std::string& tenantId, const std::function<Result<T>(Replica&)>& fn) {
    std::optional<T> out;
    useReplica(tenantId, [&](Replica& replica) {
      if (auto result = fn(replica)) out = std::move(*result);
    });
    return out;
  }

  // Told whenever the open replica changes (opened, switched, closed).
  Subscription subscribe(std::function<void()> listener);

  std::filesystem::path fileFor(std::string_view databaseName) const;

 private:
  struct Opening {
    std::string tenantId;
    std::optional<std::string> ns;
    std::uint64_t serial;
    std::shared_future<Result<ReplicaHandle>> result;
  };

  Result<ReplicaHandle> openPinned(const std::string& tenantId, const std::string& name);
  void useReplica(const std::string& tenantId, const std::function<void(Replica&)>& fn);
  void replicaChanged();

  std::filesystem::path dataDir_;
  mutable std::mutex mutex_;
  ReplicaHandle open_;
  std::string openTenant_;
  std::optional<std::string> openNamespace_;
  std::optional<Opening> opening_;
  std::uint64_t nextSerial_ = 1;

  Listeners<> listeners_;
};

// The process-wide store: configured once at start (tests configure a temporary directory).
void configureReplicaStore(std::filesystem::path dataDir);
ReplicaStore& replicaStore();

}  // namespace lumbara

namespace lumbara {

// The process-wide store's operations under their usual names.
inline Result<ReplicaHandle> openReplica(const std::string& tenantId,
                                         const std::optional<std::string>& ns = std::nullopt) {
  return replicaStore().openReplica(tenantId, ns);
}
inline Result<ReplicaHandle> switchTenant(const std::string& tenantId) { return replicaStore().switchTenant(tenantId); }
inline ReplicaHandle getOpenReplica() { return replicaStore().getOpenReplica(); }
inline std::optional<std::string> openReplicaTenantId() { return replicaStore().openReplicaTenantId(); }
inline void closeReplica() { replicaStore().closeReplica(); }
inline bool hasReplicaFor(const std::string& tenantId) { return replicaStore().hasReplicaFor(tenantId); }
inline std::vector<std::string> listReplicaTenants() { return replicaStore().listReplicaTenants(); }
inline Result<void> resetReplica(const std::string& tenantId, const std::optional<std::string>& ns = std::nullopt,
                                 bool force = false) {
  return replicaStore().resetReplica(tenantId, ns, force);
}

}  // namespace lumbara
