#pragma once
// The device's replicas: one database file per store (`lumbara-replica-{tenantId}`) or per
// namespace (`lumbara-{namespace}`), under `{dataDir}/replicas`. At most one replica is open at a
// time; opening another closes it. Belongs to the core loop.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/listeners.hpp"
#include "base/sequence_checker.hpp"
#include "base/subscription.hpp"
#include "store/replica.hpp"

namespace lumbara {

inline constexpr std::string_view REPLICA_PREFIX = "lumbara-replica-";
// A read-only view's database: it receives what the service sends and nothing else.
inline constexpr std::string_view VIEW_DATABASE_PREFIX = "lumbara-imp-";
inline bool isViewDatabase(std::string_view databaseName) { return databaseName.starts_with(VIEW_DATABASE_PREFIX); }

// The database name for a tenant and optional namespace, or the namespace error.
Result<std::string> replicaDatabaseName(std::string_view tenantId, const std::optional<std::string>& ns);

using ReplicaHandle = std::shared_ptr<Replica>;

class ReplicaStore {
 public:
  explicit ReplicaStore(std::filesystem::path dataDir);
  ~ReplicaStore();

  const std::filesystem::path& dataDir() const { return dataDir_; }

  // The open replica when it matches (the tenant, and the namespace when one is given), else the
  // database opened, upgraded and checked against its tenant pin.
  Result<ReplicaHandle> openReplica(const std::string& tenantId, const std::optional<std::string>& ns = std::nullopt);
  Result<ReplicaHandle> switchTenant(const std::string& tenantId) { return openReplica(tenantId); }
  ReplicaHandle getOpenReplica() const;
  std::optional<std::string> openReplicaTenantId() const;
  void closeReplica();

  bool hasReplicaFor(const std::string& tenantId) const;
  std::vector<std::string> listReplicaTenants() const;
  // The namespaces of the namespaced databases on the device.
  std::vector<std::string> listNamespaces() const;

  // Deletes the database. Without `force`, refuses (OutstandingWork, detail {"outstanding": n})
  // while its outbox holds unsynced records.
  Result<void> resetReplica(const std::string& tenantId, const std::optional<std::string>& ns = std::nullopt,
                            bool force = false);

  // Runs `fn` against the open replica when it is that tenant's, else against a handle opened and
  // closed around the call. Answers what `fn` answers, or why the replica could not be opened.
  template <class T>
  Result<T> withReplica(const std::string& tenantId, const std::function<Result<T>(Replica&)>& fn) {
    std::optional<Result<T>> out;
    RETURN_IF_ERROR(useReplica(tenantId, [&](Replica& replica) { out.emplace(fn(replica)); }));
    return std::move(*out);
  }

  // Told whenever the open replica changes (opened, switched, closed).
  Subscription subscribe(std::function<void()> listener);

  std::filesystem::path fileFor(std::string_view databaseName) const;

 private:
  Result<ReplicaHandle> openPinned(const std::string& tenantId, const std::string& name);
  Result<void> useReplica(const std::string& tenantId, const std::function<void(Replica&)>& fn);
  void replicaChanged();

  std::filesystem::path dataDir_;
  SequenceChecker sequence_;
  ReplicaHandle open_;
  std::string openTenant_;
  std::optional<std::string> openNamespace_;
  Listeners<> listeners_;
};

// Outbox rows whose `state` is not `synced`.
Result<std::int64_t> countOutstanding(Replica& replica);

inline constexpr std::string_view NO_OPEN_REPLICA = "Belum ada toko yang terbuka di perangkat ini.";

// Runs `fn` in a read (or write) transaction of the open replica; Unavailable when none is open.
template <class F>
auto readOpenReplica(ReplicaStore& store, F&& fn) {
  using R = decltype(std::declval<Replica&>().read(std::forward<F>(fn)));
  ReplicaHandle replica = store.getOpenReplica();
  if (!replica) return R(fail(ErrorCategory::Unavailable, std::string(NO_OPEN_REPLICA)));
  return replica->read(std::forward<F>(fn));
}
template <class F>
auto writeOpenReplica(ReplicaStore& store, F&& fn) {
  using R = decltype(std::declval<Replica&>().write(std::forward<F>(fn)));
  ReplicaHandle replica = store.getOpenReplica();
  if (!replica) return R(fail(ErrorCategory::Unavailable, std::string(NO_OPEN_REPLICA)));
  return replica->write(std::forward<F>(fn));
}

}  // namespace lumbara
