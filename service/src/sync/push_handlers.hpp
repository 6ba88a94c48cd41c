#pragma once
// The handlers of pushed events: each area registers the kinds it owns when its routes are added, and
// the push dispatch (sync_push.cpp) names none of them.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"
#include "base/money.hpp"
#include "db/pg.hpp"
#include "stock/stock_ledger.hpp"
#include "sync/sync_push.hpp"

namespace lumbara::service {

struct PushOutcome {
  std::string status;  // accepted, rejected, retry
  std::string reason, message;
};

PushOutcome accepted();
// Accepted without a change: the event was already applied in another form.
PushOutcome unchanged();
PushOutcome rejected(std::string reason, std::string message);
// The sale an event belongs to has not reached the service yet: the device keeps the event and sends
// it again (its sale is ahead of it in the same queue, or on another device).
PushOutcome saleNotYetHere();

// What one push gives its handlers besides the connection: the store, and the catalog read for its events.
struct PushContext {
  pg::Connection& db;
  const PushScope& scope;
  CatalogLookup catalog;
  // Events held back by batched handlers, by kind, until `flush`.
  std::map<std::string, Json, std::less<>> held;
};

struct PushHandler {
  std::string kind;
  std::string payload;  // the field of the event that holds its record
  // The permission of the action the event records, held by the account that pushes it (the user id
  // inside the record is only what the device wrote). Empty: no permission of its own.
  std::string policy;
  // Runs once per push before any event, with every event of it (reads they will all need).
  std::function<Result<void>(PushContext&, const Json& events)> prepare;
  // Checks the event and writes it; every check that can refuse it comes before its first write.
  std::function<Result<PushOutcome>(PushContext&, const std::string& id, const Json& event)> apply;
  // A batched kind keeps the event in `held` from `apply` and writes it, with its receipt, in `flush`:
  // before any event of another kind and at the end of the push.
  std::function<Result<void>(PushContext&)> flush;
};

// Registers `handler`, replacing an earlier one of the same kind.
void registerPushHandler(PushHandler handler);
std::shared_ptr<const PushHandler> pushHandler(std::string_view kind);
// Every registered handler, in the order of registration.
std::vector<std::shared_ptr<const PushHandler>> pushHandlers();

// Payments arriving on a sale that holds `held` rupiah: whole rupiah, a known kind with its sign (a
// refund is below zero), and never refunding more than the sale took in.
std::optional<std::string> paymentsProblem(const Json& payments, Rupiah held);

bool isText(const Json& value);

}  // namespace lumbara::service
