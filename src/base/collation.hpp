#pragma once
// Indonesian collation, for names shown in lists.
#include <string>
#include <string_view>

namespace lumbara {

bool collatesBefore(std::string_view a, std::string_view b);
// A key whose byte order is the collation order.
std::string collationKey(std::string_view text);

}  // namespace lumbara
