/*
 * Registers one command, appInfo, whose answer puts the product name, client version, platform and
 * data folder into a single record.
 */
#include "app/app_commands.hpp"

#include "base/version.hpp"
#include "net/api_client.hpp"

namespace lumbara {

namespace {
struct AppInfo {
  std::string name;
  std::string version;
  std::string platform;
  std::string dataDir;
  static constexpr std::string_view kRecordName = "AppInfo";
  static constexpr auto fields() {
    return std::tuple{field("name", &AppInfo::name), field("version", &AppInfo::version),
                      field("platform", &AppInfo::platform), field("dataDir", &AppInfo::dataDir)};
  }
};
}  // namespace

void registerAppCommands(CommandTable& table, Core& core) {
  // The handler keeps a reference to core, so it must not run once the core is gone.
  table.onLoop("appInfo", {}, [&core] {
    return AppInfo{std::string(PRODUCT_NAME), std::string(CLIENT_VERSION), std::string(clientPlatform()),
                   core.dataDir().string()};
  });
}

}  // namespace lumbara
