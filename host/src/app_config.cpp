/*
 * Supplies the host's fixed rules: the endpoints set at build time, the content security policy
 * made from them, and the table of commands each window may call. The table starts from defaults()
 * and is consulted by the bridge before a handler runs.
 */
#include "app_config.hpp"

#include <fmt/format.h>

#include "build_settings.hpp"

namespace lumbara::host {

BuildSettings buildSettings() {
  return BuildSettings{build::SERVICE_URL,        build::CSP_SERVICE_ENDPOINT, build::CSP_STORAGE_ENDPOINT,
                       build::CSP_ASSET_ENDPOINT, build::UPDATE_ENDPOINT,      build::UPDATE_PUBLIC_KEY};
}

std::string contentSecurityPolicy(const BuildSettings& s) {
  // The endpoints fill only connect-src, in the order service, storage, asset. An empty one leaves
  // just an extra space.
  return fmt::format(
      "base-uri 'self'; "
      "connect-src 'self' {} {} {} ipc: http://ipc.localhost; "
      "default-src 'self'; "
      "font-src 'self' data:; "
      "frame-ancestors 'none'; "
      "img-src 'self' data: blob: https:; "
      "object-src 'none'; "
      "script-src 'self'; "
      "style-src 'self' 'unsafe-inline'",
      s.cspServiceEndpoint, s.cspStorageEndpoint, s.cspAssetEndpoint);
}

Permissions Permissions::defaults() {
  Permissions permissions;
  // Commands are listed one by one, so a new printer or updater command stays refused until its
  // name is added; core is open as a whole.
  for (const char* command :
       {"list_devices", "list_serial_ports", "list_system_printers", "list_usb_devices", "print", "print_lan",
        "print_page", "print_serial", "print_spool", "print_usb", "request_usb_permission"})
    permissions.allow(MAIN_WINDOW, "printer", command);
  for (const char* command : {"check", "download", "download_and_install", "install"})
    permissions.allow(MAIN_WINDOW, "updater", command);
  permissions.allow(MAIN_WINDOW, "core", "*");
  return permissions;
}

void Permissions::allow(std::string_view window, std::string_view ns, std::string_view command) {
  byWindow_[std::string(window)].insert(fmt::format("{}|{}", ns, command));
}

bool Permissions::allowed(std::string_view window, std::string_view ns, std::string_view command) const {
  auto it = byWindow_.find(window);
  if (it == byWindow_.end()) return false;
  // For core|appInfo the exact entry is missing under the defaults, and core|* admits it.
  return it->second.contains(fmt::format("{}|{}", ns, command)) || it->second.contains(fmt::format("{}|*", ns));
}

}  // namespace lumbara::host
