#pragma once
// The core's functions by name, for the bridge ("plugin:core|{name}") and the generated TypeScript
// client. Each area registers its own functions in its registerCommands:
//
//   table.pure("qtyTimesIDR", {"q", "price"}, &qtyTimesIDR);
//   table.onLoop("openReplica", {"tenantId", "namespace?"}, [&](std::string tenant,
//                std::optional<std::string> ns) -> Task<Result<ReplicaInfo>> { … });
//
// A call's `args` is a JSON array of the function's inputs in the listed order; trailing optional
// inputs (std::optional, named with a trailing "?") may be left out, and null means absent. Inputs
// are decoded strictly: a wrong type answers an Invalid error naming the input, never a crash.
// Pure functions answer on the calling thread; the rest run on the core loop.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/error.hpp"
#include "base/event_loop.hpp"
#include "base/json.hpp"
#include "base/records.hpp"
#include "base/task.hpp"

namespace lumbara {

// Called exactly once with the answer.
using CommandReply = std::function<void(Result<Json>)>;

struct CommandInfo {
  std::string name;
  bool pure = false;
  std::vector<std::string> params;    // input names, "?" dropped
  std::vector<std::string> tsParams;  // TypeScript types of the inputs
  std::vector<bool> optional;
  std::string tsResult;
};

struct EventInfo {
  std::string name;
  std::string tsPayload;
};

namespace command_detail {

template <class T>
struct Unwrap {
  using type = T;
  static constexpr bool isTask = false;
  static constexpr bool isResult = false;
};
template <class T>
struct Unwrap<Result<T>> {
  using type = T;
  static constexpr bool isTask = false;
  static constexpr bool isResult = true;
};
template <class T>
struct Unwrap<Task<T>> {
  using inner = Unwrap<T>;
  using type = typename inner::type;
  static constexpr bool isTask = true;
  static constexpr bool isResult = inner::isResult;
};

template <class T>
struct FunctionTraits : FunctionTraits<decltype(&T::operator())> {};
template <class R, class... A>
struct FunctionTraits<R (*)(A...)> {
  using Return = R;
  using Args = std::tuple<std::decay_t<A>...>;
};
template <class R, class C, class... A>
struct FunctionTraits<R (C::*)(A...) const> {
  using Return = R;
  using Args = std::tuple<std::decay_t<A>...>;
};
template <class R, class C, class... A>
struct FunctionTraits<R (C::*)(A...)> {
  using Return = R;
  using Args = std::tuple<std::decay_t<A>...>;
};

template <class T>
std::string tsResultType() {
  if constexpr (std::is_void_v<T>)
    return "null";
  else
    return tsTypeOf<T>();
}

template <class T>
Result<Json> encodeResult(T&& value) {
  using V = std::remove_cvref_t<T>;
  if constexpr (Unwrap<V>::isResult) {
    if (!value) return std::unexpected(std::move(value).error());
    if constexpr (std::is_void_v<typename Unwrap<V>::type>)
      return Json();
    else
      return toJson(*value);
  } else {
    return toJson(value);
  }
}

std::unexpected<Error> internalFailure(std::string_view command, const std::exception& e);

template <class T>
Task<void> answerWhenDone(Task<T> task, CommandReply reply) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      reply(Json());
    } else {
      reply(encodeResult(co_await std::move(task)));
    }
  } catch (const std::exception& e) {
    reply(internalFailure("task", e));
  }
}

}  // namespace command_detail

class CommandTable {
 public:
  explicit CommandTable(EventLoop& loop) : loop_(loop) {}

  // A function that needs no core state: it answers on the caller's thread.
  template <class F>
  void pure(std::string name, std::vector<std::string> params, F fn) {
    add(std::move(name), std::move(params), std::move(fn), true);
  }

  // A function of core state: it runs on the loop. It may answer a value, a Result or a Task.
  template <class F>
  void onLoop(std::string name, std::vector<std::string> params, F fn) {
    add(std::move(name), std::move(params), std::move(fn), false);
  }

  // An event the core sends to the page, with its payload's type.
  template <class Payload>
  void event(std::string name) {
    events_.push_back(EventInfo{std::move(name), tsTypeOf<Payload>()});
  }

  bool has(std::string_view name) const { return entries_.find(name) != entries_.end(); }

  // Decodes `args`, runs the function and replies once. Unknown names answer NotFound.
  void dispatch(std::string_view name, const Json& args, CommandReply reply) const;

  std::vector<CommandInfo> commands() const;
  const std::vector<EventInfo>& events() const { return events_; }

 private:
  using Invoker = std::function<void(const Json& args, CommandReply reply)>;
  struct Entry {
    CommandInfo info;
    Invoker invoke;
  };

  template <class F>
  void add(std::string name, std::vector<std::string> params, F fn, bool pure);

  template <class Tuple, std::size_t... I>
  static Result<Tuple> decodeArgs(const CommandInfo& info, const Json& args, std::index_sequence<I...>);

  EventLoop& loop_;
  std::map<std::string, Entry, std::less<>> entries_;
  std::vector<EventInfo> events_;
};

template <class Tuple, std::size_t... I>
Result<Tuple> CommandTable::decodeArgs(const CommandInfo& info, const Json& args, std::index_sequence<I...>) {
  if (!args.is_array())
    return fail(ErrorCategory::Invalid,
                fmt::format("invalid args for command `{}`: expected a sequence of inputs, found {}", info.name,
                            describeJson(args)));
  if (args.size() > sizeof...(I))
    return fail(ErrorCategory::Invalid,
                fmt::format("invalid args for command `{}`: {} inputs given, expected at most {}", info.name,
                            args.size(), sizeof...(I)));
  Tuple values;
  std::optional<Error> failure;
  auto decodeOne = [&]<std::size_t N>(std::integral_constant<std::size_t, N>) {
    if (failure) return;
    using T = std::tuple_element_t<N, Tuple>;
    static const Json absent;
    const Json& given = N < args.size() ? args[N] : absent;
    if (N >= args.size() && !info.optional[N]) {
      failure = Error(ErrorCategory::Invalid,
                      fmt::format("invalid args for command `{}`: missing input `{}`", info.name, info.params[N]));
      return;
    }
    auto decoded = fromJson<T>(given, info.params[N]);
    if (!decoded) {
      failure = Error(ErrorCategory::Invalid,
                      fmt::format("invalid args for command `{}`: {}", info.name, decoded.error().message));
      return;
    }
    std::get<N>(values) = std::move(*decoded);
  };
  (decodeOne(std::integral_constant<std::size_t, I>{}), ...);
  (void)decodeOne;  // commands without inputs
  if (failure) return std::unexpected(std::move(*failure));
  return values;
}

template <class F>
void CommandTable::add(std::string name, std::vector<std::string> params, F fn, bool pure) {
  using Traits = command_detail::FunctionTraits<F>;
  using Args = typename Traits::Args;
  using Return = typename Traits::Return;
  using Unwrapped = command_detail::Unwrap<Return>;
  constexpr std::size_t arity = std::tuple_size_v<Args>;
  if (params.size() != arity)
    throw std::logic_error(fmt::format("command {}: {} names for {} inputs", name, params.size(), arity));
  if (entries_.contains(name)) throw std::logic_error(fmt::format("command {} registered twice", name));

  CommandInfo info;
  info.name = name;
  info.pure = pure;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((info.tsParams.push_back(tsTypeOf<std::tuple_element_t<I, Args>>())), ...);
  }
  (std::make_index_sequence<arity>{});
  for (auto& param : params) {
    bool optional = param.ends_with("?");
    if (optional) param.pop_back();
    info.params.push_back(param);
    info.optional.push_back(optional);
  }
  info.tsResult = command_detail::tsResultType<typename Unwrapped::type>();

  auto shared = std::make_shared<F>(std::move(fn));
  Invoker invoke = [this, shared, info, pure](const Json& args, CommandReply reply) {
    auto decoded = decodeArgs<Args>(info, args, std::make_index_sequence<arity>{});
    if (!decoded) return reply(std::unexpected(std::move(decoded).error()));
    auto run = [shared, values = std::move(*decoded), reply, info, this]() mutable {
      try {
        if constexpr (Unwrapped::isTask) {
          loop_.spawn(command_detail::answerWhenDone(std::apply(*shared, std::move(values)), reply));
        } else if constexpr (std::is_void_v<Return>) {
          std::apply(*shared, std::move(values));
          reply(Json());
        } else {
          reply(command_detail::encodeResult(std::apply(*shared, std::move(values))));
        }
      } catch (const std::exception& e) {
        reply(command_detail::internalFailure(info.name, e));
      }
    };
    if (pure)
      run();
    else
      loop_.post(std::move(run));
  };
  entries_.emplace(name, Entry{std::move(info), std::move(invoke)});
}

}  // namespace lumbara
