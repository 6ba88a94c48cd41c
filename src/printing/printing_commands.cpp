/*
 * Binds command names to the functions and services that carry them out, with one register
 * function for each group. The pure entries capture nothing and work from their arguments, while
 * the onLoop entries reach the store, the session, the router or the logo and label services.
 * Those services are captured by reference, so they must outlive the table's use of the lambdas.
 * Sizes are clamped before they are narrowed, omitted arguments get their defaults here, and
 * printer bytes cross as Base64 text in both directions.
 */
#include "printing/printing_commands.hpp"

#include <algorithm>

#include "base/base64.hpp"
#include "base/clock.hpp"
#include "contract/tables.hpp"
#include "printing/barcode_modules.hpp"
#include "printing/escpos.hpp"
#include "printing/invoice_shop.hpp"
#include "printing/label_layout.hpp"
#include "printing/logo_cache.hpp"
#include "printing/print_routing.hpp"
#include "printing/printer_address.hpp"
#include "printing/sheet_invoice.hpp"
#include "printing/struk.hpp"
#include "printing/tspl.hpp"

namespace lumbara {

void registerTokoLogoCommands(CommandTable& table, TokoLogoService& logo) {
  // The names in braces stand in the order of the lambda's parameters, so both must be changed
  // together. A name ending in "?" goes with a std::optional parameter.
  table.onLoop("uploadTokoLogo", {"contentType", "data"},
               [&logo](std::string contentType, std::string data) { return logo.upload(contentType, data); });
  table.onLoop("removeTokoLogo", {}, [&logo] { return logo.remove(); });
  table.onLoop("useTokoLogo", {}, [&logo] { return logo.use(); });
  // The check takes only the type and the size, so a picture can be judged before its data is
  // handed to uploadTokoLogo.
  table.pure("logoProblem", {"contentType", "size"},
             [](std::string contentType, std::int64_t size) { return logoProblem(contentType, size); });
}

void registerPrintingCommands(CommandTable& table, ReplicaStore& store, SessionManager& session) {
  // The session state is copied first; the settings and the shop record are then read through one
  // transaction, so both come from the same view of the store.
  table.onLoop("useInvoiceShop", {}, [&store, &session] {
    SessionState state = session.state();
    return readOpenReplica(store, [&](ReplicaTx& tx) { return invoiceShopOf(sessionTokoSettings(tx, state), tx); });
  });
  table.pure("asciiOf", {"text"}, [](std::string text) { return asciiOf(text); });
  // The width is clamped while it still has 64 bits: 5000000000 becomes 10000, where a bare cast
  // to int would give 705032704. The lower end is -1 here but 0 in twoColumns, rule and
  // centerText, so wrapText can still be given a negative width. An omitted indent is empty text.
  table.pure("wrapText", {"text", "width", "indent?"},
             [](std::string text, std::int64_t width, std::optional<std::string> indent) {
               return wrapText(text, static_cast<int>(std::clamp<std::int64_t>(width, -1, 10000)), indent.value_or(""));
             });
  table.pure("twoColumns", {"left", "right", "width"}, [](std::string left, std::string right, std::int64_t width) {
    return twoColumns(left, right, static_cast<int>(std::clamp<std::int64_t>(width, 0, 10000)));
  });
  // Leaving out solid is the same as passing false.
  table.pure("rule", {"width", "solid?"}, [](std::int64_t width, std::optional<bool> solid) {
    return rule(static_cast<int>(std::clamp<std::int64_t>(width, 0, 10000)), solid.value_or(false));
  });
  table.pure("centerText", {"text", "width"}, [](std::string text, std::int64_t width) {
    return centerText(text, static_cast<int>(std::clamp<std::int64_t>(width, 0, 10000)));
  });
  table.pure("lineQtyLabel", {"qty", "unitName?"},
             [](double qty, std::optional<std::string> unit) { return lineQtyLabel(qty, unit); });
  table.pure("formatLongDate", {"day"}, [](std::string day) { return formatLongDate(day); });
  table.pure("formatClock", {"instant"}, [](std::string instant) { return formatClock(instant); });
  table.pure("paymentLabel", {"method"}, [](std::string method) { return paymentLabel(method); });
  table.pure("lineAmountsOf", {"line"}, [](StrukLine line) { return lineAmountsOf(line); });
  // An omitted change counts as 0, here and in the receipt, page and sheet commands that follow.
  table.pure("printedPaymentsOf", {"sale", "shop", "change?"},
             [](StrukSale sale, InvoiceShop shop, std::optional<Rupiah> change) {
               return printedPaymentsOf(sale, shop, change.value_or(0));
             });
  // The document is raw ESC/POS, with control bytes that do not travel well as text, hence the
  // Base64. The columns stay optional on the way in, so strukBytes itself settles the width when
  // none is given.
  table.pure("strukBytes", {"sale", "paper", "shop", "change?", "columns?"},
             [](StrukSale sale, std::string paper, InvoiceShop shop, std::optional<Rupiah> change,
                std::optional<std::int64_t> columns) {
               return encodeBase64(strukBytes(sale, paper, shop, change.value_or(0), columns));
             });
  table.pure("thermalPageOf", {"sale", "paper", "shop", "change?"},
             [](StrukSale sale, std::string paper, InvoiceShop shop, std::optional<Rupiah> change) {
               return thermalPageOf(sale, paper, shop, change.value_or(0));
             });
  // The default "A5" agrees with sheetInvoiceOf, which treats every paper name other than "A4" as
  // A5.
  table.pure("sheetInvoiceOf", {"sale", "shop", "change?", "paper?"},
             [](StrukSale sale, InvoiceShop shop, std::optional<Rupiah> change, std::optional<std::string> paper) {
               return sheetInvoiceOf(sale, shop, change.value_or(0), paper.value_or("A5"));
             });
  // The height is in CSS pixels, 96 to the inch. The answer is the factor to scale the sheet by,
  // where 1 leaves it as it is.
  table.pure("sheetFit", {"contentHeight", "paper"},
             [](double contentHeight, std::string paper) { return sheetFit(contentHeight, paper); });
  // Stickers: the TSPL programs as text (lines ended by CR LF).
  table.pure("tsplString", {"text"}, [](std::string text) { return tsplString(text); });
  table.pure("labelDateCode", {"day"}, [](std::string day) { return labelDateCode(day); });
  table.pure("labelStockOf", {"stored"}, [](Json stored) { return labelStockOf(stored); });
  // Here and in layoutLabel, labelTspl and testLabelTspl the stock arrives as raw Json and goes
  // through labelStockOf first, so these commands read it by the same rules as the labelStockOf
  // command.
  table.pure("calibrateLabelTspl", {"stock"}, [](Json stock) { return calibrateLabelTspl(labelStockOf(stock)); });
  // Without today the clock is read, so the answer can change from one day to the next; pass the
  // day to get a repeatable look.
  table.pure("labelLookOf", {"settings", "shopName", "today?"},
             [](LabelSettings settings, std::string shopName, std::optional<std::string> today) {
               return labelLookOf(settings, shopName, today.value_or(todayISO()));
             });
  table.pure("labelCodeOf", {"item"}, [](LabelItem item) { return labelCodeOf(item); });
  table.pure("labelPriceText", {"item", "look"},
             [](LabelItem item, LabelLook look) { return labelPriceText(item, look); });
  table.pure("labelCopiesOf", {"copies", "item"},
             [](Json copies, LabelItem item) { return labelCopiesOf(copies, item); });
  // The line count must be clamped before it becomes a size_t, because -1 would turn into an
  // enormous count; here it becomes 0. The columns are held at 1 or more, so nameLines is never
  // given a zero or negative width.
  table.pure("nameLines", {"name", "most", "columns"}, [](std::string name, std::int64_t most, std::int64_t columns) {
    return nameLines(name, static_cast<std::size_t>(std::clamp<std::int64_t>(most, 0, 100)),
                     static_cast<int>(std::clamp<std::int64_t>(columns, 1, 1000)));
  });
  table.pure("layoutLabel", {"content", "stock", "dpi"}, [](LabelContent content, Json stock, std::int64_t dpi) {
    return layoutLabel(content, labelStockOf(stock), dpi);
  });
  table.pure("labelTspl", {"items", "copies", "stock", "look", "dpi"},
             [](std::vector<LabelItem> items, Json copies, Json stock, LabelLook look, std::int64_t dpi) {
               return labelTspl(items, copies, labelStockOf(stock), look, dpi);
             });
  table.pure("testLabelTspl", {"shopName", "stock", "look", "dpi"},
             [](std::string shopName, Json stock, LabelLook look, std::int64_t dpi) {
               return testLabelTspl(shopName, labelStockOf(stock), look, dpi);
             });
  // The width is required here and held between 16 and 200: 10 is laid out as 16 and 500 as 200.
  table.pure("tandaTerimaBytes", {"slip", "columns"}, [](TandaTerima slip, std::int64_t columns) {
    return encodeBase64(tandaTerimaBytes(slip, static_cast<int>(std::clamp<std::int64_t>(columns, 16, 200))));
  });
  table.pure("testPageBytes", {"paper", "shopName", "columns?"},
             [](std::string paper, std::string shopName, std::optional<std::int64_t> columns) {
               return encodeBase64(testPageBytes(paper, shopName, columns));
             });
  // The builder's operations in order, answered as the document's bytes in Base64.
  table.pure("escPosBytes", {"operations"}, [](std::vector<Json> operations) -> Result<std::string> {
    // An error from escPosOf becomes the command's answer, so a list that fails yields no partial
    // document. The lambda spells out its return type because it returns either that error or a
    // string.
    ASSIGN_OR_RETURN(std::string bytes, escPosOf(operations));
    return encodeBase64(bytes);
  });
  table.onLoop("getLogoCache", {},
               [&store] { return readOpenReplica(store, [](ReplicaTx& tx) { return getLogoCache(tx); }); });
  // The two commands that write the logo cache are registered with Caller::ProgramOnly, while
  // getLogoCache above keeps the default. Keep the argument when editing them, since leaving it
  // out compiles just as well.
  table.onLoop(
      "setLogoCache", {"logo"},
      [&store](Json logo) { return writeOpenReplica(store, [&](ReplicaTx& tx) { setLogoCache(tx, logo); }); },
      Caller::ProgramOnly);
  table.onLoop(
      "clearLogoCache", {}, [&store] { return writeOpenReplica(store, [](ReplicaTx& tx) { clearLogoCache(tx); }); },
      Caller::ProgramOnly);
}

// The pure half works on profiles and lists handed in by the caller, so a choice can be worked out
// without touching what is saved. The router half deals with the saved printers, the print jobs
// and the drawer.
void registerPrintRoutingCommands(CommandTable& table, PrintRouter& router) {
  table.pure("printerTarget", {"address"}, [](std::string address) { return printerTarget(address); });
  table.pure("describeTarget", {"address"}, [](std::string address) { return describeTarget(address); });
  table.pure("parseLanInput", {"text"}, [](std::string text) { return parseLanInput(text); });
  // All four flags are bool, so the compiler would not notice two of them swapped; names,
  // parameters and call must keep the same order.
  table.pure(
      "strukRoute", {"bridgeAvailable", "dialogAvailable", "printerSaved", "thermal"},
      [](bool bridge, bool dialog, bool saved, bool thermal) { return strukRoute(bridge, dialog, saved, thermal); });
  table.pure("drawerWanted", {"mode", "hasCash"},
             [](std::string mode, bool hasCash) { return drawerWanted(mode, hasCash); });
  table.pure("drawerKickBytes", {"printer"},
             [](PrinterProfile printer) { return encodeBase64(drawerKickBytes(printer)); });
  // The document comes in as Base64, gets the drawer pulse as raw bytes and goes out as Base64
  // again. Text that does not decode ends the command with the decoder's error before anything is
  // added.
  table.pure("withDrawerKick", {"printer", "bytes"},
             [](PrinterProfile printer, std::string bytes) -> Result<std::string> {
               ASSIGN_OR_RETURN(std::string document, decodeBase64(bytes));
               return encodeBase64(withDrawerKick(printer, document));
             });
  // An omitted error is passed on as a null Json, so printerErrorMessage is still asked for a
  // text.
  table.pure("printerErrorMessage", {"error?"},
             [](std::optional<Json> error) { return printerErrorMessage(error.value_or(Json())); });
  table.pure("printerListOf", {"stored"}, [](Json stored) { return printerListOf(stored); });
  table.pure("activePrinterOf", {"printers", "chosen?"},
             [](std::vector<PrinterProfile> printers, std::optional<std::string> chosen) {
               return activePrinterOf(printers, chosen);
             });
  table.pure("drawerPrinterOf", {"printers", "chosen?"},
             [](std::vector<PrinterProfile> printers, std::optional<std::string> chosen) {
               return drawerPrinterOf(printers, chosen);
             });
  // The active address may be none although its name has no "?"; the picked printer is then
  // appended, whatever adding says, unless its address is already in the list.
  table.pure("withPickedPrinter", {"printers", "activeAddress", "picked", "adding"},
             [](std::vector<PrinterProfile> printers, std::optional<std::string> active, PrinterProfile picked,
                bool adding) { return withPickedPrinter(printers, active, picked, adding); });

  // The list is taken from the router's settings view, and each entry is reduced to its profile.
  // If the settings cannot be read, the error is returned instead of an empty list, so a caller
  // can tell a failure from a device without printers.
  table.onLoop("getPrinterList", {}, [&router]() -> Result<std::vector<PrinterProfile>> {
    ASSIGN_OR_RETURN(PrinterSettingsView view, router.settings());
    std::vector<PrinterProfile> printers;
    for (const auto& saved : view.printers) printers.push_back(saved.profile);
    return printers;
  });
  table.onLoop("setPrinterPrefs", {"profile"},
               [&router](PrinterProfile profile) { return router.savePrinterPrefs(profile); });
  table.onLoop("printerSettings", {}, [&router] { return router.settings(); });
  table.onLoop("pickPrinter", {"picked", "adding"},
               [&router](PrinterProfile picked, bool adding) { return router.pickPrinter(std::move(picked), adding); });
  table.onLoop("removePrinter", {"address"}, [&router](std::string address) { return router.removePrinter(address); });
  table.onLoop("chooseStrukPrinter", {"address"},
               [&router](std::string address) { return router.chooseStrukPrinter(address); });
  table.onLoop("listSystemPrinters", {}, [&router] { return router.listSystemPrinters(); });
  table.onLoop("listSerialPorts", {}, [&router] { return router.listSerialPorts(); });
  table.onLoop("printBytes", {"address", "bytes"}, [&router](std::string address, std::string bytes) {
    auto decoded = decodeBase64(bytes);
    // Both returns of the outer lambda must have the same type, and the router answers with a
    // task, so a decoding error is wrapped in a small coroutine that ends with it at once. The
    // error is a parameter and not a capture: parameters are kept in the coroutine's own frame,
    // while captures would go with the temporary lambda at the end of the statement.
    if (!decoded)
      return [](Error error) -> Task<Result<void>> { co_return std::unexpected(std::move(error)); }(decoded.error());
    return router.printBytes(std::move(address), std::move(*decoded));
  });
  table.onLoop("printTestPage", {}, [&router] { return router.printTestPage(); });
  table.onLoop("testDrawer", {}, [&router] { return router.testDrawer(); });
  // The change and hasCash are required here, unlike the optional change of the dialog and receipt
  // commands.
  table.onLoop("requestInvoicePrint", {"saleId", "change", "hasCash"},
               [&router](std::string saleId, Rupiah change, bool hasCash) {
                 return router.requestInvoicePrint(std::move(saleId), change, hasCash);
               });
  table.onLoop("pendingInvoicePrint", {}, [&router] { return router.pendingInvoicePrint(); });
  // A waiting request is named by its seq and not by its sale, here and in serveInvoicePrint.
  table.onLoop("clearInvoicePrint", {"seq"}, [&router](std::int64_t seq) { return router.clearInvoicePrint(seq); });
  table.onLoop("serveInvoicePrint", {"seq"}, [&router](std::int64_t seq) { return router.serveInvoicePrint(seq); });
  // An omitted paper reaches the router as none, while an omitted change is already 0 by then.
  table.onLoop("printDialogView", {"saleId", "paper?", "change?"},
               [&router](std::string saleId, std::optional<std::string> paper, std::optional<Rupiah> change) {
                 return router.printDialogView(saleId, paper, change.value_or(0));
               });
  // An omitted address is handed on as none, not as empty text, so the router can tell that no
  // printer was named.
  table.onLoop("printSaleReceipt", {"saleId", "paper", "change?", "address?"},
               [&router](std::string saleId, std::string paper, std::optional<Rupiah> change,
                         std::optional<std::string> address) {
                 return router.printSaleReceipt(std::move(saleId), std::move(paper), change.value_or(0),
                                                std::move(address));
               });
  table.onLoop("bukaLaciSetelahNota", {"hasCash"},
               [&router](bool hasCash) { return router.bukaLaciSetelahNota(hasCash); });
  table.onLoop("sheetInvoiceFor", {"saleId", "paper", "change?"},
               [&router](std::string saleId, std::string paper, std::optional<Rupiah> change) {
                 return router.sheetInvoiceFor(saleId, paper, change.value_or(0));
               });
  // The command names differ from the router's methods here: bukaLaci runs openDrawer and
  // bukaLaciOffered runs manualDrawerOffered.
  table.onLoop("bukaLaci", {}, [&router] { return router.openDrawer(); });
  table.onLoop("bukaLaciOffered", {}, [&router] { return router.manualDrawerOffered(); });
  // These lines only tie each event name to the record it carries; nothing is sent from here. A
  // change to one of the records changes what listeners of that event receive.
  table.event<InvoicePrintRequest>("print.request");
  table.event<PrintNotice>("print.notice");
  table.event<PrinterChosen>("printer.chosen");
}

// The service's methods have shorter names than the commands: setLabelPrinterPrefs runs save,
// chooseLabelPrinter runs choose and stickerSheet runs sheet. Only the list reader and the two
// barcode functions work without the service.
void registerLabelPrintingCommands(CommandTable& table, LabelPrinters& labels) {
  table.pure("labelPrinterListOf", {"stored"}, [](Json stored) { return labelPrinterListOf(stored); });
  table.onLoop("labelPrinterSettings", {}, [&labels] { return labels.settings(); });
  table.onLoop("pickLabelPrinter", {"picked", "adding"},
               [&labels](LabelPrinterProfile picked, bool adding) { return labels.pick(std::move(picked), adding); });
  table.onLoop("setLabelPrinterPrefs", {"profile"},
               [&labels](LabelPrinterProfile profile) { return labels.save(profile); });
  table.onLoop("removeLabelPrinter", {"address"}, [&labels](std::string address) { return labels.remove(address); });
  table.onLoop("chooseLabelPrinter", {"address"}, [&labels](std::string address) { return labels.choose(address); });
  table.onLoop("printLabelTest", {}, [&labels] { return labels.printTest(); });
  table.onLoop("calibrateLabelPrinter", {}, [&labels] { return labels.calibrate(); });
  // The same pair of item ids and copies goes to labelPrintView, stickerSheet and printLabels, so
  // what is shown and what is printed can be asked for with identical arguments. The copies stay
  // raw Json up to the service.
  table.onLoop("labelPrintView", {"itemIds", "copies"},
               [&labels](std::vector<std::string> itemIds, Json copies) { return labels.view(itemIds, copies); });
  table.onLoop("stickerSheet", {"itemIds", "copies"},
               [&labels](std::vector<std::string> itemIds, Json copies) { return labels.sheet(itemIds, copies); });
  // Neither barcode command needs a printer or a saved setting; the text alone decides the answer.
  table.pure("barcodeModules", {"code"}, [](std::string code) { return barcodeModules(code); });
  table.pure("code128Values", {"text"}, [](std::string text) { return code128Values(text); });
  table.onLoop("printLabels", {"itemIds", "copies"}, [&labels](std::vector<std::string> itemIds, Json copies) {
    return labels.print(std::move(itemIds), std::move(copies));
  });
}

}  // namespace lumbara
