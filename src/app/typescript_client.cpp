#include "app/typescript_client.hpp"

#include <fmt/format.h>

#include "base/records.hpp"
#include "contract/event_kinds.hpp"
#include "contract/policies.hpp"

namespace lumbara {

std::string typescriptClient(const CommandTable& table) {
  auto commands = table.commands();
  std::string out =
      "// Generated from the core's command table by core_client_gen; do not edit by hand.\n"
      "// Regenerate with: build/bin/core_client_gen > ui/src/lib/core.gen.ts\n\n";
  for (const auto& [name, text] : TsDeclarations::instance().all()) {
    if (text.empty()) continue;
    out += text + "\n\n";
  }
  // The names both sides agree on, so that the page writes none of them by hand.
  auto constants = [&](std::string_view name, const auto& all) {
    out += fmt::format("export const {} = {{\n", name);
    for (const auto& [key, value] : all) out += fmt::format("  {}: \"{}\",\n", key, value);
    out += "} as const;\n\n";
  };
  constants("POLICY", policy::ALL);
  constants("EVENT_KIND", event_kinds::ALL);
  // The categories a refused call carries beside its message.
  out += "export type ErrorCategory =";
  for (int c = 0; c <= static_cast<int>(ErrorCategory::Internal); ++c)
    out += fmt::format("{} \"{}\"", c ? " |" : "", categoryName(static_cast<ErrorCategory>(c)));
  out += ";\n\n";
  out += "export interface CoreCommands {\n";
  for (const auto& command : commands) {
    std::string params;
    for (std::size_t i = 0; i < command.params.size(); ++i) {
      if (i) params += ", ";
      std::string type = command.tsParams[i];
      if (command.optional[i] && type.find("null") == std::string::npos) type += " | null";
      params += fmt::format("{}{}: {}", command.params[i], command.optional[i] ? "?" : "", type);
    }
    if (command.caller == Caller::ProgramOnly) out += "  /** The program's own: a call from the page is refused. */\n";
    out += fmt::format("  {}({}): Promise<{}>;\n", command.name, params, command.tsResult);
  }
  out += "}\n\nexport const CORE_COMMAND_NAMES = [\n";
  for (const auto& command : commands) out += fmt::format("  \"{}\",\n", command.name);
  out += "] as const;\n\nexport interface CoreEvents {\n";
  for (const auto& event : table.events()) out += fmt::format("  \"{}\": {};\n", event.name, event.tsPayload);
  out += "}\n";
  return out;
}

}  // namespace lumbara
