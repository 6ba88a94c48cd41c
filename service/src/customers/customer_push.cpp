/*
 * Lets a customer made on a device be pushed and stored in the tenant's customers table. The
 * registration ties the event kind to its policy and to the function that checks the payload,
 * looks for the id and saves the row.
 */
#include "customers/customer_push.hpp"

#include "base/clock.hpp"
#include "contract/event_kinds.hpp"
#include "contract/policies.hpp"
#include "contract/tables.hpp"
#include "sync/push_handlers.hpp"
#include "sync/replicated_rows.hpp"

namespace lumbara::service {

namespace {

// A customer made at a counter without a connection; a second push of it changes nothing.
Result<PushOutcome> applyCustomer(PushContext& push, const std::string& id, const Json& event) {
  const Json& payload = event["customer"];
  pg::Connection& db = push.db;
  const PushScope& scope = push.scope;
  if (!isText(payload.value("name", Json()))) return rejected("invalid_event", "Pelanggan tanpa nama");
  ASSIGN_OR_RETURN(auto existing, rowOf(db, scope.tenantId, tables::CUSTOMERS, id));
  if (existing) return accepted();
  // The payload is copied first and the fields set here are written over it, so the device's own
  // id, flags and times never stick.
  Json row = payload;
  row["id"] = id;
  row["active"] = true;
  row["deletedAt"] = nullptr;
  row["createdAt"] = row["updatedAt"] = nowIso();
  RETURN_IF_ERROR(saveRow(db, scope.tenantId, tables::CUSTOMERS, row));
  return accepted();
}

}  // namespace

void registerCustomerPushHandler() {
  registerPushHandler(PushHandler{std::string(event_kinds::CUSTOMER_CREATE), "customer",
                                  std::string(policy::MEMBER_LIST_CREATE), nullptr, applyCustomer, nullptr});
}

}  // namespace lumbara::service
