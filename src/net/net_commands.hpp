#pragma once
#include "base/command_table.hpp"
#include "net/api_client.hpp"
#include "net/remote_image.hpp"

namespace lumbara {

// Classifying the service's answers, the request URL of the configured service, pictures to show.
void registerNetCommands(CommandTable& table, ApiClient& api, PictureCache& pictures);

}  // namespace lumbara
