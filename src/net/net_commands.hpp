#pragma once
#include "base/command_table.hpp"
#include "net/api_client.hpp"

namespace lumbara {

// Classifying the service's answers, and the request URL of the configured service.
void registerNetCommands(CommandTable& table, ApiClient& api);

}  // namespace lumbara
