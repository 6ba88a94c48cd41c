/*
 * Builds printer byte streams and lays out fixed-column text. EscPos appends commands to one
 * string, and its methods return the builder, so calls chain and their order is the order the
 * printer receives. escPosOf() replays a list of JSON operations through such a builder and gives
 * back the finished bytes, or an error at the first unknown name. The layout functions work
 * separately on UTF-8: they decode to code points so that an accented letter fills one column,
 * then encode again. Transliteration to ASCII comes last, when line() appends the text.
 */
#include "printing/escpos.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/money.hpp"

namespace lumbara {

namespace {

// Code points of UTF-8 text; a byte that does not start a valid sequence stands for itself as U+FFFD.
std::u32string codePoints(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    // The high bits of the lead byte give the sequence length, 0 meaning it cannot start one. For
    // "é" (C3 A9), C3 >> 5 is 6, so the length is 2; C3 & 0x1F leaves 3, and (3 << 6) | 0x29 is
    // U+00E9.
    int length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
    char32_t c = length == 1 ? byte : length == 2 ? byte & 0x1F : length == 3 ? byte & 0x0F : byte & 0x07;
    // Checked before the continuation bytes are read, so a sequence cut off at the end of the text
    // never reads past it.
    bool valid = length > 0 && i + length <= text.size();
    for (int k = 1; valid && k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    if (!valid) {
      out.push_back(0xFFFD);
      // Skips one byte rather than the announced length, so a good character right after a broken
      // lead byte is still decoded.
      ++i;
      continue;
    }
    out.push_back(c);
    i += length;
  }
  return out;
}

// The inverse of codePoints(), with the byte count picked by range. A byte that was replaced on
// decoding comes back as the three bytes of U+FFFD, not as it was.
std::string utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Null means there is no replacement, and asciiOf() then keeps the character if it is printable
// ASCII or writes "?".
const char* transliterated(char32_t c) {
  switch (c) {
    case 0x00A0:
      return " ";
    case 0x2212:
    case 0x2013:
    case 0x2014:
      return "-";
    case 0x00B7:
      return ".";
    case 0x2022:
      return "*";
    case 0x2018:
    case 0x2019:
      return "'";
    case 0x201C:
    case 0x201D:
      return "\"";
    case 0x2026:
      return "...";
    case 0x00D7:
      return "x";
    case 0x00E9:
    case 0x00E8:
      return "e";
    case 0x00E1:
      return "a";
    case 0x00F3:
      return "o";
    case 0x00FA:
      return "u";
    case 0x00ED:
      return "i";
    default:
      return nullptr;
  }
}

std::uint8_t clampByte(std::int64_t value, std::int64_t lowest, std::int64_t highest) {
  return static_cast<std::uint8_t>(std::clamp(value, lowest, highest));
}

std::int64_t rounded(double value) {
  // NaN and infinities become 0, and the clamp below keeps the value well inside 64 bits, because
  // casting an out-of-range double to an integer is undefined.
  if (!std::isfinite(value)) return 0;
  return static_cast<std::int64_t>(roundHalfUp(std::clamp(value, -1e15, 1e15)));
}

// Newline is missing on purpose of use: wrapText() splits on it first, so it ends a paragraph and
// is not swallowed as a gap between words.
bool isSpace(char32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == 0xA0; }

}  // namespace

// The result can be longer than the input has characters, as one ellipsis becomes three dots.
// Control characters turn into "?", so text passed through here cannot carry printer commands or
// line feeds.
std::string asciiOf(std::string_view text) {
  std::string out;
  for (char32_t c : codePoints(text)) {
    if (const char* replacement = transliterated(c))
      out += replacement;
    else
      out.push_back(c >= 32 && c <= 126 ? static_cast<char>(c) : '?');
  }
  return out;
}

EscPos& EscPos::init() {
  parts_ += {escpos::ESC, '@'};
  return *this;
}

EscPos& EscPos::raw(const std::vector<std::int64_t>& values) {
  // Wraps modulo 256 instead of clamping. The second addition is for negatives, whose remainder in
  // C++ is negative: -1 gives (-1 + 256) % 256 = 255, and 263 gives 7.
  for (std::int64_t value : values) parts_.push_back(static_cast<char>(((value % 256) + 256) % 256));
  return *this;
}

EscPos& EscPos::align(std::string_view where) {
  char n = where == "center" ? 1 : where == "right" ? 2 : 0;
  parts_ += {escpos::ESC, 'a', n};
  return *this;
}

EscPos& EscPos::bold(bool on) {
  parts_ += {escpos::ESC, 'E', static_cast<char>(on ? 1 : 0)};
  return *this;
}

EscPos& EscPos::size(int width, int height) {
  int w = std::clamp(width, 1, 8), h = std::clamp(height, 1, 8);
  // Width sits in the high four bits and height in the low four, both stored less one: 2 wide and
  // 3 high is 1 * 16 + 2 = 18.
  parts_ += {escpos::GS, '!', static_cast<char>((w - 1) * 16 + (h - 1))};
  return *this;
}

EscPos& EscPos::line(std::string_view text) {
  parts_ += asciiOf(text);
  parts_.push_back(escpos::LF);
  return *this;
}

EscPos& EscPos::lines(const std::vector<std::string>& texts) {
  for (const auto& text : texts) line(text);
  return *this;
}

EscPos& EscPos::feed(std::int64_t n) {
  parts_ += {escpos::ESC, 'd', static_cast<char>(clampByte(n, 0, 255))};
  return *this;
}

EscPos& EscPos::barcode(std::string_view data, std::string_view symbology, const BarcodeOptions& options) {
  std::string payload;
  char code = 0;
  // Codes 67 and 73 select the form of GS k that takes a length byte, so the data needs no
  // terminator. Each refusal returns before anything is appended, leaving the builder as it was.
  if (symbology == "EAN13") {
    if (data.size() != 13 || !std::all_of(data.begin(), data.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return *this;
    code = 67;
    payload = std::string(data);
  } else {
    if (data.empty() || !std::all_of(data.begin(), data.end(), [](char c) { return c >= 32 && c <= 126; }))
      return *this;
    code = 73;
    bool digits = std::all_of(data.begin(), data.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Code set C packs two digits into one symbol, which needs an even count. "12345678" becomes
    // the selector {123, 67} and then the bytes 12, 34, 56, 78, six in all; seven digits go out in
    // set B, one byte per digit.
    if (digits && data.size() % 2 == 0) {
      payload = {123, 67};
      for (std::size_t i = 0; i < data.size(); i += 2)
        payload.push_back(static_cast<char>((data[i] - '0') * 10 + (data[i + 1] - '0')));
    } else {
      payload = {123, 66};
      payload += data;
    }
  }
  // The length travels in a single byte and includes the two selector bytes, so Code 128 text in
  // set B can have at most 253 characters.
  if (payload.size() > 255) return *this;
  char h = static_cast<char>(clampByte(rounded(options.height), 1, 255));
  char w = static_cast<char>(clampByte(rounded(options.module), 2, 6));
  // Height, module width, digit position and digit font are sent before GS k, because the printer
  // applies them to the barcode that follows. Position 2 puts the digits below the bars and 0
  // leaves them out.
  parts_ += {escpos::GS,
             'h',
             h,
             escpos::GS,
             'w',
             w,
             escpos::GS,
             'H',
             static_cast<char>(options.readable ? 2 : 0),
             escpos::GS,
             'f',
             0,
             escpos::GS,
             'k',
             code,
             static_cast<char>(payload.size())};
  parts_ += payload;
  return *this;
}

EscPos& EscPos::drawerKick(int pin, double onMs, double offMs) {
  // The pulse times are sent in units of 2 ms, so the defaults of 50 and 250 ms become 25 and 125.
  // The clamp keeps them at 1 or more.
  parts_ += {escpos::ESC, 'p', static_cast<char>(((pin % 256) + 256) % 256),
             static_cast<char>(clampByte(rounded(onMs / 2), 1, 255)),
             static_cast<char>(clampByte(rounded(offMs / 2), 1, 255))};
  return *this;
}

EscPos& EscPos::cut() {
  // Mode 66 feeds the paper to the cutter before cutting; the 0 asks for no extra feed.
  parts_ += {escpos::GS, 'V', 66, 0};
  return *this;
}

// An unknown name, or an entry that is not an object, fails the whole document and drops what was
// built so far. The message counts operations from 1. An empty list gives an empty string.
Result<std::string> escPosOf(const std::vector<Json>& operations) {
  EscPos doc;
  for (std::size_t i = 0; i < operations.size(); ++i) {
    const Json& op = operations[i];
    std::string name = op.is_object() ? op.value("op", "") : "";
    auto number = [&](const char* field, double fallback) {
      const Json& value = op.value(field, Json());
      return value.is_number() ? value.get<double>() : fallback;
    };
    auto text = [&](const char* field) {
      const Json& value = op.value(field, Json());
      return value.is_string() ? value.get<std::string>() : std::string();
    };
    if (name == "init") {
      doc.init();
    } else if (name == "raw") {
      std::vector<std::int64_t> values;
      for (const auto& value : op.value("values", Json::array()))
        if (value.is_number()) values.push_back(rounded(value.get<double>()));
      doc.raw(values);
    } else if (name == "align") {
      doc.align(text("align"));
    } else if (name == "bold") {
      doc.bold(op.value("on", false) == true);
    } else if (name == "size") {
      doc.size(static_cast<int>(rounded(number("width", 1))), static_cast<int>(rounded(number("height", 1))));
    } else if (name == "line") {
      doc.line(text("text"));
    } else if (name == "lines") {
      // An entry that is not a string prints as an empty line, so the number of lines stays as
      // sent.
      for (const auto& line : op.value("texts", Json::array()))
        doc.line(line.is_string() ? line.get<std::string>() : "");
    } else if (name == "feed") {
      doc.feed(rounded(number("n", 0)));
    } else if (name == "barcode") {
      doc.barcode(text("data"), text("symbology"),
                  BarcodeOptions{number("height", 60), number("module", 2), op.value("readable", Json(true)) != false});
    } else if (name == "drawerKick") {
      doc.drawerKick(static_cast<int>(rounded(number("pin", 0))), number("onMs", 50), number("offMs", 250));
    } else if (name == "cut") {
      doc.cut();
    } else {
      return fail(ErrorCategory::Invalid, fmt::format("Perintah cetak ke-{} tidak dikenal: {}", i + 1, name));
    }
  }
  return doc.bytes();
}

std::vector<std::string> wrapText(std::string_view text, int width, std::string_view indent) {
  const std::u32string prefix = codePoints(indent);
  // At least one column is left for text even when the indent fills the width; with no room the
  // loop that splits long words would never shorten them.
  const std::size_t room =
      static_cast<std::size_t>(std::max<long>(1, static_cast<long>(width) - static_cast<long>(prefix.size())));
  std::vector<std::string> out;
  std::u32string all = codePoints(text);
  std::size_t start = 0;
  while (true) {
    std::size_t end = all.find(U'\n', start);
    std::u32string paragraph = all.substr(start, end == std::u32string::npos ? std::u32string::npos : end - start);
    std::u32string current;
    auto finish = [&] {
      out.push_back(utf8(prefix + current));
      current.clear();
    };
    std::size_t i = 0;
    while (i < paragraph.size()) {
      while (i < paragraph.size() && isSpace(paragraph[i])) ++i;
      std::size_t j = i;
      while (j < paragraph.size() && !isSpace(paragraph[j])) ++j;
      if (j == i) break;
      std::u32string word = paragraph.substr(i, j - i);
      i = j;
      if (word.size() > room) {
        if (!current.empty()) finish();
        // Splits a word wider than a line into full lines. What remains stays in word and goes on
        // below, so the next word can still share its line: "ABCDEFGHIJ" at width 4 gives ABCD,
        // EFGH and then IJ.
        while (word.size() > room) {
          current = word.substr(0, room);
          finish();
          word.erase(0, room);
        }
        if (word.empty()) continue;
      }
      if (current.empty())
        current = word;
      else if (current.size() + 1 + word.size() <= room)
        current += U' ' + word;
      else {
        finish();
        current = word;
      }
    }
    // Runs even when nothing is pending, so an empty paragraph gives a line of its own and the
    // result is never empty. twoColumns() relies on that when it takes the last line.
    finish();
    if (end == std::u32string::npos) break;
    start = end + 1;
  }
  return out;
}

// Leading spaces of the left text become the indent of all its wrapped lines. The value joins the
// last line if at least one space fits between them: "Subtotal" and "Rp 10.000" at 32 need 8 + 1 +
// 9 = 18, and 15 spaces fill the gap.
std::vector<std::string> twoColumns(std::string_view left, std::string_view right, int width) {
  std::u32string whole = codePoints(left);
  std::size_t spaces = 0;
  while (spaces < whole.size() && whole[spaces] == U' ') ++spaces;
  std::string indent(spaces, ' ');
  std::vector<std::string> lines = wrapText(utf8(whole.substr(spaces)), width, indent);
  std::vector<std::string> out(lines.begin(), lines.end() - 1);
  std::u32string last = codePoints(lines.back()), value = codePoints(right);
  const std::size_t columns = static_cast<std::size_t>(std::max(width, 0));
  if (last.size() + 1 + value.size() <= columns) {
    out.push_back(utf8(last + std::u32string(columns - last.size() - value.size(), U' ') + value));
    return out;
  }
  // The value gets its own right-aligned line, cut to the width if longer. An empty left text adds
  // no blank line above it.
  if (!last.empty()) out.push_back(utf8(last));
  if (value.size() >= columns) value = value.substr(0, columns);
  out.push_back(utf8(std::u32string(columns - value.size(), U' ') + value));
  return out;
}

std::string rule(int width, bool solid) {
  return std::string(static_cast<std::size_t>(std::max(width, 0)), solid ? '=' : '-');
}

// Pads on the left and rounds down: 9 characters in 32 columns get 11 spaces. Text as wide as the
// line or wider comes back unchanged.
std::string centerText(std::string_view text, int width) {
  std::size_t length = codePoints(text).size();
  if (static_cast<long>(length) >= width) return std::string(text);
  return std::string((static_cast<std::size_t>(width) - length) / 2, ' ') + std::string(text);
}

}  // namespace lumbara
