/*
 * Registers the store's operations as named commands, each a small closure that runs on the loop.
 * Commands on the open replica's values and drafts run in a read or write transaction and answer
 * Unavailable when none is open. Raw keys are checked before any transaction starts, and resetting
 * or changing raw values is further limited to ProgramOnly callers. The closures hold the store by
 * reference, so it must outlive their use.
 */
#include "store/store_commands.hpp"

#include "store/form_drafts.hpp"
#include "store/replica_meta.hpp"

namespace lumbara {

namespace {

// The answer to opening or switching. The member is called ns because namespace is a C++ keyword,
// but it is published as "namespace".
struct OpenedReplica {
  std::string name;
  std::string tenantId;
  std::optional<std::string> ns;
  static constexpr std::string_view kRecordName = "OpenedReplica";
  static constexpr auto fields() {
    return std::tuple{field("name", &OpenedReplica::name), field("tenantId", &OpenedReplica::tenantId),
                      field("namespace", &OpenedReplica::ns)};
  }
};

// The device secret never leaves the core, and the tenant pin is the store's to write.
Result<void> mayTouch(std::string_view key, bool writing) {
  // The secret is refused for reading and writing alike, the tenant pin for writing only: readRaw
  // may answer the pin, while writeRaw and clearRaw may not touch it.
  if (key == "deviceSecret" || (writing && key == meta::TENANT_ID))
    return fail(ErrorCategory::Forbidden, fmt::format("Nilai {} tidak dapat diakses dari layar", key));
  return {};
}

}  // namespace

void registerStoreCommands(CommandTable& table, ReplicaStore& store) {
  table.onLoop("openReplica", {"tenantId", "namespace?"},
               [&store](std::string tenantId, std::optional<std::string> ns) -> Result<OpenedReplica> {
                 ASSIGN_OR_RETURN(ReplicaHandle replica, store.openReplica(tenantId, ns));
                 // The namespace is the one asked for. If the tenant's view is already open and
                 // none was given, name is the view's database and namespace stays empty.
                 return OpenedReplica{replica->name(), tenantId, ns};
               });
  table.onLoop("switchTenant", {"tenantId"}, [&store](std::string tenantId) -> Result<OpenedReplica> {
    ASSIGN_OR_RETURN(ReplicaHandle replica, store.switchTenant(tenantId));
    return OpenedReplica{replica->name(), tenantId, std::nullopt};
  });
  table.onLoop("openReplicaTenantId", {}, [&store] { return store.openReplicaTenantId(); });
  table.onLoop("closeReplica", {}, [&store] { store.closeReplica(); });
  table.onLoop("hasReplicaFor", {"tenantId"}, [&store](std::string tenantId) { return store.hasReplicaFor(tenantId); });
  table.onLoop("listReplicaTenants", {}, [&store] { return store.listReplicaTenants(); });
  table.onLoop(
      "resetReplica", {"tenantId", "namespace?", "force?"},
      [&store](std::string tenantId, std::optional<std::string> ns, std::optional<bool> force) {
        // Leaving force out counts as false, so unsynced records still block the reset.
        return store.resetReplica(tenantId, ns, force.value_or(false));
      },
      Caller::ProgramOnly);
  table.onLoop("countOutstanding", {}, [&store]() -> Result<std::int64_t> {
    // Counting takes the replica itself and not a transaction, so the null check is made here
    // instead of in the transaction helper.
    ReplicaHandle replica = store.getOpenReplica();
    if (!replica) return fail(ErrorCategory::Unavailable, std::string(NO_OPEN_REPLICA));
    return countOutstanding(*replica);
  });

  table.onLoop("readRaw", {"key"}, [&store](std::string key) -> Result<std::optional<std::string>> {
    RETURN_IF_ERROR(mayTouch(key, false));
    // A key with no value gives an empty optional, which callers can tell from the error for no
    // open replica.
    return readOpenReplica(store, [&](ReplicaTx& tx) { return readRaw(tx, key); });
  });
  table.onLoop(
      "writeRaw", {"key", "value"},
      [&store](std::string key, std::string value) -> Result<void> {
        RETURN_IF_ERROR(mayTouch(key, true));
        return writeOpenReplica(store, [&](ReplicaTx& tx) { writeRaw(tx, key, value); });
      },
      Caller::ProgramOnly);
  table.onLoop(
      "clearRaw", {"keys"},
      [&store](std::vector<std::string> keys) -> Result<void> {
        // All keys are checked before the first is cleared, so one forbidden key refuses the whole
        // list and changes nothing.
        for (const auto& key : keys) RETURN_IF_ERROR(mayTouch(key, true));
        return writeOpenReplica(store, [&](ReplicaTx& tx) {
          for (const auto& key : keys) clearRaw(tx, {key});
        });
      },
      Caller::ProgramOnly);
  table.onLoop("readJSON", {"key"}, [&store](std::string key) -> Result<Json> {
    // The typed readers take the same keys as readRaw, so without this check they would be a way
    // round it.
    RETURN_IF_ERROR(mayTouch(key, false));
    return readOpenReplica(store, [&](ReplicaTx& tx) { return readJSON(tx, key); });
  });
  table.onLoop("readInt", {"key"}, [&store](std::string key) -> Result<std::optional<std::int64_t>> {
    RETURN_IF_ERROR(mayTouch(key, false));
    return readOpenReplica(store, [&](ReplicaTx& tx) { return readInt(tx, key); });
  });
  table.onLoop("getTenantPin", {},
               [&store] { return readOpenReplica(store, [](ReplicaTx& tx) { return getTenantPin(tx); }); });

  table.onLoop("getFormDraft", {"formKey"}, [&store](std::string formKey) {
    return readOpenReplica(store, [&](ReplicaTx& tx) { return getFormDraft(tx, formKey); });
  });
  table.onLoop("setFormDraft", {"formKey", "value", "base?"},
               [&store](std::string formKey, Json value, std::optional<Json> base) {
                 // Without a base, JSON null is passed on in its place.
                 return writeOpenReplica(
                     store, [&](ReplicaTx& tx) { setFormDraft(tx, formKey, value, base.value_or(Json())); });
               });
  table.onLoop("clearFormDraft", {"formKey"}, [&store](std::string formKey) {
    return writeOpenReplica(store, [&](ReplicaTx& tx) { clearFormDraft(tx, formKey); });
  });
  table.onLoop("clearAllFormDrafts", {},
               [&store] { return writeOpenReplica(store, [](ReplicaTx& tx) { clearAllFormDrafts(tx); }); });
}

}  // namespace lumbara
