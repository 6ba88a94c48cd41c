#pragma once
#include <string>
#include <string_view>

namespace lumbara {

// A fresh UUID version 7 text (RFC 9562): 48-bit Unix milliseconds, then random bits from the
// kernel's strong source. Ids made by one process are strictly increasing.
std::string newId();

// 8-4-4-4-12 hexadecimal digits, either case.
bool isUuid(std::string_view text);

}  // namespace lumbara
