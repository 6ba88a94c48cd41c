#pragma once
#include "base/command_table.hpp"

namespace lumbara {

// Reading a session token's claims.
void registerContractCommands(CommandTable& table);

}  // namespace lumbara
