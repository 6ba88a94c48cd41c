#pragma once
#include <string>

#include "app_config.hpp"
#include "bridge.hpp"

namespace lumbara::host {

struct WindowOptions {
  bool smokeProbe = false;      // for tests and the start-up benchmark: reports the first bridge round trip
  std::string startPath = "/";  // the page the window opens on, e.g. a read-only view link
};

// Opens the window `main` and runs its event loop until it is closed. Answers the exit code.
int runWindow(const AppContext& context, const Bridge& bridge, EventHub& events, const WindowOptions& options);

}  // namespace lumbara::host
