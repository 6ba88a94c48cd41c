#pragma once
// Byte streams travel to the page and the host as RFC 4648 Base64 with "=" padding.
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace lumbara {

std::string encodeBase64(std::string_view bytes);

// Strict: the standard alphabet, "=" padding, zero spare bits; anything else is refused with
// BAD_BASE64, so each byte string has one spelling.
Result<std::string> decodeBase64(std::string_view text);
inline constexpr std::string_view BAD_BASE64 = "Data cetak rusak (bukan base64).";

}  // namespace lumbara
