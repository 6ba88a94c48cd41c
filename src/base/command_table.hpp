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
#include <variant>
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

// Who may call a function: the page, or only the program itself (its own parts, tests and tools).
// Functions that change stored data without the checks of a user action are the program's.
enum class Caller { Page, ProgramOnly };

struct CommandInfo {
  std::string name;
  bool pure = false;
  Caller caller = Caller::Page;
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

// What one call gives: its answer now, or a task that answers on the loop.
using Outcome = std::variant<Result<Json>, Task<Result<Json>>>;

template <class T>
Task<Result<Json>> encodeWhenDone(Task<T> task) {
  if constexpr (std::is_void_v<T>) {
    co_await std::move(task);
    co_return Json();
  } else {
    co_return encodeResult(co_await std::move(task));
  }
}

// The input at `index` of a call, or null when it was left out; an error when a required one is missing.
Result<const Json*> inputAt(const CommandInfo& info, const Json& args, std::size_t index);
Error invalidInput(const CommandInfo& info, Error decoded);
Result<void> checkInputCount(const CommandInfo& info, const Json& args, std::size_t arity);

// Kept small on purpose: every registered command instantiates it once per distinct input list.
template <class Tuple, std::size_t... I>
Result<Tuple> decodeArgs(const CommandInfo& info, const Json& args, std::index_sequence<I...>) {
  RETURN_IF_ERROR(checkInputCount(info, args, sizeof...(I)));
  Tuple values;
  std::optional<Error> failure;
  auto decodeOne = [&]<std::size_t N>(std::integral_constant<std::size_t, N>) {
    if (failure) return;
    auto given = inputAt(info, args, N);
    if (!given) {
      failure = std::move(given).error();
      return;
    }
    auto decoded = fromJson<std::tuple_element_t<N, Tuple>>(**given, info.params[N]);
    if (!decoded)
      failure = invalidInput(info, std::move(decoded).error());
    else
      std::get<N>(values) = std::move(*decoded);
  };
  (decodeOne(std::integral_constant<std::size_t, I>{}), ...);
  (void)decodeOne;  // commands without inputs
  if (failure) return std::unexpected(std::move(*failure));
  return values;
}

}  // namespace command_detail

class CommandTable {
 public:
  explicit CommandTable(EventLoop& loop) : loop_(loop) {}

  // A function that needs no core state: it answers on the caller's thread.
  template <class F>
  void pure(std::string name, std::vector<std::string> params, F fn, Caller caller = Caller::Page) {
    add(std::move(name), std::move(params), std::move(fn), true, caller);
  }

  // A function of core state: it runs on the loop. It may answer a value, a Result or a Task.
  template <class F>
  void onLoop(std::string name, std::vector<std::string> params, F fn, Caller caller = Caller::Page) {
    add(std::move(name), std::move(params), std::move(fn), false, caller);
  }

  // An event the core sends to the page, with its payload's type.
  template <class Payload>
  void event(std::string name) {
    events_.push_back(EventInfo{std::move(name), tsTypeOf<Payload>()});
  }

  bool has(std::string_view name) const { return entries_.find(name) != entries_.end(); }

  // A call from the page: decodes `args`, runs the function and replies once. Unknown names answer
  // NotFound, the program's own functions Forbidden.
  void dispatch(std::string_view name, const Json& args, CommandReply reply) const;
  // A call from the program itself (tests, tools): every function.
  void dispatchFromProgram(std::string_view name, const Json& args, CommandReply reply) const;

  std::vector<CommandInfo> commands() const;
  const std::vector<EventInfo>& events() const { return events_; }

 private:
  using Invoker = std::function<command_detail::Outcome(const CommandInfo& info, const Json& args)>;
  struct Entry {
    CommandInfo info;
    Invoker invoke;
  };

  template <class F>
  void add(std::string name, std::vector<std::string> params, F fn, bool pure, Caller caller);
  void addEntry(std::string name, std::vector<std::string> params, const std::vector<std::string (*)()>& tsParams,
                std::string (*tsResult)(), bool pure, Caller caller, Invoker invoke);
  void run(const Entry& entry, const Json& args, CommandReply reply) const;

  EventLoop& loop_;
  std::map<std::string, Entry, std::less<>> entries_;
  std::vector<EventInfo> events_;
};

template <class F>
void CommandTable::add(std::string name, std::vector<std::string> params, F fn, bool pure, Caller caller) {
  using Traits = command_detail::FunctionTraits<F>;
  using Args = typename Traits::Args;
  using Return = typename Traits::Return;
  using Unwrapped = command_detail::Unwrap<Return>;
  constexpr std::size_t arity = std::tuple_size_v<Args>;

  // Named through function pointers so that the descriptions are not expanded inline per command.
  std::vector<std::string (*)()> tsParams;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((tsParams.push_back(&tsTypeOf<std::tuple_element_t<I, Args>>)), ...);
  }
  (std::make_index_sequence<arity>{});
  Invoker invoke = [fn = std::move(fn)](const CommandInfo& info, const Json& args) mutable -> command_detail::Outcome {
    auto decoded = command_detail::decodeArgs<Args>(info, args, std::make_index_sequence<arity>{});
    if (!decoded) return Result<Json>(std::unexpected(std::move(decoded).error()));
    if constexpr (Unwrapped::isTask) {
      if constexpr (std::is_same_v<Return, Task<Result<Json>>>)
        return std::apply(fn, std::move(*decoded));
      else
        return command_detail::encodeWhenDone(std::apply(fn, std::move(*decoded)));
    } else if constexpr (std::is_void_v<Return>) {
      std::apply(fn, std::move(*decoded));
      return Result<Json>(Json());
    } else {
      return command_detail::encodeResult(std::apply(fn, std::move(*decoded)));
    }
  };
  addEntry(std::move(name), std::move(params), tsParams, &command_detail::tsResultType<typename Unwrapped::type>, pure,
           caller, std::move(invoke));
}

}  // namespace lumbara
