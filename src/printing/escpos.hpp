#pragma once
// The receipt printer's language: a byte builder for ESC/POS commands and the fixed-column text
// layout every thermal document is made of. Everything printed is plain ASCII (32–126), so the
// output is the same whatever code page a printer starts in.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"
#include "base/records.hpp"

namespace lumbara {

namespace escpos {
inline constexpr std::uint8_t ESC = 27, GS = 29, LF = 10;
}

// Transliterated to printable ASCII, anything else as "?".
std::string asciiOf(std::string_view text);

struct BarcodeOptions {
  double height = 60, module = 2;
  bool readable = true;
};

class EscPos {
 public:
  EscPos& init();
  EscPos& raw(const std::vector<std::int64_t>& values);
  EscPos& align(std::string_view where);  // "left", "center", "right"
  EscPos& bold(bool on);
  EscPos& size(int width, int height);
  EscPos& line(std::string_view text = {});
  EscPos& lines(const std::vector<std::string>& texts);
  EscPos& feed(std::int64_t n);
  // "EAN13", or anything else for Code 128; a code that cannot be encoded is left out.
  EscPos& barcode(std::string_view data, std::string_view symbology, const BarcodeOptions& options = {});
  EscPos& drawerKick(int pin = 0, double onMs = 50, double offMs = 250);
  EscPos& cut();
  const std::string& bytes() const { return parts_; }

 private:
  std::string parts_;
};

// One builder operation as the page sends it: {"op": "line", "text": "…"}, {"op": "size", "width": 2,
// "height": 2}, {"op": "barcode", "data": "…", "symbology": "EAN13", "height": 80}, …
Result<std::string> escPosOf(const std::vector<Json>& operations);

// Layout in characters of the text as given (before transliteration).
std::vector<std::string> wrapText(std::string_view text, int width, std::string_view indent = {});
std::vector<std::string> twoColumns(std::string_view left, std::string_view right, int width);
std::string rule(int width, bool solid = false);
std::string centerText(std::string_view text, int width);

}  // namespace lumbara
