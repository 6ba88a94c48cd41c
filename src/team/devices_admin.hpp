/*
 * Declares the device record read from the service and the calls that load and change it. Each
 * call takes the ApiClient by reference and is a coroutine, so the client has to outlive the
 * returned task.
 */
#pragma once
// The store's devices as the settings list shows them, and the owner's changes to them: revoke,
// restore, rename. Each change answers the sentence the list shows.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/error.hpp"
#include "base/records.hpp"
#include "base/task.hpp"
#include "net/api_client.hpp"

namespace lumbara {

// Times are kept as the text the service sent; nothing here parses them.
struct StoreDevice {
  std::string id;
  std::string name;
  std::optional<std::string> userName;
  std::int64_t slot = 0;
  std::string status;
  std::optional<std::string> revokedAt, lastSeenAt, lastSyncedAt;
  std::int64_t pendingCount = 0;
  bool isCurrent = false;
  static constexpr std::string_view kRecordName = "StoreDevice";
  // The quoted names are the JSON keys loadDevices reads by, so they must match the service's
  // spelling even if a member is renamed.
  static constexpr auto fields() {
    return std::tuple{lumbara::field("id", &StoreDevice::id),
                      lumbara::field("name", &StoreDevice::name),
                      lumbara::field("userName", &StoreDevice::userName),
                      lumbara::fieldOr("slot", &StoreDevice::slot),
                      lumbara::fieldOr("status", &StoreDevice::status),
                      lumbara::field("revokedAt", &StoreDevice::revokedAt),
                      lumbara::field("lastSeenAt", &StoreDevice::lastSeenAt),
                      lumbara::field("lastSyncedAt", &StoreDevice::lastSyncedAt),
                      lumbara::fieldOr("pendingCount", &StoreDevice::pendingCount),
                      lumbara::fieldOr("isCurrent", &StoreDevice::isCurrent)};
  }
};

// Either the whole list arrives or an error does: a list that fails to parse yields no partial
// result.
Task<Result<std::vector<StoreDevice>>> loadDevices(ApiClient& api);
// `name` is only repeated in the sentence, as in restoreDevice; in renameDevice it is the new
// name.
Task<Result<std::string>> revokeDevice(ApiClient& api, std::string id, std::string name);
Task<Result<std::string>> restoreDevice(ApiClient& api, std::string id, std::string name);
// 1 to 40 characters.
Task<Result<std::string>> renameDevice(ApiClient& api, std::string id, std::string name);

}  // namespace lumbara
