#pragma once
// The shop record receipts and invoices print, from the store settings, the payment accounts and
// the cached logo.
#include "printing/struk.hpp"
#include "session/session_state.hpp"
#include "shop/toko_settings.hpp"
#include "store/replica.hpp"

namespace lumbara {

InvoiceShop invoiceShopOf(const TokoSettings& settings, ReplicaTx& tx);

// The store's settings as this device has them, the session's store filling the identity.
TokoSettings sessionTokoSettings(ReplicaTx& tx, const SessionState& state);

}  // namespace lumbara
