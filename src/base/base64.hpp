#pragma once
// Byte streams travel to the page and the host as RFC 4648 Base64 with "=" padding.
#include <string>
#include <string_view>

namespace lumbara {

std::string encodeBase64(std::string_view bytes);

}  // namespace lumbara
