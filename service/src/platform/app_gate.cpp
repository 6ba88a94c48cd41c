/*
 * Builds the JSON that tells a client whether it must or may update, from its platform, its
 * version and the service configuration.
 */
#include "platform/app_gate.hpp"

#include <optional>
#include <set>

#include "base/clock.hpp"
#include "platform/router.hpp"
#include "platform/service_config.hpp"

namespace lumbara::service {

namespace {
const std::set<std::string>& platforms() {
  static const std::set<std::string> names = {"web", "android", "desktop-windows", "desktop-macos", "desktop-linux"};
  return names;
}
}  // namespace

Json appConfigFor(const ServiceConfig& config, std::string platform, const std::string& version) {
  if (!platforms().contains(platform)) platform = "web";
  auto minimum = config.minVersions.find(platform);
  std::optional<std::string> minVersion;
  if (minimum != config.minVersions.end()) minVersion = minimum->second;
  // A version older than the platform's minimum forces the update; without a minimum or a version
  // nothing is forced. With minimum 2.0.0 and current 2.3.0, 1.9.0 gets updateRequired, 2.1.0 gets
  // updateAvailable and 2.3.0 neither.
  bool required = minVersion && !version.empty() && compareVersions(version, *minVersion) < 0;
  // Excludes `required`, so the two flags are never both true.
  bool available = !required && !version.empty() && compareVersions(version, config.currentVersion) < 0;
  // Addresses left empty in the configuration go out as null.
  auto orNull = [](const std::string& text) { return text.empty() ? Json() : Json(text); };
  return Json{{"updateRequired", required},
              {"updateAvailable", available},
              {"gate",
               {{"forceUpdate", required},
                {"platform", platform},
                {"currentVersion", config.currentVersion},
                {"minVersion", minVersion ? Json(*minVersion) : Json()},
                {"releaseNotesUrl", orNull(config.releaseNotesUrl)},
                {"downloadUrl", orNull(config.downloadUrl)},
                {"message", config.updateMessage}}},
              {"product", "Lumbara"},
              {"serverTime", nowIso()}};
}

}  // namespace lumbara::service
