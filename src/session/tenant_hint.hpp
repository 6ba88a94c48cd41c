#pragma once
// The store each e-mail address last signed into on this device, so a sign-in can present the
// device credential it holds there. At most 8 addresses: the newest and the 7 most recent others.
#include <optional>
#include <string>
#include <string_view>

#include "device/device_storage.hpp"

namespace lumbara {

inline constexpr std::string_view TENANT_HINT_KEY = "lumbara.device.tenant-hint";
inline constexpr std::size_t TENANT_HINT_MAX = 8;

// Lower-cased and trimmed, as addresses are compared.
std::string normalizeEmail(std::string_view email);
std::optional<std::string> tenantHintFor(KeyValueStorage& local, std::string_view email);
void rememberTenantHint(KeyValueStorage& local, std::string_view email, std::string_view tenantId);

}  // namespace lumbara
