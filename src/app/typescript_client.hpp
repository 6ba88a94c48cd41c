#pragma once
// The typed TypeScript client of the core's command table: the records the commands take and
// answer, one method per command and the events with their payloads. The UI keeps the generated
// text in ui/src/lib/core.gen.ts; a test fails when the two differ.
#include <string>

#include "base/command_table.hpp"

namespace lumbara {

std::string typescriptClient(const CommandTable& table);

}  // namespace lumbara
