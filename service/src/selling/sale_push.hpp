#pragma once
// The events of a sale pushed by devices: the sale itself (written set by set with the other sales of
// the push), a later payment, a hand-over and a return.

namespace lumbara::service {

void registerSalePushHandlers();

}  // namespace lumbara::service
