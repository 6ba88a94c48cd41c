#pragma once
#include "base/command_table.hpp"

namespace lumbara {

// Money, quantity, id and time helpers.
void registerBaseCommands(CommandTable& table);

}  // namespace lumbara
