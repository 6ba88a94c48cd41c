/*
 * Finds the device credential to present at sign-in and stores the one the answer brings. The
 * lookup runs before the store is known, so it gathers candidate stores and takes the first
 * replica that yields a credential; when it fails, the sign-in goes out with a name only. Adoption
 * runs once the store's replica is open and changes the credential inside one write. The two sides
 * meet in the tenant hint: adoption records it for an address, and the next lookup for that
 * address tries it first.
 */
#include "session/device_adoption.hpp"

#include "base/diagnostics.hpp"
#include "device/credential.hpp"
#include "session/policy_snapshot.hpp"
#include "session/tenant_hint.hpp"

namespace lumbara {

std::string deviceKindName() { return "PC Linux"; }

namespace {
// What a store's replica holds, or none when it holds nothing; a replica that cannot be read is
// noted and counts as holding nothing.
template <class T>
std::optional<T> heldOrNone(Result<T> read, const std::string& tenantId) {
  if (read) return std::move(*read);
  // Both readers below report an empty replica as NotFound, an ordinary case that stays out of the
  // log.
  if (read.error().category != ErrorCategory::NotFound)
    diag::warn("[session]", "the replica of store {} could not be read: {}", tenantId, read.error().message);
  return std::nullopt;
}

std::optional<DeviceCredential> credentialOf(ReplicaStore& replicas, const std::string& tenantId) {
  return heldOrNone(replicas.withReplica<DeviceCredential>(
                        tenantId,
                        [](Replica& replica) -> Result<DeviceCredential> {
                          ASSIGN_OR_RETURN(auto credential,
                                           replica.read([](ReplicaTx& tx) { return getDeviceCredential(tx); }));
                          if (!credential) return fail(ErrorCategory::NotFound, "no credential");
                          return *credential;
                        }),
                    tenantId);
}

std::optional<std::string> cachedEmailOf(ReplicaStore& replicas, const std::string& tenantId) {
  return heldOrNone(replicas.withReplica<std::string>(tenantId,
                                                      [](Replica& replica) -> Result<std::string> {
                                                        ASSIGN_OR_RETURN(auto snapshot, replica.read([](ReplicaTx& tx) {
                                                          return getPolicySnapshot(tx);
                                                        }));
                                                        // The address is optional in a snapshot, so a cached
                                                        // session without one counts as no match rather than
                                                        // as an error.
                                                        if (!snapshot || !snapshot->email)
                                                          return fail(ErrorCategory::NotFound, "no cached session");
                                                        return *snapshot->email;
                                                      }),
                    tenantId);
}
}  // namespace

wire::PresentedDevice presentedDeviceFor(ReplicaStore& replicas, KeyValueStorage& local, std::string_view email) {
  wire::PresentedDevice device;
  // Set before the lookup, so the name goes out even when no credential is found.
  device.name = deviceKindName().substr(0, 40);
  try {
    std::vector<std::string> candidates;
    // The order of pushing is the order of preference. A tenant can be listed up to three times,
    // for example a sole store that is also hinted and matched; this costs a repeated lookup at
    // most, since the loop stops at the first credential.
    if (auto hinted = tenantHintFor(local, email)) candidates.push_back(*hinted);
    auto stores = replicas.listReplicaTenants();
    std::string wanted = normalizeEmail(email);
    for (const auto& tenant : stores)
      if (auto cached = cachedEmailOf(replicas, tenant); cached && normalizeEmail(*cached) == wanted)
        candidates.push_back(tenant);
    // Tried whatever address it has cached, which also covers a store whose snapshot was cleared
    // at sign-out.
    if (stores.size() == 1) candidates.push_back(stores.front());
    for (const auto& tenant : candidates) {
      // A hint can outlive its replica, so a store with none here is passed over.
      if (!replicas.hasReplicaFor(tenant)) continue;
      if (auto credential = credentialOf(replicas, tenant)) {
        device.deviceId = credential->deviceId;
        device.secret = credential->secret;
        device.name = credential->name.empty() ? *device.name : credential->name;
        break;
      }
    }
  } catch (const std::exception& e) {
    diag::warn("[device]", "credential lookup failed — asking for a fresh slot ({})", e.what());
    // The exception may come between the assignments, so both are dropped: an id must not go out
    // without its secret. The name stays.
    device.deviceId.reset();
    device.secret.reset();
  }
  return device;
}

Adoption adoptDeviceAnswer(Replica& replica, KeyValueStorage& local, std::string_view email, std::string_view tenantId,
                           const std::optional<wire::DeviceAnswer>& answer,
                           const std::function<void(ReplicaTx&)>& onFresh) {
  // Done before the answer's device is looked at, so the hint is kept even when the result is
  // Absent.
  if (!email.empty()) rememberTenantHint(local, email, tenantId);
  if (!answer || answer->deviceId.empty()) return Adoption::Absent;
  // A secret marks a newly minted credential; without one the answer only confirms what the
  // replica should already hold.
  if (answer->secret) {
    auto stored = replica.write([&](ReplicaTx& tx) {
      setDeviceCredential(tx, DeviceCredential{answer->deviceId, *answer->secret, answer->slot, answer->name});
      // A missing flag counts as fresh. Running inside the write ties the callback's changes to
      // the new credential.
      if (answer->fresh.value_or(true) && onFresh) onFresh(tx);
      // The desktop keeps its data in files of its own: storage is always persistent.
      setPersistGranted(tx, true);
    });
    if (!stored) diag::warn("[device]", "could not store the device credential: {}", stored.error().message);
    return Adoption::Fresh;
  }
  Adoption outcome = Adoption::Reused;
  auto kept = replica.write([&](ReplicaTx& tx) {
    auto held = getDeviceCredential(tx);
    // If the replica holds "d1" and the answer names "d2", the stored secret belongs to another
    // device. It is cleared, so the next sign-in finds no credential in this store.
    if (!held || held->deviceId != answer->deviceId) {
      diag::warn("[device]", "reuse response does not match the stored credential — reminting next login");
      clearDeviceCredential(tx);
      outcome = Adoption::Unusable;
      return;
    }
    setDeviceSlotAndName(tx, answer->slot, answer->name.empty() ? held->name : answer->name);
  });
  if (!kept) diag::warn("[device]", "could not update the device credential: {}", kept.error().message);
  return outcome;
}

}  // namespace lumbara
