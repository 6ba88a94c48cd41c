/*
 * Maps a tenant and an optional namespace to a database file and keeps at most one such replica
 * open as the current one. A newly opened file passes through openPinned, which records the tenant
 * on first use and refuses a file recorded for another. Switching, closing and resetting close the
 * current handle, clear it and then notify the listeners, who therefore see the new state. The
 * listing methods work from file names alone and open no database.
 */
#include "store/replica_store.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "base/diagnostics.hpp"
#include "base/text.hpp"
#include "store/replica_meta.hpp"

namespace lumbara {

namespace {

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }

bool validNamespace(std::string_view ns) {
  if (ns.empty() || ns.size() > 80 || !std::isalnum(static_cast<unsigned char>(ns.front()))) return false;
  for (char c : ns)
    if (!isNameChar(c)) return false;
  if (ns.size() >= 7) {
    // Ignores case, so "replica1" and "Replica-x" are both refused and "lumbara-" plus a namespace
    // cannot read like "lumbara-replica…".
    if (asciiLowercase(ns.substr(0, 7)) == "replica") return false;
  }
  return true;
}

// Database names become file names: anything but letters, digits, "_" and "-" is %-escaped, so a
// tenant id can never reach outside the replica folder.
std::string encodeFileName(std::string_view name) {
  std::string out;
  for (char c : name) {
    // "a/b" becomes "a%2Fb". The percent sign is itself escaped, as "%25", which is what lets
    // decodeFileName restore the exact name.
    if (isNameChar(c))
      out.push_back(c);
    else
      out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
  }
  return out;
}

std::optional<std::string> decodeFileName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '%') {
      out.push_back(name[i]);
      continue;
    }
    // Both digits must lie inside the text, so a name ending in "%2" gives nullopt and the
    // listings skip that file. After a valid escape, i moves two places and the loop's own step
    // passes the last digit.
    if (i + 2 >= name.size() || !std::isxdigit(static_cast<unsigned char>(name[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(name[i + 2])))
      return std::nullopt;
    out.push_back(static_cast<char>(std::stoi(std::string(name.substr(i + 1, 2)), nullptr, 16)));
    i += 2;
  }
  return out;
}

constexpr std::string_view FILE_SUFFIX = ".sqlite";

// The side files go too, because a leftover log or journal belongs to the deleted database and
// must not meet a new file of the same name. The database has to be closed first.
void removeDatabaseFiles(const std::filesystem::path& file) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(file.string() + suffix, ec);
}

}  // namespace

// With a namespace, the tenant id plays no part in the name, so two tenants asking for the same
// namespace reach the same file; the pin check in openPinned is what keeps them apart.
Result<std::string> replicaDatabaseName(std::string_view tenantId, const std::optional<std::string>& ns) {
  if (!ns) return fmt::format("{}{}", REPLICA_PREFIX, tenantId);
  if (!validNamespace(*ns)) return fail(ErrorCategory::Invalid, fmt::format("invalid replica namespace \"{}\"", *ns));
  return fmt::format("lumbara-{}", *ns);
}

ReplicaStore::ReplicaStore(std::filesystem::path dataDir) : dataDir_(std::move(dataDir)) {}

ReplicaStore::~ReplicaStore() {
  // Closes the handle without notifying the listeners, unlike closeReplica.
  if (open_) open_->close();
}

std::filesystem::path ReplicaStore::fileFor(std::string_view databaseName) const {
  return dataDir_ / "replicas" / (encodeFileName(databaseName) + std::string(FILE_SUFFIX));
}

Result<ReplicaHandle> ReplicaStore::openPinned(const std::string& tenantId, const std::string& name) {
  ASSIGN_OR_RETURN(ReplicaHandle replica, Replica::openFile(fileFor(name), name));
  // Reading and setting the pin share one write transaction, so two openers of a new file cannot
  // both find it unpinned.
  auto pinned = replica->write([&](ReplicaTx& tx) -> Result<void> {
    auto pin = getTenantPin(tx);
    if (!pin) {
      setTenantPin(tx, tenantId);
      return {};
    }
    if (*pin != tenantId)
      return fail(ErrorCategory::Conflict,
                  fmt::format("replica {} is pinned to tenant {} — refusing to serve it", name, *pin));
    return {};
  });
  if (!pinned) {
    // The caller receives only the error, so the handle has to be closed here.
    replica->close();
    return std::unexpected(pinned.error());
  }
  return replica;
}

Result<ReplicaHandle> ReplicaStore::openReplica(const std::string& tenantId, const std::optional<std::string>& ns) {
  CHECK_SEQUENCE(sequence_);
  if (tenantId.empty()) return fail(ErrorCategory::Invalid, "openReplica: tenantId is required");
  ASSIGN_OR_RETURN(std::string name, replicaDatabaseName(tenantId, ns));
  // Without a namespace, the open replica of the tenant matches whatever its namespace.
  if (open_ && openTenant_ == tenantId && (!ns || openNamespace_ == ns)) return open_;
  // The old replica is closed and announced before the new one is opened. If that opening fails,
  // the store is left with none open, and listeners have already been told.
  if (open_) {
    open_->close();
    open_.reset();
    replicaChanged();
  }
  ASSIGN_OR_RETURN(ReplicaHandle replica, openPinned(tenantId, name));
  open_ = replica;
  openTenant_ = tenantId;
  openNamespace_ = ns;
  replicaChanged();
  return replica;
}

ReplicaHandle ReplicaStore::getOpenReplica() const {
  CHECK_SEQUENCE(sequence_);
  return open_;
}

std::optional<std::string> ReplicaStore::openReplicaTenantId() const {
  CHECK_SEQUENCE(sequence_);
  if (!open_) return std::nullopt;
  return openTenant_;
}

void ReplicaStore::closeReplica() {
  CHECK_SEQUENCE(sequence_);
  if (!open_) return;
  open_->close();
  open_.reset();
  replicaChanged();
}

// Looks only for the tenant's default file: one kept under a namespace does not count, and a file
// system error reads as false.
bool ReplicaStore::hasReplicaFor(const std::string& tenantId) const {
  std::error_code ec;
  return std::filesystem::exists(fileFor(fmt::format("{}{}", REPLICA_PREFIX, tenantId)), ec);
}

std::vector<std::string> ReplicaStore::listReplicaTenants() const {
  std::vector<std::string> tenants;
  std::error_code ec;
  // With an error code, a missing folder gives an empty iteration instead of an exception, so the
  // result is an empty list.
  for (const auto& entry : std::filesystem::directory_iterator(dataDir_ / "replicas", ec)) {
    std::string file = entry.path().filename().string();
    // Also passes over the "-wal" and "-shm" files beside a database, whose names end differently.
    if (!file.ends_with(FILE_SUFFIX)) continue;
    auto name = decodeFileName(std::string_view(file).substr(0, file.size() - FILE_SUFFIX.size()));
    if (name && name->starts_with(REPLICA_PREFIX)) tenants.push_back(name->substr(REPLICA_PREFIX.size()));
  }
  std::sort(tenants.begin(), tenants.end());
  return tenants;
}

std::vector<std::string> ReplicaStore::listNamespaces() const {
  std::vector<std::string> namespaces;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dataDir_ / "replicas", ec)) {
    std::string file = entry.path().filename().string();
    if (!file.ends_with(FILE_SUFFIX)) continue;
    auto name = decodeFileName(std::string_view(file).substr(0, file.size() - FILE_SUFFIX.size()));
    // Default tenant databases are excluded explicitly, so that they are listed by
    // listReplicaTenants and not as namespaces.
    if (name && name->starts_with("lumbara-") && !name->starts_with(REPLICA_PREFIX))
      namespaces.push_back(name->substr(std::string_view("lumbara-").size()));
  }
  std::sort(namespaces.begin(), namespaces.end());
  return namespaces;
}

Result<void> ReplicaStore::resetReplica(const std::string& tenantId, const std::optional<std::string>& ns, bool force) {
  CHECK_SEQUENCE(sequence_);
  ASSIGN_OR_RETURN(std::string name, replicaDatabaseName(tenantId, ns));
  const auto file = fileFor(name);
  std::error_code ec;

  // Unless forced, unsynced records block the reset. The count uses the current handle when it is
  // this very database and otherwise opens the file just for the count.
  if (!force && std::filesystem::exists(file, ec)) {
    ReplicaHandle replica = open_;
    bool temporary = !replica || replica->name() != name;
    if (temporary) {
      ASSIGN_OR_RETURN(replica, Replica::openFile(file, name));
    }
    auto outstanding = countOutstanding(*replica);
    // Closed before the result is examined, so that neither an error, a refusal nor the deletion
    // below leaves the temporary handle open.
    if (temporary) replica->close();
    RETURN_IF_ERROR(outstanding);
    if (*outstanding > 0)
      return fail(ErrorCategory::OutstandingWork,
                  fmt::format("replica still holds {} unsynced record(s)", *outstanding),
                  Json{{"outstanding", *outstanding}});
  }

  if (open_ && open_->name() == name) {
    open_->close();
    open_.reset();
    replicaChanged();
  }
  removeDatabaseFiles(file);
  return {};
}

Result<void> ReplicaStore::useReplica(const std::string& tenantId, const std::function<void(Replica&)>& fn) {
  CHECK_SEQUENCE(sequence_);
  // The current replica serves the tenant whatever its namespace, and stays open afterwards.
  // Otherwise the default file is opened for this one call: it does not become the current
  // replica, listeners hear nothing, and it is closed even if fn throws.
  if (open_ && openTenant_ == tenantId) {
    fn(*open_);
    return {};
  }
  if (tenantId.empty()) return fail(ErrorCategory::Invalid, "no store named");
  ASSIGN_OR_RETURN(auto name, replicaDatabaseName(tenantId, std::nullopt));
  ASSIGN_OR_RETURN(auto opened, openPinned(tenantId, name));
  try {
    fn(*opened);
  } catch (...) {
    opened->close();
    throw;
  }
  opened->close();
  return {};
}

Subscription ReplicaStore::subscribe(std::function<void()> listener) {
  CHECK_SEQUENCE(sequence_);
  return listeners_.add(std::move(listener));
}

void ReplicaStore::replicaChanged() { listeners_.notify("[replica]", "listener threw"); }

Result<std::int64_t> countOutstanding(Replica& replica) {
  return replica.read([](ReplicaTx& tx) {
    // IS NOT also counts rows whose state is NULL, which a plain != would leave out, so a record
    // without a state still blocks a reset.
    auto& stmt = tx.connection().cached("SELECT count(*) FROM outbox WHERE state IS NOT 'synced'");
    stmt.step();
    std::int64_t n = stmt.integer(0);
    stmt.reset();
    return n;
  });
}

}  // namespace lumbara
