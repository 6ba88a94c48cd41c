/*
 * Manages the saved sticker printers and turns catalog items into stickers, sent straight to a
 * printer as TSPL or returned as pages for a print dialog. The printer list lives in the replica
 * store and the chosen address in local storage; active() joins the two on each use. view() picks
 * the route and counts the stickers, and print() runs it again before sending, refusing the job
 * unless the route is "device". sheet() builds the pages from the same content and layout rules.
 * Failures travel back as Result values, with messages meant for the user.
 */
#include "printing/label_printers.hpp"
#include "contract/policies.hpp"

#include <fmt/format.h>

#include "base/clock.hpp"
#include "device/device_storage.hpp"
#include "printing/barcode_modules.hpp"
#include "printing/invoice_shop.hpp"
#include "printing/print_routing.hpp"
#include "printing/printer_address.hpp"
#include "session/permissions.hpp"
#include "store/replica_meta.hpp"

namespace lumbara {

namespace {

// "printer label" inside a sentence, "Printer label" at its start.
std::string nameOf(const LabelPrinterProfile& printer) { return printer.name.empty() ? "printer label" : printer.name; }
std::string leadingNameOf(const LabelPrinterProfile& printer) {
  return printer.name.empty() ? "Printer label" : printer.name;
}

// With a4 set, width and height still describe one sticker, not the sheet.
struct PaperSize {
  double width, height;
  bool a4;
};
// Unknown paper names get 40 × 30 mm, the same size labelPaper() falls back to.
PaperSize paperSizeOf(std::string_view paper) {
  if (paper == "33x15") return {33, 15, false};
  if (paper == "50x30") return {50, 30, false};
  if (paper == "A4") return {50, 30, true};
  return {40, 30, false};
}

// The sticker of the full or compact layout, in millimetres for a page.
std::optional<StickerPage> stickerPageOf(const LabelContent& content, const PaperSize& size) {
  // The bars are needed for any page, so a code that cannot be drawn ends here without a layout.
  auto bars = barcodeModules(content.code);
  if (!bars) return std::nullopt;
  LabelStock stock;
  stock.widthMm = size.width;
  stock.heightMm = size.height;
  // The resolution is fixed at 203 whatever the printer, because the result is turned back into
  // millimetres below.
  LabelLayout layout = layoutLabel(content, stock, 203);
  StickerPage page;
  bool headerDrawn = false;
  for (const auto& text : layout.texts) {
    if (text.role == "name") page.nameLines.push_back(text.text);
    if (text.role == "header") headerDrawn = true;
  }
  // The shop and date go on the page only if the layout found a place for the header. They come
  // from the content, where they are still separate values.
  if (headerDrawn && content.header) {
    page.toko = content.header->toko;
    page.date = content.header->date;
  }
  for (const auto& text : layout.texts)
    if (text.role == "price") {
      // "Rp 17.500 /bks" splits into "Rp 17.500" and "/bks": the space is dropped and the slash
      // kept. Without a unit, find gives npos and substr keeps the whole text as the price.
      std::size_t unit = text.text.find(" /");
      page.price = text.text.substr(0, unit);
      if (unit != std::string::npos) page.unit = text.text.substr(unit + 1);
    }
  page.code = content.code;
  page.modules = bars->modules;
  page.compact = layout.compact;
  page.readable = content.readable && !layout.compact;
  // Dots become millimetres at 8 per mm, with a floor of 6: 120 dots give 15 mm, 40 dots would
  // give 5 and are raised to 6. A compact page carries 0 here.
  page.barHeightMm = layout.compact ? 0 : std::max(6.0, static_cast<double>(layout.barcode.height) / 8);
  return page;
}

}  // namespace

// Rebuilds each profile from stored JSON field by field, so a damaged stock or resolution becomes
// a default instead of losing the printer.
std::vector<LabelPrinterProfile> labelPrinterListOf(const Json& stored) {
  std::vector<LabelPrinterProfile> printers;
  forEachStoredPrinter(stored, [&](const Json& entry, std::string address, std::string name) {
    LabelPrinterProfile printer;
    printer.address = std::move(address);
    printer.name = std::move(name);
    printer.label = labelStockOf(entry.value("label", Json()));
    // A resolution other than 300, or none at all, becomes 203.
    printer.dpi = entry.value("dpi", Json()) == 300 ? 300 : 203;
    printers.push_back(std::move(printer));
  });
  return printers;
}

LabelPrinters::LabelPrinters(PrintRouter& router, ReplicaStore& store, KeyValueStorage& local, SessionManager& session,
                             CatalogCache& catalog)
    : router_(router), store_(store), local_(local), session_(session), catalog_(catalog) {}

Result<std::vector<LabelPrinterProfile>> LabelPrinters::printers() {
  return readOpenReplica(store_, [](ReplicaTx& tx) { return labelPrinterListOf(readJSON(tx, meta::PRINTER_LABEL)); });
}

Result<void> LabelPrinters::write(const std::vector<LabelPrinterProfile>& printers) {
  return writeOpenReplica(store_, [&](ReplicaTx& tx) {
    // An empty list removes the key instead of storing an empty array.
    if (printers.empty())
      clearRaw(tx, {meta::PRINTER_LABEL});
    else
      writeJSON(tx, meta::PRINTER_LABEL, toJson(printers));
  });
}

// The chosen address wins while it is still in the list. A choice that matches no saved printer is
// passed over and the first saved one is used, so the result is empty only when the list is.
std::optional<LabelPrinterProfile> LabelPrinters::active(const std::vector<LabelPrinterProfile>& printers) {
  auto chosen = chosenPrinter(local_, "label");
  if (chosen)
    for (const auto& printer : printers)
      if (printer.address == *chosen) return printer;
  if (printers.empty()) return std::nullopt;
  return printers.front();
}

Result<LabelPrinterSettings> LabelPrinters::settings() {
  ASSIGN_OR_RETURN(auto saved, printers());
  LabelPrinterSettings view;
  // Each printer is paired with a description of its address for display.
  for (const auto& printer : saved) view.printers.push_back({printer, describeTarget(printer.address)});
  view.active = active(saved);
  if (view.active) view.rowWidthMm = labelRowWidthMm(view.active->label);
  return view;
}

// Makes a printer the one in use, saving it first if its address is new. With adding set it joins
// the list; otherwise it takes the place of the active printer. For an address already saved, only
// the choice changes and its stored stock and resolution stay as they were.
Result<LabelPrinterSettings> LabelPrinters::pick(LabelPrinterProfile picked, bool adding) {
  ASSIGN_OR_RETURN(auto saved, printers());
  auto current = active(saved);
  // A new sticker printer takes the stock and resolution of the one in use.
  picked.label = current ? current->label : LabelStock();
  picked.dpi = current ? current->dpi : 203;
  bool known = std::any_of(saved.begin(), saved.end(), [&](const auto& p) { return p.address == picked.address; });
  if (!known) {
    // With no active printer the search yields end(), which leads to an append even when adding is
    // false.
    auto replaced =
        current ? std::find_if(saved.begin(), saved.end(), [&](const auto& p) { return p.address == current->address; })
                : saved.end();
    if (adding || replaced == saved.end())
      saved.push_back(picked);
    else
      *replaced = picked;
    // The list is written before the choice, so a failed write leaves the old choice in place.
    RETURN_IF_ERROR(write(saved));
  }
  return choose(picked.address);
}

// Updates the profile with the same address or appends it, which keeps one entry per address. The
// choice of printer is not touched.
Result<LabelPrinterSettings> LabelPrinters::save(const LabelPrinterProfile& profile) {
  if (profile.address.empty()) return fail(ErrorCategory::Invalid, "Pilih printer label dulu.");
  ASSIGN_OR_RETURN(auto saved, printers());
  LabelPrinterProfile cleaned = profile;
  // The trip through JSON applies the same rules as reading stored profiles, so a width of 0 is
  // saved as 40.
  cleaned.label = labelStockOf(toJson(profile.label));
  cleaned.dpi = profile.dpi == 300 ? 300 : 203;
  auto same = std::find_if(saved.begin(), saved.end(), [&](const auto& p) { return p.address == cleaned.address; });
  if (same != saved.end())
    *same = cleaned;
  else
    saved.push_back(cleaned);
  RETURN_IF_ERROR(write(saved));
  return settings();
}

Result<LabelPrinterSettings> LabelPrinters::remove(const std::string& address) {
  ASSIGN_OR_RETURN(auto saved, printers());
  std::erase_if(saved, [&](const auto& p) { return p.address == address; });
  RETURN_IF_ERROR(write(saved));
  // The choice is reset only if it named the removed printer. active() then settles on the first
  // one left, if there is one.
  if (chosenPrinter(local_, "label") == address) RETURN_IF_ERROR(setChosenPrinter(local_, "label", ""));
  return settings();
}

// The address is not checked against the list; active() copes with one that is not there.
Result<LabelPrinterSettings> LabelPrinters::choose(const std::string& address) {
  RETURN_IF_ERROR(setChosenPrinter(local_, "label", address));
  return settings();
}

LabelLook LabelPrinters::look() {
  SessionState state = session_.state();
  auto settings = readOpenReplica(store_, [&](ReplicaTx& tx) { return sessionTokoSettings(tx, state); });
  // Unreadable settings do not stop printing: the default look shows name, price, unit and code,
  // without a header.
  if (!settings) return LabelLook();
  return labelLookOf(settings->label, settings->identity.tokoName, todayISO());
}

std::string LabelPrinters::labelPaper() {
  SessionState state = session_.state();
  auto settings = readOpenReplica(store_, [&](ReplicaTx& tx) { return sessionTokoSettings(tx, state); });
  return settings ? settings->label.paper : std::string("40x30");
}

// Adds one page per copy, in the order of the ids. Items without a drawable code are skipped, and
// so are those whose stock gives 0 copies: with "stok", a stock of 2.7 adds two pages.
Result<StickerSheet> LabelPrinters::sheet(const std::vector<std::string>& itemIds, const Json& copies) {
  ASSIGN_OR_RETURN(auto chosen, items(itemIds));
  LabelLook shown = look();
  StickerSheet sheet;
  sheet.paper = labelPaper();
  PaperSize size = paperSizeOf(sheet.paper);
  sheet.widthMm = size.width;
  sheet.heightMm = size.height;
  sheet.a4 = size.a4;
  for (const auto& item : chosen) {
    auto content = labelContentOf(item, shown);
    if (!content) continue;
    auto page = stickerPageOf(*content, size);
    if (!page) continue;
    for (std::int64_t n = labelCopiesOf(copies, item); n > 0; --n) sheet.stickers.push_back(*page);
  }
  return sheet;
}

Task<Result<std::string>> LabelPrinters::printTest() {
  Result<LabelPrinterSettings> view = settings();
  if (!view) co_return std::unexpected(view.error());
  if (!view->active) co_return fail(ErrorCategory::Invalid, "Belum ada printer label.");
  LabelPrinterProfile printer = *view->active;
  SessionState state = session_.state();
  std::string shopName;
  // Without a session the name stays empty and testLabelTspl puts a default name in its place.
  if (state.session) shopName = state.session->tokoName;
  std::string program = testLabelTspl(shopName, printer.label, look(), printer.dpi);
  Result<void> sent = co_await router_.printBytes(printer.address, program);
  // The router's message is kept and the printer's name put before it, so the user can tell which
  // device failed.
  if (!sent) co_return fail(ErrorCategory::Unavailable, leadingNameOf(printer) + ": " + sent.error().message);
  co_return fmt::format("Label tes dikirim ke {}", nameOf(printer));
}

// Sends the active printer its label size and mark type with the matching detect command,
// BLINEDETECT for a "bline" stock.
Task<Result<std::string>> LabelPrinters::calibrate() {
  Result<LabelPrinterSettings> view = settings();
  if (!view) co_return std::unexpected(view.error());
  if (!view->active) co_return fail(ErrorCategory::Invalid, "Belum ada printer label.");
  LabelPrinterProfile printer = *view->active;
  Result<void> sent = co_await router_.printBytes(printer.address, calibrateLabelTspl(printer.label));
  if (!sent) co_return fail(ErrorCategory::Unavailable, leadingNameOf(printer) + ": " + sent.error().message);
  co_return fmt::format("Kalibrasi dikirim ke {}", nameOf(printer));
}

// Keeps the order of the ids, and an id given twice yields two items. Ids no longer in the catalog
// are dropped silently, as are rows that do not convert, so the result can be shorter than the
// request.
Result<std::vector<LabelItem>> LabelPrinters::items(const std::vector<std::string>& itemIds) {
  ASSIGN_OR_RETURN(auto snapshot, catalog_.current());
  std::vector<LabelItem> out;
  for (const auto& id : itemIds)
    if (const CatalogRow* row = snapshot->row(id))
      if (auto item = fromJson<LabelItem>(toJson(*row))) out.push_back(std::move(*item));
  return out;
}

// Works out what a print would do without sending anything: previews, counts, route and the texts
// to show. For three items with "stok", one with stock 3, one with 0 and one without a barcode,
// selected is 3, total 3, outOfStock 1 and withoutCode 1, and the button reads "Cetak 3 label".
Result<LabelPrintView> LabelPrinters::view(const std::vector<std::string>& itemIds, const Json& copies) {
  ASSIGN_OR_RETURN(auto chosen, items(itemIds));
  ASSIGN_OR_RETURN(auto saved, printers());
  LabelLook shown = look();
  LabelPrintView view;
  view.selected = static_cast<std::int64_t>(chosen.size());
  auto printer = active(saved);
  // Direct printing needs both the bridge and a saved printer. The stock's size then replaces the
  // paper size from the settings.
  bool direct = router_.bridgeAvailable() && printer.has_value();
  PaperSize size =
      direct ? PaperSize{printer->label.widthMm, printer->label.heightMm, false} : paperSizeOf(labelPaper());
  view.widthMm = size.width;
  view.heightMm = size.height;
  for (const auto& item : chosen) {
    auto content = labelContentOf(item, shown);
    std::optional<StickerPage> page;
    if (content) page = stickerPageOf(*content, size);
    // Added before the skips below, so each chosen item has a preview, with an empty page when
    // nothing can be drawn.
    view.previews.push_back(StickerPreview{item.name, page});
    if (!content) {
      ++view.withoutCode;
      continue;
    }
    std::int64_t n = labelCopiesOf(copies, item);
    // Only "stok" can give 0, since a plain number counts as at least 1.
    if (n == 0) {
      ++view.outOfStock;
      continue;
    }
    view.total += n;
    // One entry per item, not per copy; the copies are in total.
    view.stickers.push_back(*content);
  }
  if (chosen.empty()) {
    view.countLine = "Tidak ada barang yang dipilih.";
  } else {
    view.countLine = fmt::format("{} barang dipilih", view.selected);
    if (view.withoutCode > 0)
      view.countLine += fmt::format(" · {} tanpa barcode, tidak ikut dicetak", view.withoutCode);
    if (view.outOfStock > 0) view.countLine += fmt::format(" · {} stok kosong, tidak ikut dicetak", view.outOfStock);
  }
  view.button = fmt::format("Cetak {} label", view.total);
  if (direct) {
    view.route = "device";
    view.printerName = nameOf(*printer);
    view.routeLine = fmt::format("Label dicetak ke printer label sebagai stiker {} × {} mm",
                                 tsplMm(printer->label.widthMm), tsplMm(printer->label.heightMm));
    if (printer->label.columns > 1) view.routeLine += fmt::format(", {} per baris", printer->label.columns);
    // The address stands in for a missing name here, while printerName uses the generic words.
    view.note = fmt::format("Dicetak langsung ke {}, satu stiker per label.",
                            printer->name.empty() ? printer->address : printer->name);
  } else {
    view.route = "sheet";
    view.routeLine =
        fmt::format("Kertas label: {}",
                    size.a4 ? "lembar stiker A4" : fmt::format("{} × {} mm", tsplMm(size.width), tsplMm(size.height)));
    view.note =
        "Cetak membuka dialog cetak peramban. Untuk printer label roll, pilih ukuran kertas yang sama di dialog "
        "itu; untuk lembar stiker pilih A4.";
  }
  return view;
}

// The arguments are taken by value so that the coroutine owns them, however long the caller's own
// last. The permission is checked before any data is read.
Task<Result<std::string>> LabelPrinters::print(std::vector<std::string> itemIds, Json copies) {
  if (!can(session_.state(), PolicyGateSpec{std::nullopt, std::string(policy::ITEM_BARCODE_PRINT)}))
    co_return fail(ErrorCategory::Forbidden, "Peran Anda tidak punya izin mencetak label barcode.");
  Result<LabelPrintView> shown = view(itemIds, copies);
  if (!shown) co_return std::unexpected(shown.error());
  // The texts made for the screen double as errors: the note explains the sheet route, the count
  // line why nothing is left to print.
  if (shown->route != "device") co_return fail(ErrorCategory::Unavailable, shown->note);
  if (shown->total == 0) co_return fail(ErrorCategory::Invalid, shown->countLine);
  Result<std::vector<LabelPrinterProfile>> saved = printers();
  if (!saved) co_return std::unexpected(saved.error());
  // The dereference relies on the "device" route, which view() sets only when active() found a
  // printer.
  LabelPrinterProfile printer = *active(*saved);
  Result<std::vector<LabelItem>> chosen = items(itemIds);
  if (!chosen) co_return std::unexpected(chosen.error());
  std::string program = labelTspl(*chosen, copies, printer.label, look(), printer.dpi);
  Result<void> sent = co_await router_.printBytes(printer.address, program);
  if (!sent) co_return fail(ErrorCategory::Unavailable, leadingNameOf(printer) + ": " + sent.error().message);
  // Counts stickers, not rows: five on a roll of three columns are reported as 5, though they take
  // two rows.
  co_return fmt::format("{} label dikirim ke {}", shown->total, nameOf(printer));
}

}  // namespace lumbara
