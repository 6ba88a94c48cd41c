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

}  // namespace lumbara
