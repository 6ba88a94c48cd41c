#pragma once
#include "app/core.hpp"
#include "base/command_table.hpp"

namespace lumbara {

// What the page asks of the program itself.
void registerAppCommands(CommandTable& table, Core& core);

}  // namespace lumbara
