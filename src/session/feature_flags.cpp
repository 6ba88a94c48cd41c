/*
 * Lays the service's switches over the built-in defaults, on storing as well as on loading, so a
 * stored text that lacks a newer default still yields it.
 */
#include "session/feature_flags.hpp"

namespace lumbara {

Json defaultFeatureFlags() {
  return {{"whatsapp", true},
          {"assistant_tools", true},
          {"import_llm", true},
          {"ai_connectors", true},
          {"beta_reports", false}};
}

// Unknown names are added; a value that is not boolean is ignored, so "beta_reports": 1 leaves
// false.
Json mergeFeatureFlags(const Json& announced) {
  Json flags = defaultFeatureFlags();
  if (announced.is_object())
    for (const auto& [name, value] : announced.items())
      if (value.is_boolean()) flags[name] = value;
  return flags;
}

Json featureFlags(KeyValueStorage& local) {
  auto text = local.getItem(FEATURE_FLAGS_KEY);
  if (!text) return defaultFeatureFlags();
  // Damaged text parses to a discarded value, which is no object, so the defaults result.
  return mergeFeatureFlags(Json::parse(*text, nullptr, false));
}

void storeFeatureFlags(KeyValueStorage& local, const Json& announced) {
  (void)local.setItem(FEATURE_FLAGS_KEY, mergeFeatureFlags(announced).dump());
}

}  // namespace lumbara
