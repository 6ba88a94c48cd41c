/*
 * Counts, cuts, trims and folds text byte by byte, without decoding it. UTF-8 continuation bytes
 * have the form 10xxxxxx, so each byte that is not one starts a character.
 */
#include "base/text.hpp"

namespace lumbara {

std::size_t characterCount(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

std::string trimmedText(std::string_view text) {
  constexpr std::string_view SPACE = " \t\r\n";
  auto begin = text.find_first_not_of(SPACE);
  // Empty or nothing but white space.
  if (begin == std::string_view::npos) return {};
  return std::string(text.substr(begin, text.find_last_not_of(SPACE) - begin + 1));
}

std::string asciiLowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string firstCharacters(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // The start of the character after the last wanted one is the cut: for "éa" and a count of 1,
    // i is 2 and both bytes of "é" stay.
    if (seen++ == count) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

bool looksLikeEmail(std::string_view email) {
  if (email.empty() || email.find_first_of(" \t\r\n") != std::string_view::npos) return false;
  auto at = email.find('@');
  if (at == std::string_view::npos || at == 0 || email.find('@', at + 1) != std::string_view::npos) return false;
  auto dot = email.find('.', at + 1);
  return dot != std::string_view::npos && email.back() != '.';
}

}  // namespace lumbara
