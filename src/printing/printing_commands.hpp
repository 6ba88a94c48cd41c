#pragma once
#include "base/command_table.hpp"
#include "printing/label_printers.hpp"
#include "printing/print_router.hpp"
#include "printing/toko_logo.hpp"
#include "session/session.hpp"
#include "store/replica_store.hpp"

namespace lumbara {

// The cached store logo, the receipt texts and documents, and the shop record printed on them.
void registerPrintingCommands(CommandTable& table, ReplicaStore& store, SessionManager& session);

// The printers of this device, print jobs through the host, the receipt after a sale, the drawer.
void registerPrintRoutingCommands(CommandTable& table, PrintRouter& router);

// The store's logo: upload, removal, what to show.
void registerTokoLogoCommands(CommandTable& table, TokoLogoService& logo);

// Sticker printers and "Cetak Barcode".
void registerLabelPrintingCommands(CommandTable& table, LabelPrinters& labels);

}  // namespace lumbara
