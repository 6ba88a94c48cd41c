#pragma once
// The core's functions as bridge commands "plugin:core|{functionName}". Each runs on the core's
// event loop; the window's loop never waits for it.
#include <filesystem>

#include "bridge.hpp"
#include "lib/event_loop.hpp"

namespace lumbara::host {

struct CoreServices {
  EventLoop& loop;
  std::filesystem::path dataDir;
};

void registerCoreCommands(Bridge& bridge, CoreServices& core);

}  // namespace lumbara::host
