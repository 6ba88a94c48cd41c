/*
 * Routes a named command from a window to the code that serves it. The name is parsed first, then
 * the window's permission is checked, then a handler is looked up, and a refusal at any step is
 * answered through the same reply as a result. Registration and lookup share one mutex, which is
 * never held while a handler runs.
 */
#include "bridge.hpp"

#include <fmt/format.h>

#include "base/diagnostics.hpp"

namespace lumbara::host {

std::optional<CommandName> parseCommandName(std::string_view name) {
  constexpr std::string_view prefix = "plugin:";
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  auto bar = name.find('|');
  // For "printer|print_spool" the bar is at 7 of 19 characters, so both parts have text. A second
  // bar ends up in the command and is refused by the character check, as is "*", so a caller
  // cannot name a wildcard.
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
  // Registering the same name again replaces the earlier handler.
  handlers_[fmt::format("{}|{}", ns, command)] = std::move(handler);
}

void Bridge::registerNamespace(std::string_view ns, NamespaceHandler handler) {
  std::lock_guard lock(mutex_);
  namespaces_[std::string(ns)] = std::move(handler);
}

bool Bridge::hasCommand(std::string_view ns, std::string_view command) const {
  std::lock_guard lock(mutex_);
  // True for any command of a namespace that has its own handler, whether or not that handler
  // knows the name.
  return handlers_.contains(fmt::format("{}|{}", ns, command)) || namespaces_.contains(ns);
}

Json pageAnswer(const Result<Json>& result) {
  if (result) return Json{{"ok", true}, {"value", *result}};
  return Json{{"ok", false},
              {"error", result.error().message},
              {"category", std::string(categoryName(result.error().category))}};
}

void Bridge::dispatch(std::string_view window, std::string_view name, const Json& args, Reply reply) const {
  auto parsed = parseCommandName(name);
  if (!parsed) return reply(fail(ErrorCategory::Invalid, fmt::format("Perintah tidak dikenal: {}", name)));
  if (!permissions_.allowed(window, parsed->ns, parsed->command)) {
    diag::warn("[bridge]", "refused {} from window {}", name, window);
    return reply(fail(ErrorCategory::Forbidden, fmt::format("Perintah {} tidak diizinkan di jendela ini", name)));
  }
  Handler handler;
  NamespaceHandler wholeNamespace;
  {
    // The handler is copied out and run after the lock is released, so it may register or dispatch
    // commands itself without deadlocking.
    std::lock_guard lock(mutex_);
    if (auto it = handlers_.find(fmt::format("{}|{}", parsed->ns, parsed->command)); it != handlers_.end())
      handler = it->second;
    else if (auto all = namespaces_.find(parsed->ns); all != namespaces_.end())
      wholeNamespace = all->second;
  }
  if (!handler && !wholeNamespace)
    return reply(fail(ErrorCategory::NotFound, fmt::format("Perintah {} belum tersedia di versi ini", name)));
  if (handler && !args.is_object())
    return reply(fail(ErrorCategory::Invalid,
                      fmt::format("invalid args for command `{}`: expected a JSON object", parsed->command)));
  try {
    // The reply is passed as a copy, so the catch below can still answer. A handler must therefore
    // not throw after replying, and errors raised later on another thread do not arrive here.
    if (handler)
      handler(args, reply);
    else
      wholeNamespace(parsed->command, args, reply);
  } catch (const std::exception& e) {
    diag::error("[bridge]", "{} threw: {}", name, e.what());
    reply(fail(ErrorCategory::Internal, fmt::format("Perintah {} gagal: {}", name, e.what())));
  }
}

}  // namespace lumbara::host
