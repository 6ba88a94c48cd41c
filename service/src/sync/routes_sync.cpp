/*
 * Turns the two sync requests into scopes and calls, and wraps their answers as replies. A pull
 * parses the query, reads the changed rows of the caller's store and adds the server time and app
 * gate. A push checks the outer shape of the body, applies the events and then notes the sync on
 * the device's row. Store, account and device come from the caller, not from the request.
 */
#include <map>

#include <fmt/format.h>

#include "base/clock.hpp"
#include "contract/policies.hpp"
#include "contract/service_contract.hpp"
#include "platform/app_gate.hpp"
#include "platform/routes.hpp"
#include "sync/sync_pull.hpp"
#include "sync/sync_push.hpp"

namespace lumbara::service {

namespace {

Reply pull(Context& c) {
  std::map<std::string, std::string> query;
  for (const auto& [name, value] : c.http.params) query.emplace(name, value);  // the first of a repeated name
  ASSIGN_OR_RETURN(PullRequest request, readPullRequest(query));
  PullScope scope{c.caller->tenantId, c.caller->can(policy::ITEM_COST_READ), todayISO()};
  ASSIGN_OR_RETURN(Json answer, pullAnswer(c.db, scope, request));
  answer["serverTime"] = nowIso();
  answer["appGate"] = appConfigFor(c.config, c.http.get_header_value(std::string(contract::HEADER_APP_PLATFORM)),
                                   c.http.get_header_value(std::string(contract::HEADER_APP_VERSION)));
  return Reply{200, std::move(answer)};
}

Reply push(Context& c) {
  // An absent events field becomes null and is refused as not being a list; an empty list passes.
  const Json& events = c.body.value("events", Json());
  if (!events.is_array()) return invalid("Kolom events harus berupa daftar");
  if (events.size() > PUSH_MAX_EVENTS)
    return invalid(fmt::format("Paling banyak {} catatan sekali kirim", PUSH_MAX_EVENTS));
  const Json& pending = c.body.value("pending", Json());
  if (!pending.is_null() && (!pending.is_number_integer() || pending.get<std::int64_t>() < 0))
    return invalid("Kolom pending harus bilangan bulat tidak negatif");
  // The device is the caller's own: a body naming another one is ignored.
  PushScope scope{c.caller->tenantId, c.caller->accountId, c.caller->deviceId,
                  c.caller->can(policy::SALE_LIST_CREATE_DISCOUNT)};
  // The braces fill only the first four fields. Owner and policies must be set before the events
  // are applied, since may() reads them for handlers that name a policy.
  scope.owner = c.caller->owner();
  scope.policies.insert(c.caller->policies.begin(), c.caller->policies.end());
  ASSIGN_OR_RETURN(Json results, applyPushedEvents(c.db, scope, events));
  // Reached only when applyPushedEvents returned without an error, but also when single events
  // were refused. A push without a pending count stores 0.
  if (scope.deviceId)
    RETURN_IF_ERROR(
        c.db.exec("UPDATE devices SET pending_count = $3, last_synced_at = now() "
                  "WHERE tenant_id = $1 AND id = $2",
                  {scope.tenantId, *scope.deviceId,
                   std::to_string(pending.is_number_integer() ? pending.get<std::int64_t>() : 0)}));
  return Reply{200, Json{{"results", std::move(results)}}};
}

}  // namespace

void addSyncRoutes(Router& router) {
  router.add("GET", std::string(contract::SYNC_PULL), MEMBER, pull);
  router.add("POST", std::string(contract::SYNC_PUSH), MEMBER, push);
}

}  // namespace lumbara::service
