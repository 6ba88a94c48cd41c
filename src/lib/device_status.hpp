#pragma once
// The device's standing with the service: its credential (id, slot, name), why the service last
// refused it, and when it last reached the service. Observable; safe from any thread.
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lib/api_client.hpp"
#include "lib/api_error.hpp"
#include "lib/clock.hpp"
#include "lib/listeners.hpp"
#include "lib/replica.hpp"
#include "lib/replica_store.hpp"
#include "lib/subscription.hpp"

namespace lumbara {

// How long the device has worked without reaching the service (offline grace of 7 days).
struct GraceStatus {
  std::int64_t daysOffline = 0;
  std::int64_t daysLeft = 7;
  bool warn = false;    // from day 5
  bool locked = false;  // from day 7
};
inline constexpr std::int64_t GRACE_DAYS = 7;
inline constexpr std::int64_t GRACE_WARN_DAYS = 5;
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
};

struct RefreshOutcome {
  enum class Kind { Refreshed, Unregistered, Offline, Dead, Failed } kind = Kind::Failed;
  std::optional<std::string> token;  // Refreshed
  Json role;                         // Refreshed: the answer's role, or null
  std::optional<std::string> reason; // Dead: revoked, expired or unknown
  std::optional<std::string> message;
  std::optional<ApiError> error;     // Dead, Failed, Offline
};

// "revoked" when the message holds "dicabut", "expired" for "kedaluwarsa", else "unknown".
std::string classifyRefusal(std::string_view message);

class DeviceStatusStore {
 public:
  DeviceStatusStore(ApiClient& api, ReplicaStore& replicas);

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

  // Renews the session token from the device credential. One refresh runs at a time; callers
  // that arrive meanwhile share its outcome. Blocks: call it off the core loop.
  RefreshOutcome refreshDeviceToken(std::shared_ptr<Replica> replica = nullptr);

  // Installs this store as the API client's device-id provider.
  void installAsDeviceIdProvider();

 private:
  RefreshOutcome runRefresh(std::shared_ptr<Replica> replica);
  void update(const std::function<void(DeviceStatus&)>& change);

  ApiClient& api_;
  ReplicaStore& replicas_;
  mutable std::mutex mutex_;
  DeviceStatus status_;
  std::optional<std::shared_future<RefreshOutcome>> inFlight_;

  Listeners<DeviceStatus> listeners_;
};

}  // namespace lumbara
