/*
 * Maps tenants and namespaces to database files and keeps at most one of them recorded as the open
 * replica. An open request derives the name, checks for a matching open or pending replica under
 * mutex_, then opens and pins the file with the lock released. The mutex guards the open handle,
 * its tenant and namespace, and the pending opening. Listeners are notified only after the mutex
 * is released, because they may call back into the store. Resets and one-off uses may open
 * temporary handles, which are never recorded as open.
 */
#include "lib/replica_store.hpp"

#include <cctype>

#include <fmt/format.h>

#include "lib/diagnostics.hpp"
#include "lib/private_files.hpp"
#include "lib/replica_meta.hpp"

namespace lumbara {

namespace {

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }

// Refuses names starting with "replica" in any letter case. Otherwise namespace "replica-x" would
// give "lumbara-replica-x", the very name tenant "x" gets without a namespace.
bool validNamespace(std::string_view ns) {
  if (ns.empty() || ns.size() > 80 || !std::isalnum(static_cast<unsigned char>(ns.front()))) return false;
  for (char c : ns)
    if (!isNameChar(c)) return false;
  if (ns.size() >= 7) {
    std::string head(ns.substr(0, 7));
    for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (head == "replica") return false;
  }
  return true;
}

// Database names become file names: anything but letters, digits, "_" and "-" is %-escaped, so a
// tenant id can never reach outside the replica folder.
std::string encodeFileName(std::string_view name) {
  std::string out;
  // Works byte by byte, so "a/b" becomes "a%2Fb" and a multi-byte character becomes several
  // escapes. "%" is escaped too, which keeps the encoding reversible.
  for (char c : name) {
    if (isNameChar(c)) out.push_back(c);
    else out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
  }
  return out;
}

// Reverses encodeFileName and answers nullopt when a "%" is not followed by two hex digits, as in
// "a%2".
std::optional<std::string> decodeFileName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '%') {
      out.push_back(name[i]);
      continue;
    }
    if (i + 2 >= name.size() || !std::isxdigit(static_cast<unsigned char>(name[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(name[i + 2])))
      return std::nullopt;
    out.push_back(static_cast<char>(std::stoi(std::string(name.substr(i + 1, 2)), nullptr, 16)));
    // Skips the two digits; the loop's own increment steps past the "%".
    i += 2;
  }
  return out;
}

constexpr std::string_view FILE_SUFFIX = ".sqlite";

// SQLite keeps side files next to the database. They belong to the old contents, so they are
// removed along with it; one that does not exist is no error.
void removeDatabaseFiles(const std::filesystem::path& file) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    std::filesystem::remove(file.string() + suffix, ec);
}

}  // namespace

Result<std::string> replicaDatabaseName(std::string_view tenantId, const std::optional<std::string>& ns) {
  // The tenant id is not checked here, because fileFor escapes it before it becomes a path.
  if (!ns) return fmt::format("{}{}", REPLICA_PREFIX, tenantId);
  if (!validNamespace(*ns)) return fail(fmt::format("invalid replica namespace \"{}\"", *ns), "invalid_namespace");
  return fmt::format("lumbara-{}", *ns);
}

ReplicaStore::ReplicaStore(std::filesystem::path dataDir) : dataDir_(std::move(dataDir)) {}

ReplicaStore::~ReplicaStore() {
  // Closes the replica itself, even if other holders still share the handle.
  std::lock_guard lock(mutex_);
  if (open_) open_->close();
}

std::filesystem::path ReplicaStore::fileFor(std::string_view databaseName) const {
  return dataDir_ / "replicas" / (encodeFileName(databaseName) + std::string(FILE_SUFFIX));
}

// The first tenant to open a file claims it by storing its id, and later opens must match. This
// matters for namespaces, whose file name carries no tenant: two tenants asking for the same
// namespace reach the same file, and the second is refused.
Result<ReplicaHandle> ReplicaStore::openPinned(const std::string& tenantId, const std::string& name) {
  auto opened = Replica::openFile(fileFor(name), name);
  if (!opened) return opened;
  ReplicaHandle replica = *opened;
  // Reading and setting the pin in one write transaction leaves no gap between finding it absent
  // and claiming it.
  auto pinned = replica->write([&](ReplicaTx& tx) -> Result<void> {
    auto pin = getTenantPin(tx);
    if (!pin) {
      setTenantPin(tx, tenantId);
      return {};
    }
    if (*pin != tenantId)
      return fail(fmt::format("replica {} is pinned to tenant {} — refusing to serve it", name, *pin), "pin_mismatch");
    return {};
  });
  if (!pinned) {
    replica->close();
    return std::unexpected(pinned.error());
  }
  return replica;
}

Result<ReplicaHandle> ReplicaStore::openReplica(const std::string& tenantId, const std::optional<std::string>& ns) {
  if (tenantId.empty()) return fail("openReplica: tenantId is required", "tenant_required");
  auto name = replicaDatabaseName(tenantId, ns);
  if (!name) return std::unexpected(name.error());

  // Without a namespace, the open replica of the tenant matches whatever its namespace.
  auto matches = [&](const std::string& tenant, const std::optional<std::string>& openNs) {
    // A request that names a namespace needs an exact match, so a replica opened without one does
    // not satisfy it.
    return tenant == tenantId && (!ns || openNs == ns);
  };

  std::promise<Result<ReplicaHandle>> promise;
  std::uint64_t serial;
  bool closedOne = false;
  {
    std::unique_lock lock(mutex_);
    if (open_ && matches(openTenant_, openNamespace_)) return open_;
    if (opening_ && matches(opening_->tenantId, opening_->ns)) {
      // Copies the shared future and unlocks before waiting, so other callers of the store are not
      // blocked for the length of the open.
      auto pending = opening_->result;
      lock.unlock();
      return pending.get();
    }
    if (open_) {
      // The old replica is closed before the new one is opened, and stays closed even if that open
      // then fails.
      open_->close();
      open_.reset();
      closedOne = true;
    }
    // Identifies this opening. If a request for another replica replaces opening_ meanwhile, the
    // serials differ below and this call does not overwrite the newer state.
    serial = nextSerial_++;
    opening_ = Opening{tenantId, ns, serial, promise.get_future().share()};
  }
  if (closedOne) replicaChanged();

  auto result = openPinned(tenantId, *name);
  // Waiting callers receive the same result as this one, errors included.
  promise.set_value(result);

  bool recorded = false;
  {
    std::lock_guard lock(mutex_);
    if (opening_ && opening_->serial == serial) {
      opening_.reset();
      if (result) {
        open_ = *result;
        openTenant_ = tenantId;
        openNamespace_ = ns;
        recorded = true;
      }
    }
  }
  // A switch therefore notifies twice: once when the old replica closes and once when the new one
  // is recorded.
  if (recorded) replicaChanged();
  return result;
}

ReplicaHandle ReplicaStore::getOpenReplica() const {
  std::lock_guard lock(mutex_);
  return open_;
}

std::optional<std::string> ReplicaStore::openReplicaTenantId() const {
  std::lock_guard lock(mutex_);
  if (!open_) return std::nullopt;
  return openTenant_;
}

void ReplicaStore::closeReplica() {
  {
    std::lock_guard lock(mutex_);
    if (!open_) return;
    open_->close();
    open_.reset();
  }
  replicaChanged();
}

bool ReplicaStore::hasReplicaFor(const std::string& tenantId) const {
  std::error_code ec;
  // Looks only for the tenant's own database, not for namespaced ones; a file system error reads
  // as false.
  return std::filesystem::exists(fileFor(fmt::format("{}{}", REPLICA_PREFIX, tenantId)), ec);
}

std::vector<std::string> ReplicaStore::listReplicaTenants() const {
  std::vector<std::string> tenants;
  std::error_code ec;
  // With the error code overload, a missing folder yields an empty list instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(dataDir_ / "replicas", ec)) {
    std::string file = entry.path().filename().string();
    // Also leaves out side files, since "x.sqlite-wal" does not end in ".sqlite".
    if (!file.ends_with(FILE_SUFFIX)) continue;
    auto name = decodeFileName(std::string_view(file).substr(0, file.size() - FILE_SUFFIX.size()));
    // Namespaced databases are filtered out here, as validNamespace keeps their names from
    // starting with this prefix.
    if (name && name->starts_with(REPLICA_PREFIX)) tenants.push_back(name->substr(REPLICA_PREFIX.size()));
  }
  std::sort(tenants.begin(), tenants.end());
  return tenants;
}

Result<void> ReplicaStore::resetReplica(const std::string& tenantId, const std::optional<std::string>& ns,
                                        bool force) {
  auto name = replicaDatabaseName(tenantId, ns);
  if (!name) return std::unexpected(name.error());
  const auto file = fileFor(*name);
  std::error_code ec;

  if (!force && std::filesystem::exists(file, ec)) {
    ReplicaHandle replica = getOpenReplica();
    // Counts through the open replica when it is the one being reset, otherwise through a handle
    // opened just for the count.
    bool temporary = !replica || replica->name() != *name;
    if (temporary) {
      auto opened = Replica::openFile(file, *name);
      if (!opened) return std::unexpected(opened.error());
      replica = *opened;
    }
    auto outstanding = countOutstanding(*replica);
    // Closed before the count is examined, so none of the returns below leaves the temporary
    // handle open.
    if (temporary) replica->close();
    if (!outstanding) return std::unexpected(outstanding.error());
    if (*outstanding > 0)
      return fail(fmt::format("replica still holds {} unsynced record(s)", *outstanding), "outstanding_work",
                  Json{{"outstanding", *outstanding}});
  }

  bool closedOpen = false;
  {
    std::lock_guard lock(mutex_);
    // Compares again under the lock, since the open replica may have changed while records were
    // counted. It has to be closed before its files are deleted.
    if (open_ && open_->name() == *name) {
      open_->close();
      open_.reset();
      closedOpen = true;
    }
  }
  if (closedOpen) replicaChanged();
  removeDatabaseFiles(file);
  return {};
}

void ReplicaStore::useReplica(const std::string& tenantId, const std::function<void(Replica&)>& fn) {
  ReplicaHandle replica;
  {
    std::lock_guard lock(mutex_);
    // Copies the handle and releases the lock, so fn runs unlocked and may call the store itself.
    // The namespace is not compared.
    if (open_ && openTenant_ == tenantId) replica = open_;
  }
  if (replica) {
    fn(*replica);
    return;
  }
  auto name = replicaDatabaseName(tenantId, std::nullopt);
  if (tenantId.empty() || !name) return;
  auto opened = openPinned(tenantId, *name);
  // Returning without calling fn is what makes withReplica answer nullopt.
  if (!opened) return;
  try {
    fn(**opened);
  } catch (...) {
    (*opened)->close();
    throw;
  }
  (*opened)->close();
}

Subscription ReplicaStore::subscribe(std::function<void()> listener) { return listeners_.add(std::move(listener)); }

void ReplicaStore::replicaChanged() { listeners_.notify("[replica]", "listener threw"); }

namespace {
std::mutex defaultStoreMutex;
std::unique_ptr<ReplicaStore> defaultStore;
}  // namespace

void configureReplicaStore(std::filesystem::path dataDir) {
  std::lock_guard lock(defaultStoreMutex);
  // Replacing the store destroys the previous one, which closes its replica; references obtained
  // from replicaStore() earlier become invalid.
  defaultStore = std::make_unique<ReplicaStore>(std::move(dataDir));
}

ReplicaStore& replicaStore() {
  std::lock_guard lock(defaultStoreMutex);
  if (!defaultStore) defaultStore = std::make_unique<ReplicaStore>(defaultDataDir());
  return *defaultStore;
}

}  // namespace lumbara
