#pragma once
#include "app_config.hpp"
#include "bridge.hpp"

namespace lumbara::host {

struct WindowOptions {
  bool smokeProbe = false;  // for tests and the start-up benchmark: reports the first bridge round trip
};

// Opens the window `main` and runs its event loop until it is closed. Answers the exit code.
int runWindow(const AppContext& context, const Bridge& bridge, EventHub& events, const WindowOptions& options);

}  // namespace lumbara::host
