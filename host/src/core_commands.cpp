/*
 * Registers the core commands the host answers itself, running each on the core's loop.
 */
#include "core_commands.hpp"

#include "app_config.hpp"
#include "lib/api_client.hpp"

namespace lumbara::host {

namespace {
// Registers a core function that answers from the core loop.
void onLoop(Bridge& bridge, CoreServices& core, std::string_view name, std::function<Result<Json>(const Json&)> fn) {
  bridge.registerCommand("core", name, [&core, fn = std::move(fn)](const Json& args, Reply reply) {
    // Arguments are copied because the caller's reference may be gone when the loop runs this.
    // `core` is held by reference and must outlive the registered commands.
    core.loop.post([fn, args, reply = std::move(reply)] { reply(fn(args)); });
  });
}
}  // namespace

void registerCoreCommands(Bridge& bridge, CoreServices& core) {
  onLoop(bridge, core, "appInfo", [&core](const Json&) -> Result<Json> {
    return Json{{"name", PRODUCT_NAME},
                {"version", CLIENT_VERSION},
                {"platform", clientPlatform()},
                {"dataDir", core.dataDir.string()}};
  });
}

}  // namespace lumbara::host
