#pragma once
// The host bridge: commands named "plugin:{namespace}|{command}" with one JSON object of arguments.
// A command answers a JSON value (null when it has nothing to say) or one text, the message the
// page shows. Each window may call only the commands its permissions list; everything else is
// refused before any handler runs. Handlers may answer later and from any thread.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app_config.hpp"
#include "lib/error.hpp"
#include "lib/json.hpp"

namespace lumbara::host {

using Reply = std::function<void(Result<Json>)>;  // call exactly once
using Handler = std::function<void(const Json& args, Reply reply)>;

struct CommandName {
  std::string ns, command;
};
// "plugin:printer|print_spool" → {printer, print_spool}; anything else → nullopt.
std::optional<CommandName> parseCommandName(std::string_view name);

class Bridge {
 public:
  explicit Bridge(const Permissions& permissions) : permissions_(permissions) {}

  void registerCommand(std::string_view ns, std::string_view command, Handler handler);
  bool hasCommand(std::string_view ns, std::string_view command) const;

  // Checks the window's permission, the arguments' shape, then runs the handler.
  void dispatch(std::string_view window, std::string_view name, const Json& args, Reply reply) const;

 private:
  const Permissions& permissions_;
  mutable std::mutex mutex_;
  std::map<std::string, Handler, std::less<>> handlers_;
};

// Events from the core to every page (window and HTTP clients alike).
class EventHub {
 public:
  using Listener = std::function<void(std::string_view event, const Json& payload)>;
  std::uint64_t add(Listener listener);
  void remove(std::uint64_t id);
  void emit(std::string_view event, const Json& payload);

 private:
  std::mutex mutex_;
  std::uint64_t nextId_ = 1;
  std::map<std::uint64_t, std::shared_ptr<Listener>> listeners_;
};

}  // namespace lumbara::host
