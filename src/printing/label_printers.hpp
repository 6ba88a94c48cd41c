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
    return std::tuple{field("profile", &SavedLabelPrinter::profile),
                      field("description", &SavedLabelPrinter::description)};
  }
};

struct LabelPrinterSettings {
  std::vector<SavedLabelPrinter> printers;
  std::optional<LabelPrinterProfile> active;
  double rowWidthMm = 40;
  static constexpr std::string_view kRecordName = "LabelPrinterSettings";
  static constexpr auto fields() {
    return std::tuple{field("printers", &LabelPrinterSettings::printers),
                      field("active", &LabelPrinterSettings::active),
                      field("rowWidthMm", &LabelPrinterSettings::rowWidthMm)};
  }
};

// One sticker as a page draws it (through the print dialog), in millimetres.
struct StickerPage {
  std::optional<std::string> toko, date;
  std::vector<std::string> nameLines;
  std::optional<std::string> price, unit;
  std::string code, modules;
  double barHeightMm = 0;  // 0: the bars fill what is left (compact)
  bool compact = false, readable = false;
  static constexpr std::string_view kRecordName = "StickerPage";
  static constexpr auto fields() {
    return std::tuple{field("toko", &StickerPage::toko),           field("date", &StickerPage::date),
                      field("nameLines", &StickerPage::nameLines), field("price", &StickerPage::price),
                      field("unit", &StickerPage::unit),           field("code", &StickerPage::code),
                      field("modules", &StickerPage::modules),     field("barHeightMm", &StickerPage::barHeightMm),
                      field("compact", &StickerPage::compact),     field("readable", &StickerPage::readable)};
  }
};

// The stickers of a print through the print dialog: one page per sticker on a roll, or wrapped on
// an A4 sheet.
struct StickerSheet {
  std::string paper, jobName = "Label barcode";
  double widthMm = 40, heightMm = 30;
  bool a4 = false;
  std::vector<StickerPage> stickers;
  static constexpr std::string_view kRecordName = "StickerSheet";
  static constexpr auto fields() {
    return std::tuple{field("paper", &StickerSheet::paper),     field("jobName", &StickerSheet::jobName),
                      field("widthMm", &StickerSheet::widthMm), field("heightMm", &StickerSheet::heightMm),
                      field("a4", &StickerSheet::a4),           field("stickers", &StickerSheet::stickers)};
  }
};

struct StickerPreview {
  std::string name;
  std::optional<StickerPage> sticker;  // none: "Belum ada barcode"
  static constexpr std::string_view kRecordName = "StickerPreview";
  static constexpr auto fields() {
    return std::tuple{field("name", &StickerPreview::name), field("sticker", &StickerPreview::sticker)};
  }
};

// What "Cetak Barcode" shows for the chosen items and copies.
struct LabelPrintView {
  std::string route;  // "device" or "no-printer"
  std::int64_t total = 0, selected = 0, withoutCode = 0, outOfStock = 0;
  std::string routeLine, countLine, note, button;
  std::optional<std::string> printerName;
  std::vector<LabelContent> stickers;    // one per item that prints, in order
  std::vector<StickerPreview> previews;  // one per chosen item
  double widthMm = 40, heightMm = 30;
  static constexpr std::string_view kRecordName = "LabelPrintView";
  static constexpr auto fields() {
    return std::tuple{
        field("route", &LabelPrintView::route),           field("total", &LabelPrintView::total),
        field("selected", &LabelPrintView::selected),     field("withoutCode", &LabelPrintView::withoutCode),
        field("outOfStock", &LabelPrintView::outOfStock), field("routeLine", &LabelPrintView::routeLine),
        field("countLine", &LabelPrintView::countLine),   field("note", &LabelPrintView::note),
        field("button", &LabelPrintView::button),         field("printerName", &LabelPrintView::printerName),
        field("stickers", &LabelPrintView::stickers),     field("previews", &LabelPrintView::previews),
        field("widthMm", &LabelPrintView::widthMm),       field("heightMm", &LabelPrintView::heightMm)};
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
  // The same stickers for the print dialog, on the label paper of the shop's settings.
  Result<StickerSheet> sheet(const std::vector<std::string>& itemIds, const Json& copies);

 private:
  Result<std::vector<LabelPrinterProfile>> printers();
  Result<void> write(const std::vector<LabelPrinterProfile>& printers);
  std::optional<LabelPrinterProfile> active(const std::vector<LabelPrinterProfile>& printers);
  Result<std::vector<LabelItem>> items(const std::vector<std::string>& itemIds);
  LabelLook look();
  std::string labelPaper();

  PrintRouter& router_;
  ReplicaStore& store_;
  KeyValueStorage& local_;
  SessionManager& session_;
  CatalogCache& catalog_;
};

}  // namespace lumbara
