#pragma once
#include "base/command_table.hpp"
#include "device/device_status.hpp"
#include "store/replica_store.hpp"

namespace lumbara {

// The device's status, its refresh, and the credential bookkeeping of the open replica. The device
// secret and the session token never reach the page.
void registerDeviceCommands(CommandTable& table, DeviceStatusStore& status, ReplicaStore& store);

}  // namespace lumbara
