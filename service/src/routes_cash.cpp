/*
 * Registers the cash push handler; the router passed in gets no route here.
 */
#include "cash_push.hpp"
#include "routes.hpp"

namespace lumbara::service {

void addCashRoutes(Router&) { registerCashPushHandler(); }

}  // namespace lumbara::service
