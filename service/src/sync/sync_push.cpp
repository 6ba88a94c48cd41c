/*
 * Takes pushed events in the order given and returns one result for each. The handler of an
 * event's kind decides its path: a handler with a flush has its events written in batches, the
 * others apply one by one under a receipt. Held batches are written before a one-by-one event and
 * once more at the end, so that event finds earlier ones in the database. A refusal only fills
 * that event's result, while a database error ends the whole push.
 */
#include "sync/sync_push.hpp"

#include <fmt/format.h>

#include "access/policy_catalog.hpp"
#include "sync/push_handlers.hpp"

namespace lumbara::service {

namespace {

// Writes every batch held back so far, in the order the handlers were registered.
Result<void> flushHeld(PushContext& push, const std::vector<std::shared_ptr<const PushHandler>>& handlers) {
  // Called before each one-by-one event, so a flush must cope with having nothing held. The first
  // error stops the remaining handlers.
  for (const auto& handler : handlers)
    if (handler->flush) RETURN_IF_ERROR(handler->flush(push));
  return {};
}

// An event of a kind applied one by one: its receipt (sync_events, unique per store) makes a second
// application impossible; a refused event wrote nothing but that receipt, and taking it back lets a
// retry apply the event later.
Result<PushOutcome> applyOnce(PushContext& push, const PushHandler& handler, const std::string& id, const Json& event) {
  const PushScope& scope = push.scope;
  ASSIGN_OR_RETURN(auto held,
                   push.db.exec("INSERT INTO sync_events (tenant_id, event_id, kind, device_id, account_id, body) "
                                "VALUES ($1, $2, $3, $4, $5, $6::jsonb) ON CONFLICT DO NOTHING",
                                {scope.tenantId, id, handler.kind, scope.deviceId, scope.accountId, event.dump()}));
  if (held.affected == 0) return accepted();  // already held: applied once, never again
  ASSIGN_OR_RETURN(PushOutcome outcome, handler.apply(push, id, event));
  // A retry status counts as not accepted too, so its receipt also goes.
  if (outcome.status != accepted().status)
    RETURN_IF_ERROR(
        push.db.exec("DELETE FROM sync_events WHERE tenant_id = $1 AND event_id = $2", {scope.tenantId, id}));
  return outcome;
}

}  // namespace

Result<Json> applyPushedEvents(pg::Connection& db, const PushScope& scope, const Json& events) {
  Json results = Json::array();
  PushContext push{db, scope, CatalogLookup(db, scope.tenantId), {}};
  auto handlers = pushHandlers();
  // prepare gets the list before any event is checked, so it must cope with entries that are not
  // objects or lack an id.
  for (const auto& handler : handlers)
    if (handler->prepare) RETURN_IF_ERROR(handler->prepare(push, events));
  for (const auto& event : events) {
    // Echoes the id as sent, even a bad one: a numeric id 7 comes back as 7 in its rejection.
    Json result = {{"id", event.is_object() && event.contains("id") ? event["id"] : Json()}};
    std::string id = event.is_object() && isText(event.value("id", Json())) ? event["id"].get<std::string>() : "";
    std::string kind =
        event.is_object() && event.value("kind", Json()).is_string() ? event["kind"].get<std::string>() : "";
    auto handler = pushHandler(kind);
    PushOutcome outcome;
    // The order of the checks matters: a non-empty id proves the event is an object, and the
    // handler must be known before its payload and policy are read.
    if (id.empty() || id.size() > 100) {
      outcome = rejected("invalid_event", "Catatan tanpa id yang sah");
    } else if (!handler) {
      outcome = rejected("unknown_kind", fmt::format("Jenis catatan tidak dikenal: {}", kind));
    } else if (!event.contains(handler->payload) || !event[handler->payload].is_object()) {
      outcome = rejected("invalid_event", fmt::format("Catatan {} tanpa isi", kind));
    } else if (!handler->policy.empty() && !scope.may(handler->policy)) {
      outcome = rejected("forbidden", fmt::format("Peran Anda tidak punya izin \"{}\".", policyLabel(handler->policy)));
    } else if (handler->flush) {
      ASSIGN_OR_RETURN(outcome, handler->apply(push, id, event));
    } else {
      RETURN_IF_ERROR(flushHeld(push, handlers));
      ASSIGN_OR_RETURN(outcome, applyOnce(push, *handler, id, event));
    }
    result["status"] = outcome.status;
    if (outcome.status != accepted().status) {
      result["reason"] = outcome.reason;
      result["message"] = outcome.message;
    }
    results.push_back(std::move(result));
  }
  // Writes what was held since the last one-by-one event; without this, those events would be
  // reported accepted but not stored.
  RETURN_IF_ERROR(flushHeld(push, handlers));
  return results;
}

}  // namespace lumbara::service
