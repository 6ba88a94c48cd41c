/*
 * Builds the full record of a customer created on the device and puts it in the replica together
 * with its outbox event. Both happen in the caller's transaction, so the customer and the order to
 * send it are meant to stand or fall together.
 */
#include "customers/customer_writes.hpp"

#include "customers/customer_outbox_kind.hpp"

#include "contract/event_kinds.hpp"

#include "base/clock.hpp"
#include "base/id.hpp"
#include "base/text.hpp"
#include "contract/tables.hpp"
#include "sync/outbox.hpp"

namespace lumbara {

namespace {

// Blank text is stored as null, so "  " and an absent field look the same to readers.
Json textOrNull(const std::optional<std::string>& text) {
  if (!text) return Json();
  std::string trimmed = trimmedText(*text);
  return trimmed.empty() ? Json() : Json(trimmed);
}

}  // namespace

Result<Json> enqueueCustomer(ReplicaTx& tx, const CustomerInput& input) {
  std::string name = trimmedText(input.name);
  // Checked before anything is written, so a refused name leaves the transaction untouched.
  if (name.empty()) return fail(ErrorCategory::Invalid, "Nama tidak boleh kosong");
  std::string at = input.createdAt.value_or(nowIso());
  Json customer = {{"id", input.id && !input.id->empty() ? *input.id : newId()},
                   {"name", name},
                   {"phone", textOrNull(input.phone)},
                   {"email", textOrNull(input.email)},
                   {"identityNumber", textOrNull(input.identityNumber)},
                   {"gender", textOrNull(input.gender)},
                   {"birthday", textOrNull(input.birthday)},
                   {"address", textOrNull(input.address)},
                   {"memo", textOrNull(input.memo)},
                   {"active", true},
                   {"agentTierId", nullptr},
                   {"categoryId", nullptr},
                   {"deletedAt", nullptr},
                   {"createdAt", at},
                   {"updatedAt", at}};
  tx.put(tables::CUSTOMERS, customer);
  registerCustomerOutboxKind();
  // The event reuses the customer's id. A failure here returns after the record was put, so the
  // caller must not commit the transaction on an error.
  ASSIGN_OR_RETURN(
      OutboxRecord queued,
      enqueueEvent(tx, Json{{"id", customer["id"]}, {"kind", event_kinds::CUSTOMER_CREATE}, {"customer", customer}}));
  (void)queued;
  return customer;
}

}  // namespace lumbara
