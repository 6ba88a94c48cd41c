#pragma once
// The event a customer created on the device writes to the outbox.

namespace lumbara {

// Registers customer.create with the outbox, once; every writer of the event calls it first.
void registerCustomerOutboxKind();

}  // namespace lumbara
