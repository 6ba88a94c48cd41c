/*
 * Turns a code into a string of modules, '1' for a bar and '0' for a space, each one unit wide.
 * barcodeModules draws an EAN-13 when isEan13 accepts the code and otherwise falls back to Code
 * 128, where code128Values picks the symbol values and the width table turns them into modules.
 * The result holds no quiet zones, so whoever draws it has to leave that margin.
 */
#include "printing/barcode_modules.hpp"

#include <algorithm>
#include <array>

#include "printing/label_layout.hpp"

namespace lumbara {

namespace {

// Bar and space widths of each Code 128 value (ISO/IEC 15417); the stop has a final bar.
constexpr std::array<std::string_view, 107> CODE128_WIDTHS = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213", "221312",
    "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132", "221231", "213212",
    "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211", "212123", "212321", "232121",
    "111323", "131123", "131321", "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331",
    "132131", "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131", "311123",
    "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111", "111224", "111422", "121124",
    "121421", "141122", "141221", "112214", "112412", "122114", "122411", "142112", "142211", "241211", "221114",
    "413111", "241112", "134111", "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112",
    "421211", "212141", "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

// EAN-13: the left half's odd (L) patterns; R is L inverted, G is R reversed.
constexpr std::array<std::string_view, 10> EAN_L = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                                    "0110001", "0101111", "0111011", "0110111", "0001011"};
// Which of the six left digits use G, by the first digit.
constexpr std::array<std::string_view, 10> EAN_PARITY = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                                         "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};

std::string inverted(std::string_view bits) {
  std::string out(bits);
  for (char& c : out) c = c == '1' ? '0' : '1';
  return out;
}

// Widths alternate between bar and space, starting with a bar: "212222" becomes "11011001100".
std::string widthsToModules(std::string_view widths) {
  std::string out;
  bool bar = true;
  for (char w : widths) {
    out.append(static_cast<std::size_t>(w - '0'), bar ? '1' : '0');
    bar = !bar;
  }
  return out;
}

}  // namespace

std::optional<std::vector<int>> code128Values(std::string_view text) {
  // Code set B covers these printable characters; empty text or any other byte, such as part of a
  // UTF-8 letter, gives no barcode.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= 32 && c <= 126; }))
    return std::nullopt;
  std::vector<int> values;
  bool digits = text.size() >= 2 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digits) {
    std::size_t at = 0;
    if (text.size() % 2 == 1) {
      // Set C packs digits in pairs, so an odd count sends the first digit in set B and then
      // switches with 99: "12345" gives 104, 17, 99, 23, 45.
      values = {104, text[0] - 32, 99};
      at = 1;
    } else {
      values = {105};
    }
    for (; at < text.size(); at += 2) values.push_back((text[at] - '0') * 10 + (text[at + 1] - '0'));
  } else {
    values = {104};
    for (char c : text) values.push_back(c - 32);
  }
  // The start value counts once and each later value is multiplied by its position. For "12" that
  // is 105 + 12 * 1 = 117, and 117 % 103 = 14, giving 105, 12, 14, 106 with the stop.
  long sum = values[0];
  for (std::size_t i = 1; i < values.size(); ++i) sum += static_cast<long>(values[i]) * static_cast<long>(i);
  values.push_back(static_cast<int>(sum % 103));
  values.push_back(106);
  return values;
}

std::optional<BarcodeModules> barcodeModules(std::string_view code) {
  BarcodeModules out;
  if (isEan13(code)) {
    out.type = "EAN13";
    out.modules = "101";
    // The first digit is not drawn itself; it shows in which left digits use G. A leading 4
    // selects "LGLLGG". The indexing here relies on isEan13 accepting only 13 digits.
    std::string_view parity = EAN_PARITY[static_cast<std::size_t>(code[0] - '0')];
    for (std::size_t i = 1; i <= 6; ++i) {
      std::string_view left = EAN_L[static_cast<std::size_t>(code[i] - '0')];
      if (parity[i - 1] == 'G') {
        // For the digit 0, "0001101" inverts to "1110010" and reverses to "0100111".
        std::string g = inverted(left);
        std::reverse(g.begin(), g.end());
        out.modules += g;
      } else {
        out.modules += left;
      }
    }
    out.modules += "01010";
    // The halves add 42 modules each, which with guards of 3, 5 and 3 makes 95.
    for (std::size_t i = 7; i <= 12; ++i) out.modules += inverted(EAN_L[static_cast<std::size_t>(code[i] - '0')]);
    out.modules += "101";
    return out;
  }
  auto values = code128Values(code);
  if (!values) return std::nullopt;
  out.type = "128";
  // Each value is a valid index: data values stay below 100, the checksum below 103, and the stop
  // at 106 is the table's last entry.
  for (int value : *values) out.modules += widthsToModules(CODE128_WIDTHS[static_cast<std::size_t>(value)]);
  return out;
}

}  // namespace lumbara
