/*
 * Builds a full customer record from a name and an optional phone, stores it and queues the
 * matching event in the same transaction.
 */
#include "selling/customer_writes.hpp"

#include "base/clock.hpp"
#include "base/id.hpp"
#include "contract/tables.hpp"
#include "sync/outbox.hpp"

namespace lumbara {

Result<Json> enqueueCustomer(ReplicaTx& tx, const std::string& name, const std::optional<std::string>& phone,
                             const std::optional<std::string>& id) {
  // Read once, so createdAt and updatedAt are equal on a new record.
  std::string now = nowIso();
  // An empty id counts as none given.
  Json customer = {{"id", id && !id->empty() ? *id : newId()},
                   {"name", name},
                   {"phone", phone ? Json(*phone) : Json()},
                   {"email", nullptr},
                   {"identityNumber", nullptr},
                   {"gender", nullptr},
                   {"birthday", nullptr},
                   {"address", nullptr},
                   {"memo", nullptr},
                   {"active", true},
                   {"agentTierId", nullptr},
                   {"categoryId", nullptr},
                   {"deletedAt", nullptr},
                   {"createdAt", now},
                   {"updatedAt", now}};
  tx.put(tables::CUSTOMERS, customer);
  // An error here is returned after the put, so the caller's transaction has to fail with it.
  ASSIGN_OR_RETURN(OutboxRecord queued,
                   enqueueEvent(tx, Json{{"id", customer["id"]}, {"kind", "customer.create"}, {"customer", customer}}));
  (void)queued;
  return customer;
}

}  // namespace lumbara
