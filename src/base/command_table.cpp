/*
 * Registers functions under unique names and carries a call from its JSON inputs to exactly one
 * outcome: a value, an Error or a task. The dispatch methods look the name up, and the page's one
 * also checks who may call; both then hand the entry to `run`, which picks the thread. The
 * command_detail helpers check the inputs on behalf of the decoding template and word its errors.
 * Exceptions thrown by a command become Internal errors, so a caller still gets a reply.
 */
#include "base/command_table.hpp"

#include "base/diagnostics.hpp"

namespace lumbara {

namespace command_detail {

namespace {

std::unexpected<Error> internalFailure(std::string_view command, const std::exception& e) {
  diag::error("[core]", "command {} threw: {}", command, e.what());
  return fail(ErrorCategory::Internal, fmt::format("Terjadi kesalahan di aplikasi ({})", e.what()));
}

// Parameters are taken by value because the coroutine frame outlives the call that spawned it.
Task<void> answerWhenDone(Task<Result<Json>> task, CommandReply reply, std::string command) {
  std::optional<Result<Json>> answer;
  try {
    answer = co_await std::move(task);
  } catch (const std::exception& e) {
    answer = internalFailure(command, e);
  }
  // Outside the try, so a reply that throws is not mistaken for a failed command and answered
  // again.
  reply(std::move(*answer));
}

}  // namespace

Result<void> checkInputCount(const CommandInfo& info, const Json& args, std::size_t arity) {
  if (!args.is_array())
    return fail(ErrorCategory::Invalid,
                fmt::format("invalid args for command `{}`: expected a sequence of inputs, found {}", info.name,
                            describeJson(args)));
  // Only the upper bound is checked here; too few inputs are left to `inputAt`, which knows which
  // ones are optional.
  if (args.size() > arity)
    return fail(ErrorCategory::Invalid,
                fmt::format("invalid args for command `{}`: {} inputs given, expected at most {}", info.name,
                            args.size(), arity));
  return {};
}

Result<const Json*> inputAt(const CommandInfo& info, const Json& args, std::size_t index) {
  // Static, so the pointer returned for a left-out input stays valid; the other pointers point
  // into `args` and live only as long as it does.
  static const Json absent;
  if (index < args.size()) return &args[index];
  if (!info.optional[index])
    return fail(ErrorCategory::Invalid,
                fmt::format("invalid args for command `{}`: missing input `{}`", info.name, info.params[index]));
  return &absent;
}

Error invalidInput(const CommandInfo& info, Error decoded) {
  return Error(ErrorCategory::Invalid, fmt::format("invalid args for command `{}`: {}", info.name, decoded.message));
}

}  // namespace command_detail

void CommandTable::addEntry(std::string name, std::vector<std::string> params,
                            const std::vector<std::string (*)()>& tsParams, std::string (*tsResult)(), bool pure,
                            Caller caller, Invoker invoke) {
  // Both checks throw rather than return an Error, as a bad registration is a programmer's
  // mistake.
  if (params.size() != tsParams.size())
    throw std::logic_error(fmt::format("command {}: {} names for {} inputs", name, params.size(), tsParams.size()));
  if (entries_.contains(name)) throw std::logic_error(fmt::format("command {} registered twice", name));
  CommandInfo info;
  info.name = name;
  info.pure = pure;
  info.caller = caller;
  for (auto describe : tsParams) info.tsParams.push_back(describe());
  info.tsResult = tsResult();
  for (auto& param : params) {
    bool optional = param.ends_with("?");
    // "namespace?" is stored as "namespace" with its optional flag set, so error messages show the
    // bare name.
    if (optional) param.pop_back();
    info.params.push_back(param);
    info.optional.push_back(optional);
  }
  entries_.emplace(std::move(name), Entry{std::move(info), std::move(invoke)});
}

void CommandTable::dispatch(std::string_view name, const Json& args, CommandReply reply) const {
  auto it = entries_.find(name);
  if (it == entries_.end())
    return reply(
        fail(ErrorCategory::NotFound, fmt::format("Perintah plugin:core|{} belum tersedia di versi ini", name)));
  if (it->second.info.caller != Caller::Page)
    return reply(fail(ErrorCategory::Forbidden,
                      fmt::format("Perintah plugin:core|{} hanya untuk program, tidak dari halaman", name)));
  run(it->second, args, std::move(reply));
}

void CommandTable::dispatchFromProgram(std::string_view name, const Json& args, CommandReply reply) const {
  auto it = entries_.find(name);
  if (it == entries_.end())
    return reply(
        fail(ErrorCategory::NotFound, fmt::format("Perintah plugin:core|{} belum tersedia di versi ini", name)));
  run(it->second, args, std::move(reply));
}

void CommandTable::run(const Entry& found, const Json& args, CommandReply reply) const {
  // A map node keeps its address when others are added, so the pointer stays good for a posted
  // call as long as the table lives.
  const Entry* entry = &found;
  // `args` is copied because the call may run on the loop after the caller's JSON is gone.
  auto call = [this, entry, args, reply = std::move(reply)]() mutable {
    try {
      command_detail::Outcome outcome = entry->invoke(entry->info, args);
      if (auto* now = std::get_if<Result<Json>>(&outcome))
        reply(std::move(*now));
      else
        loop_.spawn(command_detail::answerWhenDone(std::get<Task<Result<Json>>>(std::move(outcome)), std::move(reply),
                                                   entry->info.name));
    } catch (const std::exception& e) {
      reply(command_detail::internalFailure(entry->info.name, e));
    }
  };
  // A pure command runs before dispatch returns, and so does its reply unless it gave a task.
  if (entry->info.pure)
    call();
  else
    loop_.post(std::move(call));
}

std::vector<CommandInfo> CommandTable::commands() const {
  std::vector<CommandInfo> list;
  // Map order, so the list is sorted by name, not by registration.
  for (const auto& [name, entry] : entries_) list.push_back(entry.info);
  return list;
}

}  // namespace lumbara
