#pragma once
#include "base/command_table.hpp"
#include "device/device_storage.hpp"
#include "session/account_links.hpp"
#include "session/app_gates.hpp"
#include "session/session.hpp"
#include "session/store_switch.hpp"
#include "store/replica_store.hpp"
#include "sync/sync_engine.hpp"

namespace lumbara {

// The cached session of the open replica.
void registerSessionCommands(CommandTable& table, ReplicaStore& store);
// The signed-in session, the permission checks and the feature switches.
void registerSessionManagerCommands(CommandTable& table, SessionManager& session, KeyValueStorage& local);
// The pages opened from the service's links.
void registerAccountLinkCommands(CommandTable& table, std::shared_ptr<AccountLinks> links);
// The account's stores: list, switch, add; the password link of the own account.
void registerStoreSwitchCommands(CommandTable& table, std::shared_ptr<StoreSwitcher> switcher);
// The store's devices (settings "Perangkat").
void registerDeviceAdminCommands(CommandTable& table, ApiClient& api);
void registerUserAdminCommands(CommandTable& table, ApiClient& api, SyncEngine& sync);
// "Role & Izin": the roles, the policy editor and the changes.
void registerRoleAdminCommands(CommandTable& table, ApiClient& api, SessionManager& session);
// The update gate: its state, the sheet or card it shows, the updater run and "Nanti".
// Outside AI applications: the consent page and the member's connections.
void registerAiConnectionCommands(CommandTable& table, ApiClient& api, SessionManager& session);

void registerAppGateCommands(CommandTable& table, AppGates& gates, SessionManager& session);

}  // namespace lumbara
