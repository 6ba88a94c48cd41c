#pragma once
// Printing on this device: the printer settings, jobs sent through the host's printer commands, the
// receipt requested after a sale and served once (straight to the receipt printer when it prints on
// its own, else through the print dialog), and the cash drawer. Lives on the core loop.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/event_loop.hpp"
#include "base/money.hpp"
#include "base/records.hpp"
#include "base/sequence_checker.hpp"
#include "catalog/catalog_cache.hpp"
#include "printing/printer_host.hpp"
#include "printing/printer_prefs.hpp"
#include "printing/sheet_invoice.hpp"
#include "printing/struk.hpp"
#include "selling/sale_saved.hpp"
#include "session/session.hpp"
#include "store/replica_store.hpp"

namespace lumbara {

class KeyValueStorage;

struct SystemPrinterEntry {
  std::string name;
  bool isDefault = false;
  static constexpr std::string_view kRecordName = "SystemPrinterEntry";
  static constexpr auto fields() {
    return std::tuple{field("name", &SystemPrinterEntry::name), fieldOr("isDefault", &SystemPrinterEntry::isDefault)};
  }
};

struct SerialPortEntry {
  std::string path, label;
  static constexpr std::string_view kRecordName = "SerialPortEntry";
  static constexpr auto fields() {
    return std::tuple{field("path", &SerialPortEntry::path), fieldOr("label", &SerialPortEntry::label)};
  }
};

struct InvoicePrintRequest {
  std::int64_t seq = 0;
  std::string saleId;
  Rupiah change = 0;
  bool hasCash = false;
  static constexpr std::string_view kRecordName = "InvoicePrintRequest";
  static constexpr auto fields() {
    return std::tuple{field("seq", &InvoicePrintRequest::seq), field("saleId", &InvoicePrintRequest::saleId),
                      field("change", &InvoicePrintRequest::change), field("hasCash", &InvoicePrintRequest::hasCash)};
  }
};

// What serving a request came to: "printed" (the receipt went out on its own; `message` says so),
// "dialog" (open the print dialog for the sale; `error` when printing on its own failed first),
// "cleared" (the sale is gone) or "stale" (a newer request took its place).
struct PrintServed {
  std::string outcome;
  std::int64_t seq = 0;
  std::optional<std::string> saleId, nota, message, error;
  Rupiah change = 0;
  static constexpr std::string_view kRecordName = "PrintServed";
  static constexpr auto fields() {
    return std::tuple{field("outcome", &PrintServed::outcome), field("seq", &PrintServed::seq),
                      field("saleId", &PrintServed::saleId),   field("nota", &PrintServed::nota),
                      field("message", &PrintServed::message), field("error", &PrintServed::error),
                      field("change", &PrintServed::change)};
  }
};

// The settings screen's data: the saved printers (each with its description), the chosen and
// active one, the drawer printer, and what this device can reach.
struct SavedPrinter {
  PrinterProfile profile;
  std::string description;
  static constexpr std::string_view kRecordName = "SavedPrinter";
  static constexpr auto fields() {
    return std::tuple{field("profile", &SavedPrinter::profile), field("description", &SavedPrinter::description)};
  }
};

struct PrinterSettingsView {
  std::vector<SavedPrinter> printers;
  std::optional<std::string> chosen;
  std::optional<PrinterProfile> active, drawerPrinter;
  std::vector<std::string> transports;
  bool bridgeAvailable = false;
  std::string paper;  // the receipt settings' paper
  static constexpr std::string_view kRecordName = "PrinterSettingsView";
  static constexpr auto fields() {
    return std::tuple{field("printers", &PrinterSettingsView::printers),
                      field("chosen", &PrinterSettingsView::chosen),
                      field("active", &PrinterSettingsView::active),
                      field("drawerPrinter", &PrinterSettingsView::drawerPrinter),
                      field("transports", &PrinterSettingsView::transports),
                      field("bridgeAvailable", &PrinterSettingsView::bridgeAvailable),
                      field("paper", &PrinterSettingsView::paper)};
  }
};

// The print dialog of a sale for one paper: where "Cetak" sends it and the note under the preview.
struct PrintDialogView {
  std::string saleId, nota, paper, route, note, jobName;
  Rupiah change = 0;
  std::vector<SavedPrinter> printers;
  std::optional<std::string> activeAddress;
  std::optional<ThermalPage> preview;  // thermal paper: the receipt as a page
  static constexpr std::string_view kRecordName = "PrintDialogView";
  static constexpr auto fields() {
    return std::tuple{field("saleId", &PrintDialogView::saleId),
                      field("nota", &PrintDialogView::nota),
                      field("paper", &PrintDialogView::paper),
                      field("route", &PrintDialogView::route),
                      field("note", &PrintDialogView::note),
                      field("jobName", &PrintDialogView::jobName),
                      field("change", &PrintDialogView::change),
                      field("printers", &PrintDialogView::printers),
                      field("activeAddress", &PrintDialogView::activeAddress),
                      field("preview", &PrintDialogView::preview)};
  }
};

// Events to the page: a printing message after a sale ("print.notice"), a change of the chosen printer
// ("printer.chosen").
struct PrintNotice {
  std::string tone, text;  // tone "error" or "info"
  static constexpr std::string_view kRecordName = "PrintNotice";
  static constexpr auto fields() {
    return std::tuple{field("tone", &PrintNotice::tone), field("text", &PrintNotice::text)};
  }
};
struct PrinterChosen {
  std::string kind, address;
  static constexpr std::string_view kRecordName = "PrinterChosen";
  static constexpr auto fields() {
    return std::tuple{field("kind", &PrinterChosen::kind), field("address", &PrinterChosen::address)};
  }
};

class PrintRouter {
 public:
  using Emit = std::function<void(std::string_view event, const Json& payload)>;
  PrintRouter(EventLoop& loop, ReplicaStore& store, KeyValueStorage& local, SessionManager& session,
              CatalogCache& catalog, PrinterHostCall host, Emit emit);

  bool bridgeAvailable() const { return static_cast<bool>(host_); }

  Task<Result<void>> printBytes(std::string address, std::string bytes);
  Task<Result<std::vector<SystemPrinterEntry>>> listSystemPrinters();
  Task<Result<std::vector<SerialPortEntry>>> listSerialPorts();

  Result<PrinterSettingsView> settings();
  Result<void> chooseStrukPrinter(const std::string& address);
  Result<PrinterSettingsView> pickPrinter(PrinterProfile picked, bool adding);
  Result<PrinterSettingsView> savePrinterPrefs(const PrinterProfile& profile);
  Result<PrinterSettingsView> removePrinter(const std::string& address);
  Task<Result<std::string>> printTestPage();
  Task<Result<std::string>> testDrawer();

  // After a sale or a payment: the receipt request when the shop prints after each sale, else the
  // drawer alone. Failures reach the page as a "print.notice" event.
  void onSaleSaved(const SaleSaved& saved);

  InvoicePrintRequest requestInvoicePrint(std::string saleId, Rupiah change, bool hasCash);
  std::optional<InvoicePrintRequest> pendingInvoicePrint() const { return pending_; }
  bool clearInvoicePrint(std::int64_t seq);
  Task<Result<PrintServed>> serveInvoicePrint(std::int64_t seq);

  Result<PrintDialogView> printDialogView(const std::string& saleId, std::optional<std::string> paper, Rupiah change);
  // "Cetak" on the device route: the receipt to the active (or given) printer.
  Task<Result<std::string>> printSaleReceipt(std::string saleId, std::string paper, Rupiah change,
                                             std::optional<std::string> address);

  Result<SheetInvoice> sheetInvoiceFor(const std::string& saleId, const std::string& paper, Rupiah change);

  // Answers whether a pulse went out; a failure reads "Laci tidak terbuka: …".
  Task<Result<bool>> bukaLaciSetelahNota(bool hasCash);
  Task<Result<std::string>> openDrawer();  // "Buka laci", for those allowed
  // Whether "Buka laci" is offered: the permission, the printer bridge and a printer with a drawer.
  bool manualDrawerOffered();

 private:
  struct Pending : InvoicePrintRequest {
    bool autoFailed = false, drawerDone = false;
  };
  struct Prepared;
  Result<std::vector<PrinterProfile>> printers();
  std::optional<std::string> chosen();
  Result<Prepared> prepare(const std::string& saleId);
  Task<Result<void>> sendDrawerPulse(PrinterProfile printer);
  void notice(std::string_view tone, std::string text);
  Task<Result<Json>> call(std::string command, Json request);

  EventLoop& loop_;
  ReplicaStore& store_;
  KeyValueStorage& local_;
  SessionManager& session_;
  CatalogCache& catalog_;
  PrinterHostCall host_;
  Emit emit_;
  std::optional<Pending> pending_;
  std::int64_t nextSeq_ = 1;
  SequenceChecker sequence_;
};

}  // namespace lumbara
