/*
 * Keeps an in-memory status of the device in step with what the replica stores, and trades the
 * stored device credential for a new session token. Changes to the status go through update(),
 * which edits it under the mutex and then hands listeners a copy. A refresh reads the credential
 * from the replica, posts it, writes the result back and rehydrates the status from the replica.
 * Concurrent refreshes join through one shared future. The grace and refusal helpers are pure
 * functions of their arguments.
 */
#include "lib/device_status.hpp"

#include <algorithm>

#include "lib/clock.hpp"
#include "lib/diagnostics.hpp"
#include "lib/replica_meta.hpp"
#include "lib/service_contract.hpp"

namespace lumbara {

namespace {
std::string lowerCase(std::string_view text) {
  std::string out(text);
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // plain char can give for non-ASCII bytes.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}
}  // namespace

// Counts whole elapsed days, so 5 days 23 hours gives daysOffline 5, daysLeft 2, warn but not
// locked. A last contact in the future is clamped to 0 days offline, and daysLeft stays at 0 past
// day 7.
GraceStatus graceStatus(const std::optional<std::string>& lastMeAt, Instant now) {
  GraceStatus status;
  auto last = lastMeAt ? parseInstant(*lastMeAt) : std::nullopt;
  if (!last) return status;
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - *last).count();
  status.daysOffline = std::max<std::int64_t>(0, elapsed / 86'400'000);
  status.daysLeft = std::max<std::int64_t>(0, GRACE_DAYS - status.daysOffline);
  status.warn = status.daysOffline >= GRACE_WARN_DAYS;
  status.locked = status.daysOffline >= GRACE_DAYS;
  return status;
}

std::string classifyRefusal(std::string_view message) {
  std::string text = lowerCase(message);
  // Revocation is tested first, so a message holding both words counts as revoked.
  if (text.find(contract::WORD_REVOKED) != std::string::npos) return "revoked";
  if (text.find(contract::WORD_EXPIRED) != std::string::npos) return "expired";
  return "unknown";
}

DeviceStatusStore::DeviceStatusStore(ApiClient& api, ReplicaStore& replicas) : api_(api), replicas_(replicas) {}

DeviceStatus DeviceStatusStore::get() const {
  std::lock_guard lock(mutex_);
  return status_;
}

std::optional<std::string> DeviceStatusStore::currentDeviceId() const {
  std::lock_guard lock(mutex_);
  return status_.deviceId;
}

void DeviceStatusStore::installAsDeviceIdProvider() {
  // The lambda keeps a plain `this`, so the store must outlive the client's use of the provider.
  // The id is read at each call, so a changed credential needs no reinstall.
  api_.setDeviceIdProvider([this] { return currentDeviceId(); });
}

// `change` runs with the mutex held and must not call back into the store. Listeners run after the
// lock is released, so they can call get() without deadlocking.
void DeviceStatusStore::update(const std::function<void(DeviceStatus&)>& change) {
  DeviceStatus snapshot;
  {
    std::lock_guard lock(mutex_);
    change(status_);
    snapshot = status_;
  }
  listeners_.notify("[device]", "status listener threw", snapshot);
}

Subscription DeviceStatusStore::subscribe(std::function<void(const DeviceStatus&)> listener) {
  return listeners_.add(std::move(listener));
}

void DeviceStatusStore::hydrateDevice(Replica& replica) {
  struct Loaded {
    std::optional<DeviceCredential> credential;
    std::optional<std::string> lastMeAt;
    std::optional<bool> persist;
  };
  auto loaded = replica.read([](ReplicaTx& tx) {
    return Loaded{getDeviceCredential(tx), getLastMeAt(tx), getPersistGranted(tx)};
  });
  // Tells a failed read from a replica that simply has no credential. Failure still sets ready but
  // leaves the other fields as they were.
  if (!loaded) {
    diag::warn("[device]", "could not hydrate from the replica");
    update([](DeviceStatus& status) { status.ready = true; });
    return;
  }
  update([&](DeviceStatus& status) {
    status.ready = true;
    if (loaded->credential) {
      status.deviceId = loaded->credential->deviceId;
      status.slot = loaded->credential->slot;
      status.name = loaded->credential->name;
    } else {
      // Clearing id and slot makes registered() false once the replica no longer holds a
      // credential.
      status.deviceId.reset();
      status.slot.reset();
      status.name.clear();
    }
    status.lastMeAt = loaded->lastMeAt;
    status.persistedAtRegistration = loaded->persist;
  });
}

void DeviceStatusStore::noteServerContact(Replica* replica) {
  std::string now = nowIso();
  // Memory is stamped first, so the contact counts for this run even with no replica or a failed
  // write.
  update([&](DeviceStatus& status) { status.lastMeAt = now; });
  if (!replica) return;
  if (!replica->write([&](ReplicaTx& tx) { touchLastMeAt(tx, now); }))
    diag::warn("[device]", "could not stamp the grace window");
}

std::optional<std::string> DeviceStatusStore::noteDeviceRefused(const ApiError& error) {
  if (error.kind != ApiErrorKind::Forbidden) return std::nullopt;
  std::string text = lowerCase(error.message);
  std::optional<std::string> reason;
  if (text.find(contract::WORD_REVOKED) != std::string::npos) reason = "revoked";
  else if (text.find("perangkat") != std::string::npos) reason = "unknown";
  // A forbidden error with neither word leaves an earlier block in place.
  if (reason) update([&](DeviceStatus& status) { status.blocked = reason; });
  return reason;
}

void DeviceStatusStore::clearDeviceBlock() {
  update([](DeviceStatus& status) { status.blocked.reset(); });
}

RefreshOutcome DeviceStatusStore::refreshDeviceToken(std::shared_ptr<Replica> replica) {
  std::promise<RefreshOutcome> promise;
  std::shared_future<RefreshOutcome> shared;
  {
    std::lock_guard lock(mutex_);
    if (inFlight_) {
      shared = *inFlight_;
    } else {
      // The first caller publishes its future and leaves `shared` invalid, which marks it as the
      // one that does the work. Later callers take a copy, and their own `replica` argument is
      // ignored.
      inFlight_ = promise.get_future().share();
      shared = {};
    }
  }
  // Waits outside the lock, because the running refresh needs the mutex for its status updates.
  if (shared.valid()) return shared.get();

  RefreshOutcome outcome;
  try {
    outcome = runRefresh(std::move(replica));
  } catch (const std::exception& e) {
    // An exception becomes a Failed outcome, so the waiting callers also get an answer.
    diag::error("[device]", "refresh failed: {}", e.what());
    outcome.kind = RefreshOutcome::Kind::Failed;
    outcome.message = e.what();
  }
  {
    std::lock_guard lock(mutex_);
    // Waiters hold their own copies of the future, so they still receive the value set below; a
    // caller arriving from here on starts a new refresh.
    inFlight_.reset();
  }
  promise.set_value(outcome);
  return outcome;
}

RefreshOutcome DeviceStatusStore::runRefresh(std::shared_ptr<Replica> replica) {
  using Kind = RefreshOutcome::Kind;
  if (!replica) replica = replicas_.getOpenReplica();
  if (!replica) return RefreshOutcome{Kind::Unregistered};

  auto credential = replica->read([](ReplicaTx& tx) { return getDeviceCredential(tx); });
  if (!credential) {
    diag::warn("[device]", "could not read the credential for refresh");
    return RefreshOutcome{Kind::Unregistered};
  }
  // The outer layer says whether the read worked, the inner one whether a credential is stored.
  if (!*credential) return RefreshOutcome{Kind::Unregistered};
  const DeviceCredential stored = **credential;

  ApiOptions options;
  options.method = "POST";
  options.body = Json{{"deviceId", stored.deviceId}, {"secret", stored.secret}};
  // The id and secret in the body identify the device, so no bearer token is sent, and a refusal
  // is handled below instead of by the global handler.
  options.token = "";
  options.skipGlobalUnauthorized = true;
  ApiResult result = api_.apiResult(contract::AUTH_REFRESH, options);

  if (result.ok) {
    auto token = nonEmptyText(result.data, contract::FIELD_TOKEN);
    if (!token) {
      RefreshOutcome failed{Kind::Failed};
      failed.error = errorFor(result.status, Json{{"error", "Jawaban server tidak berisi token"}});
      failed.message = failed.error->message;
      return failed;
    }
    api_.tokens().set(*token);
    // Must come before hydrateDevice, which reloads lastMeAt from the replica and would otherwise
    // bring back the older stamp.
    noteServerContact(replica.get());
    const Json device = result.data.value(contract::FIELD_DEVICE, Json());
    // Slot and name are stored only if the answer names the same device. A missing slot keeps the
    // stored one, and a missing name falls back to the name read earlier.
    if (nonEmptyText(device, "deviceId") == stored.deviceId) {
      auto slot = integerField(device, "slot");
      auto name = nonEmptyText(device, "name");
      if (!replica->write([&](ReplicaTx& tx) {
            if (slot) writeRaw(tx, meta::DEVICE_SLOT, std::to_string(*slot));
            writeRaw(tx, meta::DEVICE_NAME, name.value_or(stored.name));
          }))
        diag::warn("[device]", "could not store the refreshed slot");
    }
    clearDeviceBlock();
    hydrateDevice(*replica);
    RefreshOutcome refreshed{Kind::Refreshed};
    refreshed.token = *token;
    refreshed.role = result.data.value(contract::FIELD_ROLE, Json());
    return refreshed;
  }

  const ApiError& error = *result.error;
  // No verdict arrived, so the credential and any block stay untouched for a later try.
  if (error.kind == ApiErrorKind::Network || error.kind == ApiErrorKind::Timeout ||
      error.kind == ApiErrorKind::Canceled) {
    RefreshOutcome offline{Kind::Offline};
    offline.error = error;
    return offline;
  }
  if (error.kind == ApiErrorKind::Unauthorized) {
    std::string reason = classifyRefusal(error.message);
    // The service rejected the credential itself, so it is dropped and later refreshes end as
    // Unregistered.
    if (!replica->write([](ReplicaTx& tx) { clearDeviceCredential(tx); }))
      diag::warn("[device]", "could not clear the dead credential");
    update([&](DeviceStatus& status) { status.blocked = reason; });
    // Hydrating does not touch `blocked`, so the reason set just above survives while id, slot and
    // name are reloaded.
    hydrateDevice(*replica);
    RefreshOutcome dead{Kind::Dead};
    dead.reason = reason;
    dead.message = error.message;
    dead.error = error;
    return dead;
  }
  // Other errors keep the credential, since they do not show that it is dead.
  RefreshOutcome failed{Kind::Failed};
  failed.error = error;
  failed.message = error.message;
  return failed;
}

}  // namespace lumbara
