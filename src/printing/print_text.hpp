#pragma once
// Text rules shared by the printed forms: names in capitals (Indonesian rules) and the non-blank
// lines of a multi-line setting.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumbara {

std::string capitalsOf(std::string_view text);
std::vector<std::string> filledLines(const std::optional<std::string>& text);

}  // namespace lumbara
