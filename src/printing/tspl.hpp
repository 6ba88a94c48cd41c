#pragma once
// The sticker printer's language: TSPL command lines, one per operation, sent as one program with
// every line ended by CR LF and every character reduced to 7 bits.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/records.hpp"

namespace lumbara {

// A roll of stickers as the printer sees it.
struct LabelStock {
  double widthMm = 40, heightMm = 30, gapMm = 2;
  std::string mark = "gap";  // "gap" or "bline"
  std::int64_t columns = 1;
  double columnGapMm = 2;
  static constexpr std::string_view kRecordName = "LabelStock";
  static constexpr auto fields() {
    return std::tuple{fieldOr("widthMm", &LabelStock::widthMm), fieldOr("heightMm", &LabelStock::heightMm),
                      fieldOr("gapMm", &LabelStock::gapMm),     fieldOr("mark", &LabelStock::mark),
                      fieldOr("columns", &LabelStock::columns), fieldOr("columnGapMm", &LabelStock::columnGapMm)};
  }
};

// A stored or sent stock read leniently: anything unusable takes its default.
LabelStock labelStockOf(const Json& stored);
double labelRowWidthMm(const LabelStock& stock);

// Millimetres with at most two decimals and no trailing zeros: 40, 2.5, 33.33.
std::string tsplMm(double mm);
// Text for inside quotes: accents dropped, ASCII as on receipts, "\" as "/", a double quote as \["].
std::string tsplString(std::string_view text);

class Tspl {
 public:
  Tspl& setup(const LabelStock& stock);
  Tspl& cls();
  Tspl& textAt(double x, double y, std::string_view font, std::string_view text);
  Tspl& barcode(double x, double y, std::string_view type, std::string_view content, double height, double narrow,
                bool readable);
  Tspl& detect(std::string_view mark);
  Tspl& print(double copies);
  // The lines, each followed by CR LF, every character reduced to 7 bits.
  std::string program() const;
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

std::string calibrateLabelTspl(const LabelStock& stock);

}  // namespace lumbara
