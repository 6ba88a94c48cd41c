/*
 * Turns sales, test pages and drawer pulses into printer bytes and passes them to the host, which
 * does the actual device work. The printer list lives in the replica, while the chosen address is
 * kept in the device's local storage. A saved sale either becomes the one pending request,
 * announced with a sequence number that serveInvoicePrint later takes up, or just opens the
 * drawer. Bytes go out through printBytes and then call. Those coroutines suspend until the host
 * answers and pending_ may change meanwhile, so code around an await compares the sequence number
 * before touching it.
 */
#include "printing/print_router.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "base/base64.hpp"
#include "base/clock.hpp"
#include "base/number_format.hpp"
#include "device/device_storage.hpp"
#include "printing/invoice_shop.hpp"
#include "printing/print_routing.hpp"
#include "printing/printer_address.hpp"
#include "selling/sale_view.hpp"
#include "session/permissions.hpp"

namespace lumbara {

namespace {

// Holds at most one entry. Without a session, or while the name is empty, the map stays empty
// instead of giving a blank name for the id.
std::map<std::string, std::string> signedInUser(const SessionState& state) {
  if (!state.session || state.name.empty()) return {};
  return {{state.session->userId, state.name}};
}

std::vector<SavedPrinter> described(const std::vector<PrinterProfile>& printers) {
  std::vector<SavedPrinter> out;
  for (const auto& printer : printers) out.push_back(SavedPrinter{printer, describeTarget(printer.address)});
  return out;
}

// The host's own error is replaced by a printer message for the user, and its category becomes
// Unavailable whatever it was before.
std::unexpected<Error> printerFailure(const Error& error) {
  return fail(ErrorCategory::Unavailable, printerErrorMessage(error));
}

}  // namespace

// What one print job needs, held by value so that a coroutine can go on using it across awaits
// after the replica read has ended. Everything but chosen comes from a single transaction, so
// sale, shop and printer list belong to the same state.
struct PrintRouter::Prepared {
  StrukSale sale;
  std::string nota;
  InvoiceShop shop;
  std::string paper;
  std::vector<PrinterProfile> printers;
  std::optional<std::string> chosen;
};

PrintRouter::PrintRouter(EventLoop& loop, ReplicaStore& store, KeyValueStorage& local, SessionManager& session,
                         CatalogCache& catalog, PrinterHostCall host, Emit emit)
    : loop_(loop),
      store_(store),
      local_(local),
      session_(session),
      catalog_(catalog),
      host_(std::move(host)),
      emit_(std::move(emit)) {}

// Wraps a host command as a coroutine. Without a host it fails at once with the same kind of error
// as a printer that does not answer.
Task<Result<Json>> PrintRouter::call(std::string command, Json request) {
  if (!host_) co_return fail(ErrorCategory::Unavailable, std::string(PRINTER_TIDAK_MENJAWAB));
  Json args = Json::object();
  // A null request leaves "payload" out altogether, as the two list commands do.
  if (!request.is_null()) args["payload"] = std::move(request);
  // The awaiter keeps pointers to loop_ and host_, so the router has to outlive a call in
  // progress.
  HostCallAwaiter pending{&loop_, &host_, std::move(command), std::move(args)};
  Result<Json> answer = co_await pending;
  co_return answer;
}

// The transport parsed from the address picks the host command and the fields it needs. The
// optional parts of the target are read only in the branch of their own transport.
Task<Result<void>> PrintRouter::printBytes(std::string address, std::string bytes) {
  PrinterTarget target = printerTarget(address);
  Json request = Json::object();
  std::string command;
  if (target.transport == "tcp") {
    command = "print_lan";
    request["host"] = *target.host;
    request["port"] = *target.port;
  } else if (target.transport == "spool") {
    command = "print_spool";
    request["queue"] = *target.queue;
  } else if (target.transport == "serial") {
    command = "print_serial";
    request["path"] = *target.path;
    request["baud"] = *target.baud;
  } else if (target.transport == "usb") {
    command = "print_usb";
    request["vendorId"] = *target.vendorId;
    request["productId"] = *target.productId;
  } else {
    // A transport not matched above is sent with its address unparsed, leaving the host to
    // interpret it.
    command = "print";
    request["address"] = address;
  }
  // JSON strings cannot carry arbitrary printer bytes, so they travel as base64.
  request["data"] = encodeBase64(bytes);
  Result<Json> answer = co_await call(std::move(command), std::move(request));
  if (!answer) co_return printerFailure(answer.error());
  co_return Result<void>();
}

Task<Result<std::vector<SystemPrinterEntry>>> PrintRouter::listSystemPrinters() {
  Result<Json> answer = co_await call("list_system_printers", Json());
  if (!answer) co_return printerFailure(answer.error());
  // An answer without "printers" counts as an empty list, not as an error.
  auto list = fromJson<std::vector<SystemPrinterEntry>>(answer->value("printers", Json::array()));
  if (!list) co_return std::unexpected(list.error());
  // The stable sort moves the default printer to the front and leaves the rest in the host's
  // order: a, b (default), c becomes b, a, c.
  std::stable_sort(list->begin(), list->end(), [](const auto& a, const auto& b) { return a.isDefault > b.isDefault; });
  co_return std::move(*list);
}

Task<Result<std::vector<SerialPortEntry>>> PrintRouter::listSerialPorts() {
  Result<Json> answer = co_await call("list_serial_ports", Json());
  if (!answer) co_return printerFailure(answer.error());
  auto list = fromJson<std::vector<SerialPortEntry>>(answer->value("ports", Json::array()));
  if (!list) co_return std::unexpected(list.error());
  co_return std::move(*list);
}

// ---- settings ----

Result<std::vector<PrinterProfile>> PrintRouter::printers() {
  return readOpenReplica(store_, [](ReplicaTx& tx) { return getPrinterList(tx); });
}

std::optional<std::string> PrintRouter::chosen() { return chosenPrinter(local_, "struk"); }

Result<PrinterSettingsView> PrintRouter::settings() {
  CHECK_SEQUENCE(sequence_);
  SessionState state = session_.state();
  PrinterSettingsView view;
  // Paper and printer list are read in one transaction; the choice comes from local storage
  // afterwards.
  ASSIGN_OR_RETURN(auto saved, readOpenReplica(store_, [&](ReplicaTx& tx) {
                     view.paper = sessionTokoSettings(tx, state).struk.paper;
                     return getPrinterList(tx);
                   }));
  view.printers = described(saved);
  view.chosen = chosen();
  view.active = activePrinterOf(saved, view.chosen);
  view.drawerPrinter = drawerPrinterOf(saved, view.chosen);
  view.bridgeAvailable = bridgeAvailable();
  // Without a bridge the transports stay as the view was constructed, since nothing could be
  // reached through them.
  if (view.bridgeAvailable) view.transports = transportsOf(PLATFORM);
  return view;
}

// An empty address clears the choice, which is how removePrinter uses it. The event goes out only
// once the choice is stored, so listeners never hear of one that failed to save.
Result<void> PrintRouter::chooseStrukPrinter(const std::string& address) {
  CHECK_SEQUENCE(sequence_);
  RETURN_IF_ERROR(setChosenPrinter(local_, "struk", address));
  if (emit_) emit_("printer.chosen", toJson(PrinterChosen{"struk", address}));
  return {};
}

// Replaces the active printer, or adds another one, and makes the result the chosen printer.
Result<PrinterSettingsView> PrintRouter::pickPrinter(PrinterProfile picked, bool adding) {
  CHECK_SEQUENCE(sequence_);
  ASSIGN_OR_RETURN(auto saved, printers());
  auto active = activePrinterOf(saved, chosen());
  // A replacement inherits the preferences of the printer it replaces. With no active printer and
  // adding false, neither branch runs and the caller's values stand.
  if (active && !adding) {
    picked.otomatis = active->otomatis;
    picked.columns = active->columns;
    picked.drawer = active->drawer;
    picked.drawerPin = active->drawerPin;
  } else if (adding) {
    // An added printer starts with its drawer off, so it sends no pulse until someone sets it up.
    picked.drawer = "off";
    picked.drawerPin = 0;
  }
  std::optional<std::string> activeAddress;
  if (active) activeAddress = active->address;
  auto next = withPickedPrinter(saved, activeAddress, picked, adding);
  // The list is stored first; if that fails, the function returns and the earlier choice still
  // holds.
  RETURN_IF_ERROR(writeOpenReplica(store_, [&](ReplicaTx& tx) { setPrinterList(tx, next); }));
  RETURN_IF_ERROR(chooseStrukPrinter(picked.address));
  return settings();
}

// Changes preferences only; which printer is chosen stays as it was.
Result<PrinterSettingsView> PrintRouter::savePrinterPrefs(const PrinterProfile& profile) {
  CHECK_SEQUENCE(sequence_);
  if (profile.address.empty()) return fail(ErrorCategory::Invalid, "Pilih printer dulu.");
  RETURN_IF_ERROR(writeOpenReplica(store_, [&](ReplicaTx& tx) { setPrinterPrefs(tx, profile); }));
  return settings();
}

Result<PrinterSettingsView> PrintRouter::removePrinter(const std::string& address) {
  CHECK_SEQUENCE(sequence_);
  // The namespace is needed because the member of the same name hides the free function.
  RETURN_IF_ERROR(writeOpenReplica(store_, [&](ReplicaTx& tx) { lumbara::removePrinter(tx, address); }));
  // A choice that names the removed printer is cleared, so settings falls back to what
  // activePrinterOf gives without one.
  if (chosen() == address) RETURN_IF_ERROR(chooseStrukPrinter(""));
  return settings();
}

Task<Result<std::string>> PrintRouter::printTestPage() {
  Result<PrinterSettingsView> view = settings();
  if (!view) co_return std::unexpected(view.error());
  if (!view->active) co_return fail(ErrorCategory::Invalid, std::string(BELUM_ADA_PRINTER));
  PrinterProfile printer = *view->active;
  std::string paper = view->paper;
  // The test page is laid out for thermal paper, so a shop set to sheet paper gets a 58mm page.
  if (!isThermalPaper(paper)) paper = "58mm";
  SessionState state = session_.state();
  std::string shopName;
  if (state.session) shopName = state.session->tokoName;
  Result<void> sent = co_await printBytes(printer.address, testPageBytes(paper, shopName, printer.columns));
  if (!sent) co_return std::unexpected(sent.error());
  co_return fmt::format("Halaman tes dikirim ke {}", printerLabelOf(printer));
}

// Sends the pulse to the active printer without asking drawerWanted, so the test works whatever
// the drawer preference says.
Task<Result<std::string>> PrintRouter::testDrawer() {
  Result<PrinterSettingsView> view = settings();
  if (!view) co_return std::unexpected(view.error());
  if (!view->active) co_return fail(ErrorCategory::Invalid, std::string(BELUM_ADA_PRINTER));
  PrinterProfile printer = *view->active;
  Result<void> sent = co_await printBytes(printer.address, drawerKickBytes(printer));
  if (!sent) co_return fail(ErrorCategory::Unavailable, "Laci tidak terbuka: " + sent.error().message);
  co_return fmt::format("Laci dibuka lewat {}", printerLabelOf(printer));
}

// ---- after a sale ----

void PrintRouter::notice(std::string_view tone, std::string text) {
  if (emit_) emit_("print.notice", toJson(PrintNotice{std::string(tone), std::move(text)}));
}

void PrintRouter::onSaleSaved(const SaleSaved& saved) {
  CHECK_SEQUENCE(sequence_);
  SessionState state = session_.state();
  auto autoPrint =
      readOpenReplica(store_, [&](ReplicaTx& tx) { return sessionTokoSettings(tx, state).kasir.autoPrint; });
  // A failed settings read counts as automatic printing being off, and the sale still gets its
  // drawer check.
  if (saved.checkout && autoPrint && *autoPrint) {
    requestInvoicePrint(saved.saleId, saved.change, saved.cashPaid);
    return;
  }
  // The lambda captures nothing on purpose: parameters are copied into the coroutine's frame,
  // while captures would die with the lambda when this function returns.
  auto drawer = [](PrintRouter* router, bool hasCash) -> Task<void> {
    Result<bool> opened = co_await router->bukaLaciSetelahNota(hasCash);
    if (!opened) router->notice("error", opened.error().message);
  };
  loop_.spawn(drawer(this, saved.cashPaid));
}

InvoicePrintRequest PrintRouter::requestInvoicePrint(std::string saleId, Rupiah change, bool hasCash) {
  CHECK_SEQUENCE(sequence_);
  Pending request;
  request.seq = nextSeq_++;
  request.saleId = std::move(saleId);
  // Negative change is raised to zero: -500 becomes 0, and 2000 stays 2000.
  request.change = std::max<Rupiah>(change, 0);
  request.hasCash = hasCash;
  pending_ = request;  // a newer request replaces the one still waiting
  InvoicePrintRequest published = request;
  if (emit_) emit_("print.request", toJson(published));
  return published;
}

// The number guards against clearing a newer request: once 5 has replaced 4, clearing 4 returns
// false and 5 stays.
bool PrintRouter::clearInvoicePrint(std::int64_t seq) {
  CHECK_SEQUENCE(sequence_);
  if (!pending_ || pending_->seq != seq) return false;
  pending_.reset();
  return true;
}

// Collects the sale, shop, paper and printers for one print. A sale absent from the replica gives
// NotFound, which serveInvoicePrint relies on to drop the request.
Result<PrintRouter::Prepared> PrintRouter::prepare(const std::string& saleId) {
  auto snapshot = catalog_.current();
  // A catalog that fails to load becomes a null pointer, and the sale is still looked up without
  // its rows.
  const CatalogSnapshot* rows = snapshot ? snapshot->get() : nullptr;
  SessionState state = session_.state();
  Prepared prepared;
  std::optional<SaleView> view;
  RETURN_IF_ERROR(readOpenReplica(store_, [&](ReplicaTx& tx) {
    view = loadSale(tx, rows, saleId, todayISO(), signedInUser(state));
    TokoSettings settings = sessionTokoSettings(tx, state);
    prepared.shop = invoiceShopOf(settings, tx);
    prepared.paper = settings.struk.paper;
    prepared.printers = getPrinterList(tx);
  }));
  if (!view) return fail(ErrorCategory::NotFound, "Nota ini tidak ada di perangkat ini.");
  // The receipt's record is filled from the sale view by way of JSON, so fields are matched by
  // name; renaming one on either side affects this step.
  ASSIGN_OR_RETURN(prepared.sale, fromJson<StrukSale>(toJson(*view)));
  prepared.nota = view->nota;
  prepared.chosen = chosen();
  return prepared;
}

Task<Result<void>> PrintRouter::sendDrawerPulse(PrinterProfile printer) {
  Result<void> sent = co_await printBytes(printer.address, drawerKickBytes(printer));
  if (!sent) co_return fail(ErrorCategory::Unavailable, "Laci tidak terbuka: " + sent.error().message);
  co_return Result<void>();
}

// Serves the pending request once. The outcome is "stale" for an outdated number, "cleared" for a
// missing sale, "printed" after a successful automatic print, and "dialog" otherwise.
Task<Result<PrintServed>> PrintRouter::serveInvoicePrint(std::int64_t seq) {
  PrintServed served;
  served.seq = seq;
  if (!pending_ || pending_->seq != seq) {
    served.outcome = "stale";
    co_return served;
  }
  // Copied, because pending_ can be replaced or reset during the awaits below.
  Pending request = *pending_;
  served.saleId = request.saleId;
  served.change = request.change;
  Result<Prepared> prepared = prepare(request.saleId);
  // A missing sale can never print, so its request is dropped. Other errors leave it pending, so
  // the same number can be served again.
  if (!prepared && prepared.error().category == ErrorCategory::NotFound) {
    clearInvoicePrint(seq);
    served.outcome = "cleared";
    co_return served;
  }
  if (!prepared) co_return std::unexpected(prepared.error());
  served.nota = prepared->nota;

  auto active = activePrinterOf(prepared->printers, prepared->chosen);
  auto drawerPrinter = drawerPrinterOf(prepared->printers, prepared->chosen);
  // autoFailed stops a second automatic attempt, so serving the request again after a failure
  // leads to the dialog.
  bool automatic =
      !request.autoFailed && bridgeAvailable() && active && active->otomatis && isThermalPaper(prepared->paper);
  bool openDrawer =
      bridgeAvailable() && drawerPrinter && !request.drawerDone && drawerWanted(drawerPrinter->drawer, request.hasCash);
  // Tells whether the request being served is still the pending one. Without it, flags meant for
  // this sale could land on a newer one.
  auto still = [this, seq] { return pending_ && pending_->seq == seq; };

  if (automatic) {
    std::string bytes = strukBytes(prepared->sale, prepared->paper, prepared->shop, request.change, active->columns);
    // When one printer serves both, the kick joins the receipt bytes and goes out as a single job.
    if (openDrawer && drawerPrinter->address == active->address) {
      bytes = withDrawerKick(*drawerPrinter, bytes);
    } else if (openDrawer) {
      // The drawer hangs on another printer, so its pulse runs as a separate task and the receipt
      // does not wait for it. Its failure is only a notice and leaves the outcome alone.
      auto pulse = [](PrintRouter* router, PrinterProfile printer) -> Task<void> {
        Result<void> sent = co_await router->sendDrawerPulse(printer);
        if (!sent) router->notice("error", sent.error().message);
      };
      loop_.spawn(pulse(this, *drawerPrinter));
    }
    if (still()) pending_->drawerDone = true;
    Result<void> sent = co_await printBytes(active->address, bytes);
    if (sent) {
      clearInvoicePrint(seq);
      served.outcome = "printed";
      if (request.change > 0)
        served.message =
            fmt::format("Kembalian {} · struk dikirim ke {}", formatIDR(request.change), printerLabelOf(*active));
      else
        served.message = fmt::format("Struk dikirim ke {}", printerLabelOf(*active));
      co_return served;
    }
    // The receipt is not lost: the dialog opens for the same sale.
    if (still()) pending_->autoFailed = true;
    // The request stays pending here, with the printer's error handed to the caller along with the
    // outcome.
    served.outcome = "dialog";
    served.error = sent.error().message;
    co_return served;
  }

  if (openDrawer) {
    // Marked before the await, so serving the same number again while the pulse is under way does
    // not send a second one.
    if (still()) pending_->drawerDone = true;
    Result<void> pulsed = co_await sendDrawerPulse(*drawerPrinter);
    if (!pulsed) notice("error", pulsed.error().message);
  }
  served.outcome = "dialog";
  co_return served;
}

// ---- the print dialog ----

Result<PrintDialogView> PrintRouter::printDialogView(const std::string& saleId, std::optional<std::string> paper,
                                                     Rupiah change) {
  CHECK_SEQUENCE(sequence_);
  ASSIGN_OR_RETURN(Prepared prepared, prepare(saleId));
  PrintDialogView view;
  view.saleId = saleId;
  view.nota = prepared.nota;
  // A missing or empty paper takes the shop's setting; a given one applies to this view only.
  view.paper = paper && !paper->empty() ? *paper : prepared.paper;
  view.change = std::max<Rupiah>(change, 0);
  view.printers = described(prepared.printers);
  auto active = activePrinterOf(prepared.printers, prepared.chosen);
  if (active) view.activeAddress = active->address;
  view.route = strukRoute(bridgeAvailable(), true, !prepared.printers.empty(), isThermalPaper(view.paper));
  view.jobName = "Nota " + prepared.nota;
  // Sheet paper gets no preview here; its content comes from sheetInvoiceFor.
  if (isThermalPaper(view.paper)) view.preview = thermalPageOf(prepared.sale, view.paper, prepared.shop, view.change);
  if (view.route == "device")
    view.note = fmt::format("Dicetak langsung ke {}.", active->name.empty() ? active->address : active->name);
  else if (view.route == "sheet")
    view.note = "Untuk struk thermal, pilih ukuran kertas yang sama di dialog cetak peramban.";
  else if (view.route == "no-printer")
    view.note = std::string(BELUM_ADA_PRINTER);
  else
    view.note = std::string(KERTAS_LEMBAR_DARI_KOMPUTER);
  return view;
}

// Prints straight from the dialog on the paper given. The pending request is not touched and no
// drawer kick is added, so a reprint leaves the drawer shut.
Task<Result<std::string>> PrintRouter::printSaleReceipt(std::string saleId, std::string paper, Rupiah change,
                                                        std::optional<std::string> address) {
  Result<Prepared> prepared = prepare(saleId);
  if (!prepared) co_return std::unexpected(prepared.error());
  if (!isThermalPaper(paper)) co_return fail(ErrorCategory::Invalid, std::string(KERTAS_LEMBAR_DARI_KOMPUTER));
  std::optional<std::string> wanted = address;
  // An address from the caller wins over the stored choice.
  if (!wanted) wanted = prepared->chosen;
  auto printer = activePrinterOf(prepared->printers, wanted);
  if (!printer) co_return fail(ErrorCategory::Invalid, std::string(BELUM_ADA_PRINTER));
  std::string bytes = strukBytes(prepared->sale, paper, prepared->shop, std::max<Rupiah>(change, 0), printer->columns);
  Result<void> sent = co_await printBytes(printer->address, bytes);
  if (!sent) co_return std::unexpected(sent.error());
  co_return fmt::format("Struk dikirim ke {}", printerLabelOf(*printer));
}

Result<SheetInvoice> PrintRouter::sheetInvoiceFor(const std::string& saleId, const std::string& paper, Rupiah change) {
  CHECK_SEQUENCE(sequence_);
  ASSIGN_OR_RETURN(Prepared prepared, prepare(saleId));
  return sheetInvoiceOf(prepared.sale, prepared.shop, std::max<Rupiah>(change, 0), paper);
}

// ---- the cash drawer ----

Task<Result<bool>> PrintRouter::bukaLaciSetelahNota(bool hasCash) {
  // False means no pulse was called for, which is not an error; only a failed read or a failed
  // send is one.
  if (!bridgeAvailable()) co_return false;
  Result<std::vector<PrinterProfile>> saved = printers();
  if (!saved) co_return std::unexpected(saved.error());
  auto printer = drawerPrinterOf(*saved, chosen());
  if (!printer || !drawerWanted(printer->drawer, hasCash)) co_return false;
  Result<void> sent = co_await sendDrawerPulse(*printer);
  if (!sent) co_return std::unexpected(sent.error());
  co_return true;
}

bool PrintRouter::manualDrawerOffered() {
  CHECK_SEQUENCE(sequence_);
  if (!bridgeAvailable() || !can(session_.state(), PolicyGateSpec{std::nullopt, std::string(BUKA_LACI_POLICY)}))
    return false;
  auto saved = printers();
  // If the printer list cannot be read, the button is simply not offered.
  return saved && drawerPrinterOf(*saved, chosen()).has_value();
}

// Checks the permission itself, so a caller that skipped manualDrawerOffered is still refused.
// Unlike the opening after a sale, it does not ask drawerWanted, so cash plays no part.
Task<Result<std::string>> PrintRouter::openDrawer() {
  if (!can(session_.state(), PolicyGateSpec{std::nullopt, std::string(BUKA_LACI_POLICY)}))
    co_return fail(ErrorCategory::Forbidden, "Peran Anda tidak boleh membuka laci.");
  Result<std::vector<PrinterProfile>> saved = printers();
  if (!saved) co_return std::unexpected(saved.error());
  auto printer = drawerPrinterOf(*saved, chosen());
  if (!bridgeAvailable() || !printer)
    co_return fail(ErrorCategory::Unavailable, "Belum ada laci kas. Atur di Pengaturan → Printer.");
  Result<void> sent = co_await sendDrawerPulse(*printer);
  if (!sent) co_return std::unexpected(sent.error());
  // Logged only after the pulse was sent without error, so failed attempts leave no such entry.
  diag::info("[printing]", "drawer.opened trigger=manual");
  co_return std::string("Laci dibuka");
}

}  // namespace lumbara
