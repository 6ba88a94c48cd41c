#pragma once
// Sticker printers of this device (kept like the receipt printers, under their own key) and the
// printing of price and barcode stickers for catalog items: straight to the sticker printer as one
// TSPL program.
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/records.hpp"
#include "printing/label_layout.hpp"
#include "printing/print_router.hpp"

namespace lumbara {

struct LabelPrinterProfile {
  std::string address, name;
  LabelStock label;
  std::int64_t dpi = 203;
  static constexpr std::string_view kRecordName = "LabelPrinterProfile";
  static constexpr auto fields() {
    return std::tuple{field("address", &LabelPrinterProfile::address), fieldOr("name", &LabelPrinterProfile::name),
                      fieldOr("label", &LabelPrinterProfile::label), fieldOr("dpi", &LabelPrinterProfile::dpi)};
  }
};

// Read like the receipt printers; a stock or resolution it cannot use takes the default.
std::vector<LabelPrinterProfile> labelPrinterListOf(const Json& stored);

struct SavedLabelPrinter {
  LabelPrinterProfile profile;
  std::string description;
  static constexpr std::string_view kRecordName = "SavedLabelPrinter";
  static constexpr auto fields() {
    return std::tuple{field("profile", &SavedLabelPrinter::profile), field("description", &SavedLabelPrinter::description)};
  }
};

struct LabelPrinterSettings {
  std::vector<SavedLabelPrinter> printers;
  std::optional<LabelPrinterProfile> active;
  double rowWidthMm = 40;
  static constexpr std::string_view kRecordName = "LabelPrinterSettings";
  static constexpr auto fields() {
    return std::tuple{field("printers", &LabelPrinterSettings::printers), field("active", &LabelPrinterSettings::active),
                      field("rowWidthMm", &LabelPrinterSettings::rowWidthMm)};
  }
};

// What "Cetak Barcode" shows for the chosen items and copies.
struct LabelPrintView {
  std::string route;  // "device" or "no-printer"
  std::int64_t total = 0, selected = 0, withoutCode = 0, outOfStock = 0;
  std::string routeLine, countLine, note, button;
  std::optional<std::string> printerName;
  std::vector<LabelContent> stickers;  // one per item that prints, in order
  static constexpr std::string_view kRecordName = "LabelPrintView";
  static constexpr auto fields() {
    return std::tuple{field("route", &LabelPrintView::route),         field("total", &LabelPrintView::total),
                      field("selected", &LabelPrintView::selected),   field("withoutCode", &LabelPrintView::withoutCode),
                      field("outOfStock", &LabelPrintView::outOfStock), field("routeLine", &LabelPrintView::routeLine),
                      field("countLine", &LabelPrintView::countLine),
                      field("note", &LabelPrintView::note),           field("button", &LabelPrintView::button),
                      field("printerName", &LabelPrintView::printerName), field("stickers", &LabelPrintView::stickers)};
  }
};

class LabelPrinters {
 public:
  LabelPrinters(PrintRouter& router, ReplicaStore& store, KeyValueStorage& local, SessionManager& session,
                CatalogCache& catalog);

  Result<LabelPrinterSettings> settings();
  Result<LabelPrinterSettings> pick(LabelPrinterProfile picked, bool adding);
  Result<LabelPrinterSettings> save(const LabelPrinterProfile& profile);
  Result<LabelPrinterSettings> remove(const std::string& address);
  Result<LabelPrinterSettings> choose(const std::string& address);
  Task<Result<std::string>> printTest();
  Task<Result<std::string>> calibrate();

  // `copies`: a number for every item, or "stok" for each item's stock.
  Result<LabelPrintView> view(const std::vector<std::string>& itemIds, const Json& copies);
  Task<Result<std::string>> print(std::vector<std::string> itemIds, Json copies);

 private:
  Result<std::vector<LabelPrinterProfile>> printers();
  Result<void> write(const std::vector<LabelPrinterProfile>& printers);
  std::optional<LabelPrinterProfile> active(const std::vector<LabelPrinterProfile>& printers);
  Result<std::vector<LabelItem>> items(const std::vector<std::string>& itemIds);
  LabelLook look();

  PrintRouter& router_;
  ReplicaStore& store_;
  KeyValueStorage& local_;
  SessionManager& session_;
  CatalogCache& catalog_;
};

}  // namespace lumbara
