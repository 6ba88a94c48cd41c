#pragma once
#include "base/command_table.hpp"
#include "net/api_client.hpp"
#include "session/session.hpp"
#include "sync/sync_engine.hpp"

namespace lumbara {

// The store's devices (settings "Perangkat").
void registerDeviceAdminCommands(CommandTable& table, ApiClient& api);
// The store's users (settings "Staf").
void registerUserAdminCommands(CommandTable& table, ApiClient& api, SyncEngine& sync);
// "Role & Izin": the roles, the policy editor and the changes.
void registerRoleAdminCommands(CommandTable& table, ApiClient& api, SessionManager& session);
// Outside AI applications: the consent page and the member's connections.
void registerAiConnectionCommands(CommandTable& table, ApiClient& api, SessionManager& session);

}  // namespace lumbara
