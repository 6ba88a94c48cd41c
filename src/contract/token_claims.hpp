#pragma once
// What the client reads of a session token: the JWT payload, never verified on the device. The
// service verifies tokens; it reads claims the same way once the signature holds.
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace lumbara {

// base64url ("-" "_", or "+" "/"), padding optional; nullopt on a foreign character.
std::optional<std::string> decodeBase64Url(std::string_view text);

// The payload as an object; an unreadable payload or one that is not an object → null.
Json tokenClaims(std::string_view token);
// `ro` exactly true, or `imp` a non-empty text.
bool isReadOnlyToken(std::string_view token);
std::optional<std::string> tenantIdFromToken(std::string_view token);

}  // namespace lumbara
