#pragma once
#include "base/command_table.hpp"
#include "device/device_storage.hpp"
#include "session/account_links.hpp"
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

}  // namespace lumbara
