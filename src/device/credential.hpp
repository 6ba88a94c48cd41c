#pragma once
// The device's credential for one store (meta deviceId, deviceSecret, deviceSlot, deviceName), the
// last contact with the service (lastMeAt) and whether persistent storage was granted when the
// credential was stored (persistGranted). The secret is a secret: never log or show it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/records.hpp"
#include "store/replica.hpp"

namespace lumbara {

namespace meta {
inline constexpr std::string_view DEVICE_ID = "deviceId";
inline constexpr std::string_view DEVICE_SECRET = "deviceSecret";
inline constexpr std::string_view DEVICE_SLOT = "deviceSlot";
inline constexpr std::string_view DEVICE_NAME = "deviceName";
inline constexpr std::string_view LAST_ME_AT = "lastMeAt";
inline constexpr std::string_view PERSIST_GRANTED = "persistGranted";
}  // namespace meta

struct DeviceCredential {
  std::string deviceId;
  std::string secret;
  std::int64_t slot = 0;
  std::string name;
  static constexpr std::string_view kRecordName = "DeviceCredential";
  static constexpr auto fields() {
    return std::tuple{field("deviceId", &DeviceCredential::deviceId), field("secret", &DeviceCredential::secret),
                      field("slot", &DeviceCredential::slot), fieldOr("name", &DeviceCredential::name)};
  }
};

// Answers the credential only when the id, the secret and an integer slot are all stored.
std::optional<DeviceCredential> getDeviceCredential(ReplicaTx& tx);
void setDeviceCredential(ReplicaTx& tx, const DeviceCredential& credential);
std::optional<std::string> getDeviceId(ReplicaTx& tx);
std::optional<std::int64_t> getDeviceSlot(ReplicaTx& tx);
void setDeviceSlotAndName(ReplicaTx& tx, std::int64_t slot, std::string_view name);
void clearDeviceCredential(ReplicaTx& tx);

std::optional<std::string> getLastMeAt(ReplicaTx& tx);
// Stamps `at`, or now.
void touchLastMeAt(ReplicaTx& tx, std::optional<std::string> at = std::nullopt);

std::optional<bool> getPersistGranted(ReplicaTx& tx);
void setPersistGranted(ReplicaTx& tx, bool granted);

}  // namespace lumbara
