/*
 * Builds label printer programs as a list of text commands. Stored stock settings are first read
 * into a LabelStock with usable values, which setup turns into the size, gap and direction lines.
 * The drawing calls each append one line and return the builder, so the order of calls is the
 * order the printer executes. Label text and barcode content pass through tsplString, which keeps
 * them from ending their quoted argument early, and program joins the lines at the end.
 */
#include "printing/tspl.hpp"

#include <fmt/format.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cmath>

#include "printing/escpos.hpp"

namespace lumbara {

namespace {

// Zero, negative, non-finite and non-numeric values all give the fallback, since a label needs a
// real width and height.
double positiveOr(const Json& stored, std::string_view key, double fallback) {
  auto value = stored.find(key);
  if (value == stored.end() || !value->is_number()) return fallback;
  double number = value->get<double>();
  return std::isfinite(number) && number > 0 ? number : fallback;
}

// Unlike positiveOr this keeps zero, because stickers may have no gap between them.
double nonNegativeOr(const Json& stored, std::string_view key, double fallback) {
  auto value = stored.find(key);
  if (value == stored.end() || !value->is_number()) return fallback;
  double number = value->get<double>();
  return std::isfinite(number) && number >= 0 ? number : fallback;
}

// Printer positions are whole dots from zero up: 12.5 becomes 13 and -3 becomes 0.
std::int64_t dot(double value) { return std::max<std::int64_t>(0, std::llround(value)); }

}  // namespace

LabelStock labelStockOf(const Json& stored) {
  LabelStock stock;
  if (!stored.is_object()) return stock;
  stock.widthMm = positiveOr(stored, "widthMm", 40);
  stock.heightMm = positiveOr(stored, "heightMm", 30);
  stock.gapMm = nonNegativeOr(stored, "gapMm", 2);
  stock.mark = stored.value("mark", Json()) == "bline" ? "bline" : "gap";
  auto columns = stored.find("columns");
  if (columns != stored.end() && columns->is_number()) {
    double n = columns->get<double>();
    // Only these exact values are taken. 2.5 or 4 leaves the default of one column instead of
    // being rounded or clamped.
    if (n == 1 || n == 2 || n == 3) stock.columns = static_cast<std::int64_t>(n);
  }
  stock.columnGapMm = nonNegativeOr(stored, "columnGapMm", 2);
  return stock;
}

// Gaps lie only between columns: three of 40 mm with 2 mm gaps give 3 x 40 + 2 x 2 = 124 mm.
double labelRowWidthMm(const LabelStock& stock) {
  return static_cast<double>(stock.columns) * stock.widthMm +
         static_cast<double>(stock.columns - 1) * stock.columnGapMm;
}

std::string tsplMm(double mm) {
  // The two fixed decimals guarantee a point, at which the trimming of zeros stops: 40.00 becomes
  // 40, never 4. A tiny negative such as -0.001 ends as -0 and is turned into 0 below.
  std::string text = fmt::format("{:.2f}", std::round(mm * 100) / 100);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  if (text == "-0") text = "0";
  return text;
}

std::string tsplString(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // Decomposing splits é into e and a combining mark, so that the loop can drop the mark and keep
  // the letter. If ICU gives no normalizer, the text goes on undecomposed.
  icu::UnicodeString decomposed = U_SUCCESS(status) ? nfd->normalize(unicode, status) : unicode;
  icu::UnicodeString bare;
  for (int32_t i = 0; i < decomposed.length();) {
    UChar32 c = decomposed.char32At(i);
    if (u_charType(c) != U_NON_SPACING_MARK) bare.append(c);
    // A character outside the basic plane takes two UTF-16 units, so the step depends on the
    // character.
    i += U16_LENGTH(c);
  }
  std::string utf8;
  bare.toUTF8String(utf8);
  std::string out;
  // Escaping comes after the reduction to ASCII, so quotes and backslashes produced by that step
  // are covered too.
  for (char c : asciiOf(utf8)) {
    if (c == '\\')
      out += '/';
    else if (c == '"')
      out += "\\[\"]";
    else
      out += c;
  }
  return out;
}

Tspl& Tspl::setup(const LabelStock& stock) {
  // The printer sees a whole row of stickers as one label, so the width spans all columns.
  lines_.push_back(fmt::format("SIZE {} mm, {} mm", tsplMm(labelRowWidthMm(stock)), tsplMm(stock.heightMm)));
  lines_.push_back(
      fmt::format("{} {} mm, 0 mm", stock.mark == "bline" ? "BLINE" : "GAP", tsplMm(std::max(0.0, stock.gapMm))));
  lines_.push_back("DIRECTION 1,0");
  return *this;
}

Tspl& Tspl::cls() {
  lines_.push_back("CLS");
  return *this;
}

Tspl& Tspl::textAt(double x, double y, std::string_view font, std::string_view text) {
  lines_.push_back(fmt::format("TEXT {},{},\"{}\",0,1,1,\"{}\"", dot(x), dot(y), font, tsplString(text)));
  return *this;
}

Tspl& Tspl::barcode(double x, double y, std::string_view type, std::string_view content, double height, double narrow,
                    bool readable) {
  // The thirteenth digit of an EAN-13 is a check digit derived from the first twelve, so it is not
  // sent. Shorter content goes out unchanged.
  std::string sent(type == "EAN13" ? content.substr(0, 12) : content);
  // At least one dot, and the same number serves as both the narrow and the wide bar width.
  std::int64_t n = std::max<std::int64_t>(1, std::llround(narrow));
  lines_.push_back(fmt::format("BARCODE {},{},\"{}\",{},{},0,{},{},\"{}\"", dot(x), dot(y), type, dot(height),
                               readable ? 1 : 0, n, n, tsplString(sent)));
  return *this;
}

Tspl& Tspl::detect(std::string_view mark) {
  lines_.push_back(mark == "bline" ? "BLINEDETECT" : "GAPDETECT");
  return *this;
}

Tspl& Tspl::print(double copies) {
  // Fractions are cut, so 2.9 prints 2. Anything below 1 or not finite prints one copy.
  std::int64_t n = std::isfinite(copies) ? std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(copies))) : 1;
  lines_.push_back(fmt::format("PRINT 1,{}", n));
  return *this;
}

std::string Tspl::program() const {
  std::string out;
  for (const auto& line : lines_) {
    // Works on bytes and clears the high bit, so a non-ASCII byte turns into some other character
    // instead of vanishing: 0xC3 becomes C. Text must therefore already be ASCII when it gets
    // here.
    for (char c : line) out.push_back(static_cast<char>(static_cast<unsigned char>(c) & 0x7F));
    out += "\r\n";
  }
  return out;
}

// Only configures and measures: without CLS or PRINT no label content is sent. The detect command
// must match the mark in setup, so both come from the same stock.
std::string calibrateLabelTspl(const LabelStock& stock) { return Tspl().setup(stock).detect(stock.mark).program(); }

}  // namespace lumbara
