#pragma once
// The host bridge: commands named "plugin:{namespace}|{command}" with their JSON arguments (an
// object for the printer and updater commands, an array of inputs for the core's). A command
// answers a JSON value (null when it has nothing to say) or one text, the message the page shows.
// Each window may call only the commands its permissions list; everything else is refused before
// any handler runs. Handlers may answer later and from any thread.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app_config.hpp"
#include "base/error.hpp"
#include "base/json.hpp"
#include "base/listeners.hpp"
#include "base/subscription.hpp"

namespace lumbara::host {

using Reply = std::function<void(Result<Json>)>;  // call exactly once
using Handler = std::function<void(const Json& args, Reply reply)>;
// Serves every command of a namespace (the core's command table).
using NamespaceHandler = std::function<void(std::string_view command, const Json& args, Reply reply)>;

struct CommandName {
  std::string ns, command;
};
// "plugin:printer|print_spool" → {printer, print_spool}; anything else → nullopt.
std::optional<CommandName> parseCommandName(std::string_view name);

// What the page receives for a command's answer: {ok:true, value} or {ok:false, error, category},
// where `error` is the sentence to show and `category` what the page decides on.
Json pageAnswer(const Result<Json>& result);

class Bridge {
 public:
  explicit Bridge(const Permissions& permissions) : permissions_(permissions) {}

  // A command whose arguments are one JSON object (checked before the handler runs).
  void registerCommand(std::string_view ns, std::string_view command, Handler handler);
  // Every command of `ns` not registered on its own; the handler checks the arguments.
  void registerNamespace(std::string_view ns, NamespaceHandler handler);
  bool hasCommand(std::string_view ns, std::string_view command) const;

  // Checks the window's permission, the arguments' shape, then runs the handler.
  void dispatch(std::string_view window, std::string_view name, const Json& args, Reply reply) const;

 private:
  const Permissions& permissions_;
  mutable std::mutex mutex_;
  std::map<std::string, Handler, std::less<>> handlers_;
  std::map<std::string, NamespaceHandler, std::less<>> namespaces_;
};

// Events from the core to every page (window and HTTP clients alike). Listeners come and go from
// any thread; one that throws is reported and the rest still run.
class EventHub {
 public:
  using Listener = std::function<void(std::string_view event, const Json& payload)>;
  Subscription add(Listener listener) { return listeners_.add(std::move(listener)); }
  void emit(std::string_view event, const Json& payload) {
    listeners_.notify("[bridge]", "event listener threw", event, payload);
  }

 private:
  Listeners<std::string_view, const Json&> listeners_;
};

}  // namespace lumbara::host
