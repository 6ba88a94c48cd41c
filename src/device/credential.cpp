/*
 * Reads and writes the device's credential and contact record as separate text values in the
 * replica, under the keys declared in the header. The functions work inside the caller's
 * transaction, so several of them can be combined into one change.
 */
#include "device/credential.hpp"

#include "base/clock.hpp"
#include "store/replica_meta.hpp"

namespace lumbara {

std::optional<DeviceCredential> getDeviceCredential(ReplicaTx& tx) {
  auto id = readRaw(tx, meta::DEVICE_ID);
  auto secret = readRaw(tx, meta::DEVICE_SECRET);
  auto slot = readInt(tx, meta::DEVICE_SLOT);
  // A slot stored as 2.5 reads as no integer, and the whole credential then counts as missing.
  if (!id || !secret || !slot) return std::nullopt;
  return DeviceCredential{*id, *secret, *slot, readRaw(tx, meta::DEVICE_NAME).value_or("")};
}

void setDeviceCredential(ReplicaTx& tx, const DeviceCredential& credential) {
  writeRaw(tx, meta::DEVICE_ID, credential.deviceId);
  writeRaw(tx, meta::DEVICE_SECRET, credential.secret);
  writeRaw(tx, meta::DEVICE_SLOT, std::to_string(credential.slot));
  writeRaw(tx, meta::DEVICE_NAME, credential.name);
}

std::optional<std::string> getDeviceId(ReplicaTx& tx) { return readRaw(tx, meta::DEVICE_ID); }
std::optional<std::int64_t> getDeviceSlot(ReplicaTx& tx) { return readInt(tx, meta::DEVICE_SLOT); }

// Leaves the id and secret alone, so a refresh can update the slot and name of a known device.
void setDeviceSlotAndName(ReplicaTx& tx, std::int64_t slot, std::string_view name) {
  writeRaw(tx, meta::DEVICE_SLOT, std::to_string(slot));
  writeRaw(tx, meta::DEVICE_NAME, name);
}

void clearDeviceCredential(ReplicaTx& tx) {
  // The last contact and the persistence answer stay stored.
  clearRaw(tx, {meta::DEVICE_ID, meta::DEVICE_SECRET, meta::DEVICE_SLOT, meta::DEVICE_NAME});
}

std::optional<std::string> getLastMeAt(ReplicaTx& tx) { return readRaw(tx, meta::LAST_ME_AT); }
void touchLastMeAt(ReplicaTx& tx, std::optional<std::string> at) {
  writeRaw(tx, meta::LAST_ME_AT, at ? *at : nowIso());
}

// Nothing stored gives nullopt, which is distinct from a stored false.
std::optional<bool> getPersistGranted(ReplicaTx& tx) { return readFlag(tx, meta::PERSIST_GRANTED, "true", "false"); }
void setPersistGranted(ReplicaTx& tx, bool granted) { writeRaw(tx, meta::PERSIST_GRANTED, granted ? "true" : "false"); }

}  // namespace lumbara
