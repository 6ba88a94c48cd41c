#pragma once
// Diagnostics: one line per event on stderr, led by a bracketed area such as "[replica]".
// There is no log file. Never pass secrets (tokens, device secrets, passwords) here.
#include <functional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace lumbara::diag {

enum class Level { Info, Warn, Error };

// Replaces where lines go (tests capture them); an empty function restores stderr.
using Sink = std::function<void(Level, std::string_view line)>;
void setSink(Sink sink);

void emit(Level level, std::string_view area, std::string_view message);

template <class... Args>
void info(std::string_view area, fmt::format_string<Args...> f, Args&&... args) {
  emit(Level::Info, area, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void warn(std::string_view area, fmt::format_string<Args...> f, Args&&... args) {
  emit(Level::Warn, area, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void error(std::string_view area, fmt::format_string<Args...> f, Args&&... args) {
  emit(Level::Error, area, fmt::format(f, std::forward<Args>(args)...));
}

}  // namespace lumbara::diag
