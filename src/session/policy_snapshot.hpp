#pragma once
// The cached session (meta policySnapshot): written after every successful GET /me, read to
// rebuild the session when the service cannot be reached.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/records.hpp"
#include "contract/wire.hpp"
#include "store/replica.hpp"

namespace lumbara {

namespace meta {
inline constexpr std::string_view POLICY_SNAPSHOT = "policySnapshot";
}  // namespace meta

struct PolicySnapshot {
  std::string userId;
  std::string tenantId;
  std::string roleId;
  std::string role;
  std::string name;
  std::optional<std::string> email;
  std::string tokoName;
  std::vector<std::string> policies;
  std::optional<std::string> tourSeenAt;
  std::optional<wire::DemoStore> demo;
  std::optional<std::string> capturedAt;
  static constexpr std::string_view kRecordName = "PolicySnapshot";
  static constexpr auto fields() {
    return std::tuple{field("userId", &PolicySnapshot::userId),         field("tenantId", &PolicySnapshot::tenantId),
                      fieldOr("roleId", &PolicySnapshot::roleId),       fieldOr("role", &PolicySnapshot::role),
                      fieldOr("name", &PolicySnapshot::name),           field("email", &PolicySnapshot::email),
                      fieldOr("tokoName", &PolicySnapshot::tokoName),   fieldOr("policies", &PolicySnapshot::policies),
                      field("tourSeenAt", &PolicySnapshot::tourSeenAt), field("demo", &PolicySnapshot::demo),
                      field("capturedAt", &PolicySnapshot::capturedAt)};
  }
};

// Absent or unreadable → nullopt.
std::optional<PolicySnapshot> getPolicySnapshot(ReplicaTx& tx);
// Stamps capturedAt = now when the snapshot has none.
void setPolicySnapshot(ReplicaTx& tx, PolicySnapshot snapshot);
void clearPolicySnapshot(ReplicaTx& tx);

}  // namespace lumbara
