#pragma once
// Text as people count it: lengths in characters (UTF-8), white space trimmed at both ends.
#include <cstddef>
#include <string>
#include <string_view>

namespace lumbara {

// Characters, not bytes: "é" counts once.
std::size_t characterCount(std::string_view text);
// Without spaces, tabs and line breaks at either end.
std::string trimmedText(std::string_view text);
// A-Z as a-z; every other byte as it is (header names, codes, searches over ASCII-folded text).
std::string asciiLowercase(std::string_view text);
// The first `count` characters of a UTF-8 text, never cut inside a character.
std::string firstCharacters(std::string_view text, std::size_t count);
// An e-mail address as forms accept it: no white space, one at-sign with something before it, and a
// dot after it that is not the last character.
bool looksLikeEmail(std::string_view email);

}  // namespace lumbara
