/*
 * Formats a diagnostic line and sends it to the installed sink, or to stderr when there is none.
 */
#include "base/diagnostics.hpp"

#include <cstdio>
#include <mutex>

namespace lumbara::diag {
namespace {
std::mutex sinkMutex;
Sink currentSink;
}  // namespace

void setSink(Sink sink) {
  std::lock_guard lock(sinkMutex);
  currentSink = std::move(sink);
}

void emit(Level level, std::string_view area, std::string_view message) {
  std::string line = area.empty() ? std::string(message) : fmt::format("{} {}", area, message);
  // Held while the sink runs, so lines don't interleave; a sink must not log or call setSink
  // itself, or it deadlocks.
  std::lock_guard lock(sinkMutex);
  if (currentSink) {
    currentSink(level, line);
    return;
  }
  const char* tag = level == Level::Error ? "error: " : level == Level::Warn ? "warn: " : "";
  std::fprintf(stderr, "%s%s\n", tag, line.c_str());
}

}  // namespace lumbara::diag
