/*
 * Prepares text for the printed forms, upper-casing through ICU and splitting settings into lines
 * by scanning bytes.
 */
#include "printing/print_text.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace lumbara {

std::string capitalsOf(std::string_view text) {
  icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::string out;
  // The fixed locale keeps results independent of the device's language: "i" becomes a plain "I".
  unicode.toUpper(icu::Locale("id")).toUTF8String(out);
  return out;
}

std::vector<std::string> filledLines(const std::optional<std::string>& text) {
  std::vector<std::string> out;
  if (!text) return out;
  std::size_t start = 0;
  while (start <= text->size()) {
    std::size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    std::string line = text->substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Blank lines go, but kept lines retain their indentation: "a\r\n\n b" gives "a" and " b".
    if (line.find_first_not_of(" \t") != std::string::npos) out.push_back(line);
    start = end + 1;
  }
  return out;
}

}  // namespace lumbara
