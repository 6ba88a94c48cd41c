#include "base/command_table.hpp"

#include "base/diagnostics.hpp"

namespace lumbara {

namespace command_detail {
std::unexpected<Error> internalFailure(std::string_view command, const std::exception& e) {
  diag::error("[core]", "command {} threw: {}", command, e.what());
  return fail(ErrorCategory::Internal, fmt::format("Terjadi kesalahan di aplikasi ({})", e.what()));
}
}  // namespace command_detail

void CommandTable::dispatch(std::string_view name, const Json& args, CommandReply reply) const {
  auto it = entries_.find(name);
  if (it == entries_.end())
    return reply(
        fail(ErrorCategory::NotFound, fmt::format("Perintah plugin:core|{} belum tersedia di versi ini", name)));
  it->second.invoke(args, std::move(reply));
}

std::vector<CommandInfo> CommandTable::commands() const {
  std::vector<CommandInfo> list;
  for (const auto& [name, entry] : entries_) list.push_back(entry.info);
  return list;
}

}  // namespace lumbara
