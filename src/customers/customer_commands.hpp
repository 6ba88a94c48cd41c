#pragma once
#include "base/command_table.hpp"
#include "net/api_client.hpp"
#include "session/session.hpp"
#include "store/replica_store.hpp"
#include "sync/sync_engine.hpp"

namespace lumbara {

// Customers: the list and one customer from the device, the form's rules, offline creation, the
// service's writes and lifetime figures, and what customers owe the shop. Also the accounts that
// receive the customers' non-cash payments.
void registerCustomerCommands(CommandTable& table, ReplicaStore& store, SessionManager& session, ApiClient& api,
                              SyncEngine& sync);

}  // namespace lumbara
