#pragma once
// The app configuration a client checks its version against: GET /app/config answers it, and
// every pull answer carries it as `appGate`.
#include <string>

#include "base/json.hpp"

namespace lumbara::service {

struct ServiceConfig;

// For a platform ("desktop-linux" …; unknown ones count as "web") and the client's version.
Json appConfigFor(const ServiceConfig& config, std::string platform, const std::string& version);

}  // namespace lumbara::service
