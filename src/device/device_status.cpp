/*
 * Keeps the device's status in memory in step with the credential stored in a replica, and trades
 * that credential for a session token. Changes to the status go through update(), which also tells
 * the listeners and checks the sequence, so status_ has no lock. Callers of refreshDeviceToken
 * share one running refresh: runRefresh turns exceptions into an outcome, and refreshOnce makes
 * the request and carries its result to the token store, the replica and the status.
 */
#include "device/device_status.hpp"

#include <algorithm>

#include "base/diagnostics.hpp"
#include "contract/service_contract.hpp"
#include "device/credential.hpp"

namespace lumbara {

namespace {
std::string lowerCase(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}
}  // namespace

GraceStatus graceStatus(const std::optional<std::string>& lastMeAt, Instant now) {
  GraceStatus status;
  auto last = lastMeAt ? parseInstant(*lastMeAt) : std::nullopt;
  // No contact on record, or one that does not parse, gives the default status.
  if (!last) return status;
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - *last).count();
  // Whole days, rounded down: 90,000,000 ms is 1 day. A last contact later than `now` gives 0 and
  // not a negative count.
  status.daysOffline = std::max<std::int64_t>(0, elapsed / 86'400'000);
  status.daysLeft = std::max<std::int64_t>(0, GRACE_DAYS - status.daysOffline);
  // Both limits are inclusive: at exactly GRACE_DAYS days offline the device is locked and
  // daysLeft is 0.
  status.warn = status.daysOffline >= GRACE_WARN_DAYS;
  status.locked = status.daysOffline >= GRACE_DAYS;
  return status;
}

std::string classifyRefusal(std::string_view message) {
  std::string text = lowerCase(message);
  // Looked for first, so a message with both words counts as revoked.
  if (text.find(contract::WORD_REVOKED) != std::string::npos) return "revoked";
  if (text.find(contract::WORD_EXPIRED) != std::string::npos) return "expired";
  return "unknown";
}

DeviceStatusStore::DeviceStatusStore(EventLoop& loop, ApiClient& api, TokenStore& tokens, ReplicaStore& replicas)
    : loop_(loop), api_(api), tokens_(tokens), replicas_(replicas) {}

DeviceStatus DeviceStatusStore::get() const {
  CHECK_SEQUENCE(sequence_);
  return status_;
}

std::optional<std::string> DeviceStatusStore::currentDeviceId() const {
  CHECK_SEQUENCE(sequence_);
  return status_.deviceId;
}

void DeviceStatusStore::installAsDeviceIdProvider() {
  api_.setDeviceIdProvider([this] { return currentDeviceId(); });
}

void DeviceStatusStore::update(const std::function<void(DeviceStatus&)>& change) {
  CHECK_SEQUENCE(sequence_);
  change(status_);
  // Listeners get a copy, so one that changes the status again does not alter the value being
  // handed out.
  DeviceStatus snapshot = status_;
  listeners_.notify("[device]", "status listener threw", snapshot);
}

Subscription DeviceStatusStore::subscribe(std::function<void(const DeviceStatus&)> listener) {
  CHECK_SEQUENCE(sequence_);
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
  if (!loaded) {
    diag::warn("[device]", "could not hydrate from the replica");
    // The status becomes ready even so, and its other fields keep their earlier values.
    update([](DeviceStatus& status) { status.ready = true; });
    return;
  }
  // The block is not touched, so a refusal noted earlier survives hydration.
  update([&](DeviceStatus& status) {
    status.ready = true;
    if (loaded->credential) {
      status.deviceId = loaded->credential->deviceId;
      status.slot = loaded->credential->slot;
      status.name = loaded->credential->name;
    } else {
      status.deviceId.reset();
      status.slot.reset();
      status.name.clear();
    }
    status.lastMeAt = loaded->lastMeAt;
    status.persistedAtRegistration = loaded->persist;
  });
}

void DeviceStatusStore::noteServerContact(Replica* replica) {
  // One time serves both places, so memory and replica agree. A failed write is only logged, and
  // memory keeps the new time.
  std::string now = nowIso();
  update([&](DeviceStatus& status) { status.lastMeAt = now; });
  if (!replica) return;
  if (!replica->write([&](ReplicaTx& tx) { touchLastMeAt(tx, now); }))
    diag::warn("[device]", "could not stamp the grace window");
}

std::optional<std::string> DeviceStatusStore::noteDeviceRefused(const ApiError& error) {
  if (error.kind != ApiErrorKind::Forbidden) return std::nullopt;
  std::string text = lowerCase(error.message);
  std::optional<std::string> reason;
  // Unlike classifyRefusal, a message with neither word gives no reason here and leaves the status
  // as it is. "perangkat" is Indonesian for device.
  if (text.find(contract::WORD_REVOKED) != std::string::npos)
    reason = "revoked";
  else if (text.find("perangkat") != std::string::npos)
    reason = "unknown";
  if (reason) update([&](DeviceStatus& status) { status.blocked = reason; });
  return reason;
}

void DeviceStatusStore::clearDeviceBlock() {
  update([](DeviceStatus& status) { status.blocked.reset(); });
}

Task<RefreshOutcome> DeviceStatusStore::refreshDeviceToken(ReplicaHandle replica) {
  CHECK_SEQUENCE(sequence_);
  // A caller arriving during a refresh waits for that one's outcome, and its own replica argument
  // is not used. inFlight_ is set before the task is spawned, so a second refresh cannot start in
  // between.
  auto outcome = inFlight_;
  if (!outcome) {
    outcome = inFlight_ = std::make_shared<SharedOutcome<RefreshOutcome>>(loop_);
    loop_.spawn(runRefresh(std::move(replica), outcome));
  }
  co_return co_await outcome->wait();
}

Task<void> DeviceStatusStore::runRefresh(ReplicaHandle replica,
                                         std::shared_ptr<SharedOutcome<RefreshOutcome>> outcome) {
  RefreshOutcome result;
  try {
    result = co_await refreshOnce(std::move(replica));
  } catch (const std::exception& e) {
    diag::error("[device]", "refresh failed: {}", e.what());
    result.kind = RefreshKind::Failed;
    result.message = e.what();
  }
  // Cleared before the waiters are answered, so one that asks again on waking starts a new
  // refresh. The outcome is set after an exception too, as the waiters would otherwise be left
  // without an answer.
  if (inFlight_ == outcome) inFlight_.reset();
  outcome->set(std::move(result));
}

Task<RefreshOutcome> DeviceStatusStore::refreshOnce(ReplicaHandle replica) {
  using Kind = RefreshKind;
  if (!replica) replica = replicas_.getOpenReplica();
  if (!replica) co_return RefreshOutcome{Kind::Unregistered};

  auto credential = replica->read([](ReplicaTx& tx) { return getDeviceCredential(tx); });
  if (!credential) {
    diag::warn("[device]", "could not read the credential for refresh");
    co_return RefreshOutcome{Kind::Unregistered};
  }
  if (!*credential) co_return RefreshOutcome{Kind::Unregistered};
  const DeviceCredential stored = **credential;

  ApiOptions options;
  options.method = "POST";
  options.body = toJson(wire::RefreshRequest{stored.deviceId, stored.secret});
  options.token = "";
  options.skipGlobalUnauthorized = true;
  ApiResult result = co_await api_.apiResult(std::string(contract::AUTH_REFRESH), options);

  if (result.ok) {
    auto answer = fromJson<wire::RefreshAnswer>(result.data);
    // A successful status without a usable token still counts as a failure, and nothing is stored.
    if (!answer || answer->token.empty()) {
      RefreshOutcome failed{Kind::Failed};
      failed.error = errorFor(result.status, Json{{"error", "Jawaban server tidak berisi token"}});
      failed.message = failed.error->message;
      co_return failed;
    }
    tokens_.set(answer->token);
    noteServerContact(replica.get());
    // The slot and name are taken only when the answer is about the device id that was sent. An
    // empty name in the answer keeps the stored one.
    if (answer->device && answer->device->deviceId == stored.deviceId) {
      const std::string name = answer->device->name.empty() ? stored.name : answer->device->name;
      if (!replica->write([&](ReplicaTx& tx) { setDeviceSlotAndName(tx, answer->device->slot, name); }))
        diag::warn("[device]", "could not store the refreshed slot");
    }
    // The block needs its own call because hydrateDevice leaves it alone. Hydrating comes after
    // the write so that the status picks up the new slot and name.
    clearDeviceBlock();
    hydrateDevice(*replica);
    RefreshOutcome refreshed{Kind::Refreshed};
    refreshed.token = answer->token;
    refreshed.role = answer->role;
    co_return refreshed;
  }

  const ApiError& error = *result.error;
  // The service gave no verdict, so the credential, token and block stay as they are and a later
  // refresh can try again.
  if (error.kind == ApiErrorKind::Network || error.kind == ApiErrorKind::Timeout ||
      error.kind == ApiErrorKind::Canceled) {
    RefreshOutcome offline{Kind::Offline};
    offline.error = error;
    co_return offline;
  }
  if (error.kind == ApiErrorKind::Unauthorized) {
    std::string reason = classifyRefusal(error.message);
    // The credential was refused, so the stored copy goes. Hydrating afterwards takes the id, slot
    // and name out of the status, while the block set just before remains.
    if (!replica->write([](ReplicaTx& tx) { clearDeviceCredential(tx); }))
      diag::warn("[device]", "could not clear the dead credential");
    update([&](DeviceStatus& status) { status.blocked = reason; });
    hydrateDevice(*replica);
    RefreshOutcome dead{Kind::Dead};
    dead.reason = reason;
    dead.message = error.message;
    dead.error = error;
    co_return dead;
  }
  RefreshOutcome failed{Kind::Failed};
  failed.error = error;
  failed.message = error.message;
  co_return failed;
}

}  // namespace lumbara
