/*
 * Answers a sync pull: the query is parsed, the caller's scope fixed, the changes fetched, then
 * the server time and app gate added. A failure in parsing or fetching returns early.
 */
#include <map>

#include "app_gate.hpp"
#include "base/clock.hpp"
#include "contract/service_contract.hpp"
#include "routes.hpp"
#include "sync_pull.hpp"

namespace lumbara::service {

namespace {

Reply pull(Context& c) {
  std::map<std::string, std::string> query;
  for (const auto& [name, value] : c.http.params) query.emplace(name, value);  // the first of a repeated name
  ASSIGN_OR_RETURN(PullRequest request, readPullRequest(query));
  // Tenant and cost permission come from the caller, not the query, so a client cannot widen its
  // own scope.
  PullScope scope{c.caller->tenantId, c.caller->can("item:cost:read"), todayISO()};
  ASSIGN_OR_RETURN(Json answer, pullAnswer(c.db, scope, request));
  answer["serverTime"] = nowIso();
  answer["appGate"] = appConfigFor(c.config, c.http.get_header_value(std::string(contract::HEADER_APP_PLATFORM)),
                                   c.http.get_header_value(std::string(contract::HEADER_APP_VERSION)));
  return Reply{200, std::move(answer)};
}

}  // namespace

void addSyncRoutes(Router& router) { router.add("GET", std::string(contract::SYNC_PULL), MEMBER, pull); }

}  // namespace lumbara::service
