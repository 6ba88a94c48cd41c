#pragma once
// A customer created on a device, pushed.

namespace lumbara::service {

void registerCustomerPushHandler();

}  // namespace lumbara::service
