#pragma once
// A command of the desktop host's own namespaces (printer, updater), for the core: the host hands
// the core a function that runs one command with its arguments object. `reply` may run on any
// thread. A core without a host (tools, tests) has none.
#include <functional>
#include <string_view>

#include <memory>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "base/event_loop.hpp"
#include "base/json.hpp"

namespace lumbara {

using HostReply = std::function<void(Result<Json>)>;
using HostCall = std::function<void(std::string_view command, const Json& args, HostReply reply)>;

// Awaitable: runs the command and resumes on the loop with the host's answer.
struct HostCallAwaiter {
  EventLoop* loop;
  const HostCall* host;
  std::string command;
  Json args;
  std::shared_ptr<std::optional<Result<Json>>> answer = std::make_shared<std::optional<Result<Json>>>();
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> awaiting) {
    auto slot = answer;
    EventLoop* target = loop;
    (*host)(command, args, [slot, target, awaiting](Result<Json> result) {
      slot->emplace(std::move(result));
      target->post([awaiting] { awaiting.resume(); });
    });
  }
  Result<Json> await_resume() { return std::move(**answer); }
};

}  // namespace lumbara
