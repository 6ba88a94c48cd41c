/*
 * Keeps the session as one JSON record in the replica's meta data, inside the caller's
 * transaction, so a caller can read, change and write it back in one step.
 */
#include "session/policy_snapshot.hpp"

#include "base/clock.hpp"
#include "base/diagnostics.hpp"
#include "store/replica_meta.hpp"

namespace lumbara {

std::optional<PolicySnapshot> getPolicySnapshot(ReplicaTx& tx) {
  Json stored = readJSON(tx, meta::POLICY_SNAPSHOT);
  if (stored.is_null()) return std::nullopt;
  auto snapshot = fromJson<PolicySnapshot>(stored);
  if (!snapshot) {
    // The record stays in place until it is overwritten or cleared.
    diag::warn("[session]", "discarding an unreadable cached session: {}", snapshot.error().message);
    return std::nullopt;
  }
  return std::move(*snapshot);
}

void setPolicySnapshot(ReplicaTx& tx, PolicySnapshot snapshot) {
  // Works on the parameter's own copy; the caller's snapshot stays unstamped.
  if (!snapshot.capturedAt) snapshot.capturedAt = nowIso();
  writeJSON(tx, meta::POLICY_SNAPSHOT, toJson(snapshot));
}

void clearPolicySnapshot(ReplicaTx& tx) { clearRaw(tx, {meta::POLICY_SNAPSHOT}); }

}  // namespace lumbara
