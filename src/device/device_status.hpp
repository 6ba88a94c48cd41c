#pragma once
// The device's standing with the service: its credential (id, slot, name), why the service last
// refused it, and when it last reached the service. Observable; belongs to the core loop.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "base/clock.hpp"
#include "base/event_loop.hpp"
#include "base/listeners.hpp"
#include "base/records.hpp"
#include "base/sequence_checker.hpp"
#include "base/subscription.hpp"
#include "base/task.hpp"
#include "contract/wire.hpp"
#include "device/token_store.hpp"
#include "net/api_client.hpp"
#include "net/api_error.hpp"
#include "store/replica_store.hpp"

namespace lumbara {

inline constexpr std::int64_t GRACE_DAYS = 7;
inline constexpr std::int64_t GRACE_WARN_DAYS = 5;

// How long the device has worked without reaching the service (offline grace of 7 days).
struct GraceStatus {
  std::int64_t daysOffline = 0;
  std::int64_t daysLeft = GRACE_DAYS;
  bool warn = false;    // from day 5
  bool locked = false;  // from day 7
  static constexpr std::string_view kRecordName = "GraceStatus";
  static constexpr auto fields() {
    return std::tuple{field("daysOffline", &GraceStatus::daysOffline), field("daysLeft", &GraceStatus::daysLeft),
                      field("warn", &GraceStatus::warn), field("locked", &GraceStatus::locked)};
  }
};
// No or an unreadable last contact counts as 0 days offline.
GraceStatus graceStatus(const std::optional<std::string>& lastMeAt, Instant now);

struct DeviceStatus {
  bool ready = false;  // loaded from a replica at least once
  std::optional<std::string> deviceId;
  std::optional<std::int64_t> slot;
  std::string name;
  std::optional<std::string> blocked;  // "revoked", "expired" or "unknown"
  std::optional<bool> persistedAtRegistration;
  std::optional<std::string> lastMeAt;
  bool registered() const { return deviceId.has_value() && slot.has_value(); }
  GraceStatus grace(Instant now = nowInstant()) const { return graceStatus(lastMeAt, now); }
  static constexpr std::string_view kRecordName = "DeviceStatus";
  static constexpr auto fields() {
    return std::tuple{field("ready", &DeviceStatus::ready),
                      field("deviceId", &DeviceStatus::deviceId),
                      field("slot", &DeviceStatus::slot),
                      fieldOr("name", &DeviceStatus::name),
                      field("blocked", &DeviceStatus::blocked),
                      field("persistedAtRegistration", &DeviceStatus::persistedAtRegistration),
                      field("lastMeAt", &DeviceStatus::lastMeAt)};
  }
};

enum class RefreshKind { Refreshed, Unregistered, Offline, Dead, Failed };
template <>
struct EnumNames<RefreshKind> {
  static constexpr std::string_view kName = "RefreshKind";
  static constexpr std::array values{
      std::pair{RefreshKind::Refreshed, std::string_view("refreshed")},
      std::pair{RefreshKind::Unregistered, std::string_view("unregistered")},
      std::pair{RefreshKind::Offline, std::string_view("offline")},
      std::pair{RefreshKind::Dead, std::string_view("dead")},
      std::pair{RefreshKind::Failed, std::string_view("failed")},
  };
};

struct RefreshOutcome {
  RefreshKind kind = RefreshKind::Failed;
  std::optional<std::string> token;   // refreshed
  std::optional<wire::Role> role;     // refreshed: the answer's role
  std::optional<std::string> reason;  // dead: revoked, expired or unknown
  std::optional<std::string> message;
  std::optional<ApiError> error;  // dead, failed, offline
};

// "revoked" when the message holds "dicabut", "expired" for "kedaluwarsa", else "unknown".
std::string classifyRefusal(std::string_view message);

class DeviceStatusStore {
 public:
  DeviceStatusStore(EventLoop& loop, ApiClient& api, TokenStore& tokens, ReplicaStore& replicas);

  DeviceStatus get() const;
  Subscription subscribe(std::function<void(const DeviceStatus&)> listener);
  std::optional<std::string> currentDeviceId() const;

  // Reloads from the replica's meta (credential, lastMeAt, persistGranted).
  void hydrateDevice(Replica& replica);
  // Stamps the last contact with the service, in the status and in the replica (when given).
  void noteServerContact(Replica* replica);
  // For a `forbidden` error: "revoked" / "unknown" (stored as blocked), else nothing.
  std::optional<std::string> noteDeviceRefused(const ApiError& error);
  void clearDeviceBlock();

  // Renews the session token from the device credential (of `replica`, else the open one). One
  // refresh runs at a time; callers that arrive meanwhile share its outcome.
  Task<RefreshOutcome> refreshDeviceToken(ReplicaHandle replica = nullptr);

  // Installs this store as the API client's device-id provider.
  void installAsDeviceIdProvider();

 private:
  Task<void> runRefresh(ReplicaHandle replica, std::shared_ptr<SharedOutcome<RefreshOutcome>> outcome);
  Task<RefreshOutcome> refreshOnce(ReplicaHandle replica);
  void update(const std::function<void(DeviceStatus&)>& change);

  EventLoop& loop_;
  ApiClient& api_;
  TokenStore& tokens_;
  ReplicaStore& replicas_;
  SequenceChecker sequence_;
  DeviceStatus status_;
  std::shared_ptr<SharedOutcome<RefreshOutcome>> inFlight_;
  Listeners<DeviceStatus> listeners_;
};

}  // namespace lumbara
