/*
 * Trims and checks UTF-8 text by code point instead of by byte. Each public function walks the
 * text with decodeAt, moving on by the length it returns, and tests the decoded value.
 */
#include "text_rules.hpp"

#include <cstdint>
#include <vector>

namespace lumbara::printer {

namespace {
struct CodePoint {
  char32_t value;
  std::size_t length;
};

// Decodes one UTF-8 sequence; a broken byte counts as itself.
CodePoint decodeAt(std::string_view text, std::size_t i) {
  auto byte = static_cast<unsigned char>(text[i]);
  // Gives the six payload bits of a continuation byte, or -1 if the text ends or the byte is of
  // another kind. C3 A9 thus becomes (3 << 6) | 0x29 = 0xE9, length 2.
  auto cont = [&](std::size_t k) -> int {
    if (i + k >= text.size()) return -1;
    auto b = static_cast<unsigned char>(text[i + k]);
    return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
  };
  if (byte < 0x80) return {byte, 1};
  if ((byte & 0xE0) == 0xC0 && cont(1) >= 0) return {static_cast<char32_t>(((byte & 0x1F) << 6) | cont(1)), 2};
  if ((byte & 0xF0) == 0xE0 && cont(1) >= 0 && cont(2) >= 0)
    return {static_cast<char32_t>(((byte & 0x0F) << 12) | (cont(1) << 6) | cont(2)), 3};
  if ((byte & 0xF8) == 0xF0 && cont(1) >= 0 && cont(2) >= 0 && cont(3) >= 0)
    return {static_cast<char32_t>(((byte & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3)), 4};
  // Length 1 keeps the callers' loops moving past broken input.
  return {byte, 1};
}

bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}
}  // namespace

std::string trimUnicode(std::string_view text) {
  std::size_t start = 0, end = text.size();
  while (start < end) {
    auto cp = decodeAt(text, start);
    if (!isWhiteSpace(cp.value)) break;
    start += cp.length;
  }
  // Walk forward to find where trailing white space begins.
  std::size_t lastKept = start;
  // For "a b " lastKept ends at 3, after the b, so the inner space stays. Text that is all white
  // space leaves it at start and gives an empty result.
  for (std::size_t i = start; i < end;) {
    auto cp = decodeAt(text, i);
    i += cp.length;
    if (!isWhiteSpace(cp.value)) lastKept = i;
  }
  return std::string(text.substr(start, lastKept - start));
}

bool hasControlCharacter(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    auto cp = decodeAt(text, i);
    // Tested on the decoded value because a continuation byte can fall in 128 to 159: C3 85 is the
    // letter U+00C5, not a control character.
    if (cp.value < 32 || (cp.value >= 127 && cp.value <= 159)) return true;
    i += cp.length;
  }
  return false;
}

bool hasWhiteSpace(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    auto cp = decodeAt(text, i);
    if (isWhiteSpace(cp.value)) return true;
    i += cp.length;
  }
  return false;
}

}  // namespace lumbara::printer
