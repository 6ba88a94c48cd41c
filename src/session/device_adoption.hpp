#pragma once
// One device credential per store: presented at sign-in when this device already holds one for the
// account, adopted from the service's answer afterwards. The slot is part of every receipt number,
// so a device keeps its slot (and receipt counter) in each store it has worked in.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "contract/wire.hpp"
#include "device/device_storage.hpp"
#include "store/replica_store.hpp"

namespace lumbara {

// The name this kind of device goes by (cut to 40 characters).
std::string deviceKindName();

// The credential to present for `email`: the store of its tenant hint, then every store whose
// cached session has that address, then the only store on the device; else the name only.
wire::PresentedDevice presentedDeviceFor(ReplicaStore& replicas, KeyValueStorage& local, std::string_view email);

enum class Adoption { Fresh, Reused, Unusable, Absent };

// Takes the sign-in (or switch) answer's device for `replica`, the store just resolved. A newly
// minted credential is stored and `onFresh` runs in the same transaction (the receipt counter
// starts again) unless the answer says it is not fresh.
Adoption adoptDeviceAnswer(Replica& replica, KeyValueStorage& local, std::string_view email, std::string_view tenantId,
                           const std::optional<wire::DeviceAnswer>& answer,
                           const std::function<void(ReplicaTx&)>& onFresh);

}  // namespace lumbara
