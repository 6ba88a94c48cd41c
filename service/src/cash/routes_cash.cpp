/*
 * Adds no HTTP route; it registers the cash push handler.
 */
#include "cash/cash_push.hpp"
#include "platform/routes.hpp"

namespace lumbara::service {

void addCashRoutes(Router&) { registerCashPushHandler(); }

}  // namespace lumbara::service
