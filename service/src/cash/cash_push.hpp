#pragma once
// A cash entry recorded on a device, pushed.

namespace lumbara::service {

void registerCashPushHandler();

}  // namespace lumbara::service
