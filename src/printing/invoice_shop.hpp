#pragma once
// The shop record receipts and invoices print, from the store settings, the payment accounts and
// the cached logo.
#include "printing/struk.hpp"
#include "selling/toko_settings.hpp"
#include "store/replica.hpp"

namespace lumbara {

InvoiceShop invoiceShopOf(const TokoSettings& settings, ReplicaTx& tx);

}  // namespace lumbara
