#pragma once
// The events a sale writes to the outbox: the sale, a later payment, a hand-over and a return.
#include <string>

#include "base/error.hpp"
#include "base/json.hpp"

namespace lumbara {

// Registers the four kinds with the outbox, once; every writer of these events calls it first.
void registerSaleOutboxKinds();

// The wire payload of each kind, as the service reads it.
Result<Json> saleCreateWire(const Json& event);
Result<Json> salePaymentWire(const Json& event);
Result<Json> salePickupWire(const Json& event);
Result<Json> saleReturnWire(const Json& event);

}  // namespace lumbara
