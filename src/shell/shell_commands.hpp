#pragma once
#include "base/command_table.hpp"
#include "device/device_storage.hpp"
#include "session/session.hpp"
#include "shell/app_gates.hpp"

namespace lumbara {

// The frame around the pages: the shell's view and its notices, the update gate (its state, the sheet
// or card it shows, the updater run and "Nanti") and the product tour.
void registerShellCommands(CommandTable& table, AppGates& gates, SessionManager& session, KeyValueStorage& local);

}  // namespace lumbara
