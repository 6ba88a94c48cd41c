#pragma once
// Feature switches the service announces with /me, on top of the built-in defaults; the last ones
// received are kept for the next start.
#include "base/json.hpp"
#include "device/device_storage.hpp"

namespace lumbara {

inline constexpr std::string_view FEATURE_FLAGS_KEY = "lumbara.flags";

Json defaultFeatureFlags();
// The defaults with the boolean switches of `announced` over them.
Json mergeFeatureFlags(const Json& announced);
// What this device runs with: the defaults and the last switches stored.
Json featureFlags(KeyValueStorage& local);
void storeFeatureFlags(KeyValueStorage& local, const Json& announced);

}  // namespace lumbara
