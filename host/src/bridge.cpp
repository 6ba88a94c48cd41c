#include "bridge.hpp"

#include <fmt/format.h>

#include "lib/diagnostics.hpp"

namespace lumbara::host {

std::optional<CommandName> parseCommandName(std::string_view name) {
  constexpr std::string_view prefix = "plugin:";
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  auto bar = name.find('|');
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == name.size()) return std::nullopt;
  auto ns = name.substr(0, bar), command = name.substr(bar + 1);
  auto valid = [](std::string_view part) {
    for (char c : part)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    return true;
  };
  if (!valid(ns) || !valid(command)) return std::nullopt;
  return CommandName{std::string(ns), std::string(command)};
}

void Bridge::registerCommand(std::string_view ns, std::string_view command, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_[fmt::format("{}|{}", ns, command)] = std::move(handler);
}

bool Bridge::hasCommand(std::string_view ns, std::string_view command) const {
  std::lock_guard lock(mutex_);
  return handlers_.contains(fmt::format("{}|{}", ns, command));
}

void Bridge::dispatch(std::string_view window, std::string_view name, const Json& args, Reply reply) const {
  auto parsed = parseCommandName(name);
  if (!parsed) return reply(fail(fmt::format("Perintah tidak dikenal: {}", name)));
  if (!permissions_.allowed(window, parsed->ns, parsed->command)) {
    diag::warn("[bridge]", "refused {} from window {}", name, window);
    return reply(fail(fmt::format("Perintah {} tidak diizinkan di jendela ini", name)));
  }
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    auto it = handlers_.find(fmt::format("{}|{}", parsed->ns, parsed->command));
    if (it != handlers_.end()) handler = it->second;
  }
  if (!handler) return reply(fail(fmt::format("Perintah {} belum tersedia di versi ini", name)));
  if (!args.is_object())
    return reply(fail(fmt::format("invalid args for command `{}`: expected a JSON object", parsed->command)));
  try {
    handler(args, reply);
  } catch (const std::exception& e) {
    diag::error("[bridge]", "{} threw: {}", name, e.what());
    reply(fail(fmt::format("Perintah {} gagal: {}", name, e.what())));
  }
}

std::uint64_t EventHub::add(Listener listener) {
  std::lock_guard lock(mutex_);
  std::uint64_t id = nextId_++;
  listeners_.emplace(id, std::make_shared<Listener>(std::move(listener)));
  return id;
}

void EventHub::remove(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  listeners_.erase(id);
}

void EventHub::emit(std::string_view event, const Json& payload) {
  std::vector<std::shared_ptr<Listener>> targets;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, listener] : listeners_) targets.push_back(listener);
  }
  for (const auto& listener : targets) (*listener)(event, payload);
}

}  // namespace lumbara::host
