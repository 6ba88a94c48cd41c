#pragma once
// What a thermal document looks like on paper, read back from its ESC/POS bytes: the printed lines
// with their alignment, weight and size. The page draws receipts from this, so the preview and the
// print dialog's copy show exactly what the receipt printer would print.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/records.hpp"

namespace lumbara {

struct PreviewLine {
  std::string text;
  std::string align = "left";  // "left", "center", "right"
  bool bold = false;
  int width = 1, height = 1;  // character magnification
  static constexpr std::string_view kRecordName = "PreviewLine";
  static constexpr auto fields() {
    return std::tuple{field("text", &PreviewLine::text),   field("align", &PreviewLine::align),
                      field("bold", &PreviewLine::bold),   field("width", &PreviewLine::width),
                      field("height", &PreviewLine::height)};
  }
};

struct ReceiptPreview {
  int columns = 32;
  std::string paper;
  std::vector<PreviewLine> lines;
  bool drawerPulse = false;
  // The shop's logo above the receipt on the page (paper never prints a picture).
  std::optional<std::string> logo;
  static constexpr std::string_view kRecordName = "ReceiptPreview";
  static constexpr auto fields() {
    return std::tuple{field("columns", &ReceiptPreview::columns), field("paper", &ReceiptPreview::paper),
                      field("lines", &ReceiptPreview::lines), field("drawerPulse", &ReceiptPreview::drawerPulse),
                      field("logo", &ReceiptPreview::logo)};
  }
};

// Barcodes and cuts leave no text; feeds become empty lines.
ReceiptPreview receiptPreviewOf(std::string_view bytes, int columns, std::string_view paper);

}  // namespace lumbara
