#pragma once
#include "base/command_table.hpp"
#include "selling/cart_session.hpp"
#include "selling/sale_saved.hpp"

namespace lumbara {

// The window's cart and its open bills, and the cart's pure helpers.
void registerCartCommands(CommandTable& table, CartSession& cart, ReplicaStore& store, ApiClient& api, SyncEngine& sync,
                          SaleSavedListeners& saved);

}  // namespace lumbara
