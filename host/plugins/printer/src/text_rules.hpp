#pragma once
// Small text checks shared by the transports.
#include <string>
#include <string_view>

namespace lumbara::printer {

// Trims Unicode white space from both ends of a UTF-8 text.
std::string trimUnicode(std::string_view text);
// Code points below 32, or 127 to 159.
bool hasControlCharacter(std::string_view text);
// Any Unicode white space inside.
bool hasWhiteSpace(std::string_view text);

inline constexpr std::size_t CHUNK_SIZE = 1024;

}  // namespace lumbara::printer
