/*
 * Strips white space, an Rp prefix and a minus sign from the text, then splits it at the first
 * comma. wholeDigits checks the dot grouping of the part before the comma, and the digits are put
 * together again with a decimal point for std::from_chars.
 */
#include "base/typed_number.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

namespace lumbara {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The whole part with its thousands dots removed, or none when a group is not three digits.
std::optional<std::string> wholeDigits(std::string_view whole) {
  std::string digits;
  std::size_t group = 0;
  bool dotted = false;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    char c = whole[i];
    if (c == '.') {
      // A dot may not come first or follow another dot. The group before the first dot holds one
      // to three digits, each later one exactly three: "1234.567" stops here with a group of 4.
      if (group == 0 || (dotted && group != 3) || (!dotted && group > 3)) return std::nullopt;
      dotted = true;
      group = 0;
    } else if (isDigit(c)) {
      digits += c;
      ++group;
    } else {
      return std::nullopt;
    }
  }
  // No dot follows the last group, so it is checked here: "1.5" ends with a group of 1.
  if (dotted && group != 3) return std::nullopt;
  return digits;
}

}  // namespace

std::optional<double> parseTypedNumber(std::string_view text) {
  std::string cleaned;
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) cleaned += c;
  // The prefix goes before the sign is looked for, so "Rp-5" reads as -5 while "-Rp5" is refused.
  if (cleaned.size() >= 2 && (cleaned[0] == 'R' || cleaned[0] == 'r') && (cleaned[1] == 'P' || cleaned[1] == 'p')) {
    cleaned.erase(0, 2);
    if (!cleaned.empty() && cleaned[0] == '.') cleaned.erase(0, 1);
  }
  bool negative = !cleaned.empty() && cleaned[0] == '-';
  if (negative) cleaned.erase(0, 1);

  std::string_view rest = cleaned;
  std::string_view decimals;
  if (auto comma = rest.find(','); comma != std::string_view::npos) {
    decimals = rest.substr(comma + 1);
    rest = rest.substr(0, comma);
    if (decimals.empty()) return std::nullopt;
    for (char c : decimals)
      if (!isDigit(c)) return std::nullopt;
  }
  if (rest.empty() && decimals.empty()) return std::nullopt;
  auto whole = wholeDigits(rest);
  if (!whole) return std::nullopt;
  // "1.500,25" becomes "1500.25", and ",5" becomes "0.5".
  std::string plain =
      (whole->empty() ? std::string("0") : *whole) + (decimals.empty() ? std::string() : "." + std::string(decimals));
  double value = 0;
  auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (ec != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value)) return std::nullopt;
  // "-0" gives plain 0, not negative zero.
  return negative && value != 0 ? -value : value;
}

}  // namespace lumbara
