/*
 * Describes the customer.create event to the outbox: the request body is cut to nine form fields,
 * so the active flag, tier, category and timestamps stay on the device, and the label shown is
 * "Pelanggan" with the name.
 */
#include "customers/customer_outbox_kind.hpp"

#include <mutex>
#include <string>

#include "contract/event_kinds.hpp"
#include "sync/outbox_kinds.hpp"

namespace lumbara {

void registerCustomerOutboxKind() {
  static std::once_flag once;
  // Later calls do nothing, so writers can call this before each event.
  std::call_once(once, [] {
    registerOutboxKind(
        OutboxKind{std::string(event_kinds::CUSTOMER_CREATE), "customer", nullptr,
                   [](const Json& event) -> Result<Json> {
                     return pickFields(event["customer"], {"id", "name", "phone", "email", "identityNumber", "gender",
                                                           "birthday", "address", "memo"});
                   },
                   [](const Json& event) {
                     return "Pelanggan " + textField(event.value("customer", Json()), "name").value_or("");
                   }});
  });
}

}  // namespace lumbara
