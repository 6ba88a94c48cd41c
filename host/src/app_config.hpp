#pragma once
// The host's fixed configuration: identity, window, content security policy and the commands
// each window may call.
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "embedded_files.hpp"

namespace lumbara::host {

inline constexpr std::string_view PRODUCT_NAME = "Lumbara";
inline constexpr std::string_view APP_IDENTIFIER = "com.lumbara.pos";
inline constexpr std::string_view WINDOW_TITLE = "Lumbara (Alpha)";
inline constexpr int WINDOW_WIDTH = 1280, WINDOW_HEIGHT = 800;
inline constexpr int WINDOW_MIN_WIDTH = 1024, WINDOW_MIN_HEIGHT = 700;
inline constexpr std::string_view MAIN_WINDOW = "main";

struct BuildSettings {
  std::string serviceUrl;
  std::string cspServiceEndpoint;
  std::string cspStorageEndpoint;
  std::string cspAssetEndpoint;
  std::string updateEndpoint;
  std::string updatePublicKey;
};
BuildSettings buildSettings();

// The policy sent with every page, directives in their fixed order.
std::string contentSecurityPolicy(const BuildSettings& settings);

// Which commands each window may call: "namespace|command", or "namespace|*" for a whole namespace.
class Permissions {
 public:
  static Permissions defaults();
  void allow(std::string_view window, std::string_view ns, std::string_view command);
  bool allowed(std::string_view window, std::string_view ns, std::string_view command) const;

 private:
  std::map<std::string, std::set<std::string>, std::less<>> byWindow_;
};

// Everything the host needs before it opens a window.
struct AppContext {
  BuildSettings settings;
  std::string csp;
  EmbeddedFiles files;
  Permissions permissions;
  std::filesystem::path dataDir;
  std::string apiBase;
};

}  // namespace lumbara::host
