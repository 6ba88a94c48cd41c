#pragma once
// Read-only views for support staff: the operator issues a one-time code for a store (valid two
// minutes, used once); exchanging it opens a session that reads and never writes, as the store's
// owner sees the data, until it ends.
#include <string>

#include "base/error.hpp"
#include "db/pg.hpp"
#include "platform/routes.hpp"

namespace lumbara::service {

inline constexpr int VIEW_CODE_MINUTES = 2;
inline constexpr int VIEW_SESSION_MINUTES = 60;

// The code (kept only as a digest), for the link the operator hands over.
Result<std::string> issueViewCode(pg::Connection& db, const std::string& tenantId, const std::string& viewedBy);

void addViewRoutes(Router& router);

}  // namespace lumbara::service
