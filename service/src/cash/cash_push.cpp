/*
 * Takes a cash entry pushed from a device, refuses an amount that is not a whole number above 0,
 * and stores the rest under the pushing store, once registerCashPushHandler has tied
 * applyCashEntry to its event kind.
 */
#include "cash/cash_push.hpp"

#include "base/clock.hpp"
#include "contract/event_kinds.hpp"
#include "contract/policies.hpp"
#include "selling/sale_records.hpp"
#include "sync/push_handlers.hpp"

namespace lumbara::service {

namespace {

// A cash entry recorded on a device.
Result<PushOutcome> applyCashEntry(PushContext& push, const std::string& id, const Json& event) {
  const Json& payload = event["entry"];
  pg::Connection& db = push.db;
  const PushScope& scope = push.scope;
  if (!payload.value("amount", Json()).is_number_integer() || payload["amount"].get<std::int64_t>() <= 0)
    return rejected("invalid_event", "Jumlah kas harus lebih dari 0");
  // The device's other fields are kept, while id, deletedAt and updatedAt are set here.
  Json row = payload;
  row["id"] = id;
  // An entry without a user is put down to the account pushing it.
  if (!isText(row.value("userId", Json()))) row["userId"] = scope.accountId;
  row["deletedAt"] = nullptr;
  row["updatedAt"] = nowIso();
  RETURN_IF_ERROR(storeCashEntry(db, scope.tenantId, row));
  return accepted();
}

}  // namespace

void registerCashPushHandler() {
  registerPushHandler(PushHandler{std::string(event_kinds::CASH_ENTRY_CREATE), "entry",
                                  std::string(policy::KAS_LIST_CREATE), nullptr, applyCashEntry, nullptr});
}

}  // namespace lumbara::service
