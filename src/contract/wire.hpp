/*
 * Declares the request and answer bodies as plain structs, each of which describes itself through
 * a kRecordName and a fields() tuple that pairs a JSON key with a member. Generic code can walk
 * that tuple, so the structs hold no parsing or writing of their own. fieldOr appears only on
 * members that are not optional, while field serves both the optional ones and the remaining plain
 * ones. Structs nest by value, so a nested one has to be declared before the struct that holds it.
 */
#pragma once
// The records that travel between the client and the service, shaped as both sides name them.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/json.hpp"
#include "base/records.hpp"

namespace lumbara::wire {

// Every refusal: `error` is the sentence to show.
struct ErrorBody {
  // The keys of this record repeat the texts of contract::FIELD_ERROR, FIELD_CODE and
  // FIELD_REASON, so a change to one must be made in both places.
  std::string error;
  std::optional<std::string> code;
  std::optional<std::string> reason;
  static constexpr std::string_view kRecordName = "ErrorBody";
  // The tuple is the only link between key and member: a member left out of it is invisible to
  // whatever walks fields(), and nothing fails to compile. The same holds for every record below.
  static constexpr auto fields() {
    return std::tuple{field("error", &ErrorBody::error), field("code", &ErrorBody::code),
                      field("reason", &ErrorBody::reason)};
  }
};

// The device object of a sign-in request: the stored credential, or only a name.
struct PresentedDevice {
  // All three are optional because the two forms of the object fill different ones: deviceId with
  // secret, or name alone.
  std::optional<std::string> deviceId;
  std::optional<std::string> secret;
  std::optional<std::string> name;
  static constexpr std::string_view kRecordName = "PresentedDevice";
  static constexpr auto fields() {
    return std::tuple{field("deviceId", &PresentedDevice::deviceId), field("secret", &PresentedDevice::secret),
                      field("name", &PresentedDevice::name)};
  }
};

// The device object of a sign-in, switch or refresh answer. `secret` only for a new credential.
struct DeviceAnswer {
  std::string deviceId;
  // The initializer matters: an integer without one would be indeterminate in a
  // default-constructed answer.
  std::int64_t slot = 0;
  std::string name;
  std::optional<std::string> secret;
  // Three states: absent, false and true. Testing the optional itself only tells whether the key
  // was there, not its value.
  std::optional<bool> fresh;
  static constexpr std::string_view kRecordName = "DeviceAnswer";
  static constexpr auto fields() {
    return std::tuple{field("deviceId", &DeviceAnswer::deviceId), field("slot", &DeviceAnswer::slot),
                      fieldOr("name", &DeviceAnswer::name), field("secret", &DeviceAnswer::secret),
                      field("fresh", &DeviceAnswer::fresh)};
  }
};

struct SignInAnswer {
  std::string token;
  std::string tenantId;
  // Optional, so check it before reading the slot or the secret.
  std::optional<DeviceAnswer> device;
  static constexpr std::string_view kRecordName = "SignInAnswer";
  static constexpr auto fields() {
    return std::tuple{field("token", &SignInAnswer::token), field("tenantId", &SignInAnswer::tenantId),
                      field("device", &SignInAnswer::device)};
  }
};

// Unlike PresentedDevice, both halves of the credential are plain strings here: a refresh has no
// form with only a name.
struct RefreshRequest {
  std::string deviceId;
  std::string secret;
  static constexpr std::string_view kRecordName = "RefreshRequest";
  static constexpr auto fields() {
    return std::tuple{field("deviceId", &RefreshRequest::deviceId), field("secret", &RefreshRequest::secret)};
  }
};

// Stands before Role because Role keeps a vector of these and names its member in fields().
struct RoleGrant {
  std::string policyId;
  std::string grantedAt;
  std::optional<std::string> grantedBy;
  static constexpr std::string_view kRecordName = "RoleGrant";
  static constexpr auto fields() {
    return std::tuple{field("policyId", &RoleGrant::policyId), field("grantedAt", &RoleGrant::grantedAt),
                      field("grantedBy", &RoleGrant::grantedBy)};
  }
};

// A role with its policies; the owner's role lists none (it passes every check).
struct Role {
  std::string id;
  std::string name;
  std::optional<std::string> code;
  bool isSystem = false;
  // Optional, so that a role that lists no policies at all stays distinct from one with an empty
  // list. Code that reads an absent list as "no permissions" would lock out the owner.
  std::optional<std::vector<std::string>> policyIds;
  std::vector<RoleGrant> grants;
  static constexpr std::string_view kRecordName = "Role";
  static constexpr auto fields() {
    return std::tuple{field("id", &Role::id),
                      field("name", &Role::name),
                      field("code", &Role::code),
                      fieldOr("isSystem", &Role::isSystem),
                      field("policyIds", &Role::policyIds),
                      fieldOr("grants", &Role::grants)};
  }
};

// Carries the role where SignInAnswer carries the tenantId; both device and role may be absent,
// and only the token is a plain member.
struct RefreshAnswer {
  std::string token;
  std::optional<DeviceAnswer> device;
  std::optional<Role> role;
  static constexpr std::string_view kRecordName = "RefreshAnswer";
  static constexpr auto fields() {
    return std::tuple{field("token", &RefreshAnswer::token), field("device", &RefreshAnswer::device),
                      field("role", &RefreshAnswer::role)};
  }
};

struct DemoStore {
  std::string forTenantId;
  std::string forTokoName;
  std::optional<std::string> seededUntil;
  static constexpr std::string_view kRecordName = "DemoStore";
  static constexpr auto fields() {
    return std::tuple{field("forTenantId", &DemoStore::forTenantId), field("forTokoName", &DemoStore::forTokoName),
                      field("seededUntil", &DemoStore::seededUntil)};
  }
};

// GET /me.
// A read-only view's facts, on /me and the exchange answer.
struct ViewSession {
  // Only `by` goes through fieldOr below; the session id and the expiry use field. The expiry is
  // kept as text, so it has to be parsed before it is compared with a clock.
  std::string sessionId, by, expiresAt;
  static constexpr std::string_view kRecordName = "ViewSession";
  static constexpr auto fields() {
    return std::tuple{field("sessionId", &ViewSession::sessionId), fieldOr("by", &ViewSession::by),
                      field("expiresAt", &ViewSession::expiresAt)};
  }
};

// The answer of contract::ME: who is signed in, in which store, with which role and policies.
// DemoStore and ViewSession are optional parts, present only where they apply.
struct Me {
  std::string userId;
  std::string tenantId;
  std::string roleId;
  std::string tokoName;
  // Holds the role's code, not its id (that is roleId); compare it with contract::ROLE_OWNER.
  std::string role;  // "OWNER" or a staff role
  std::vector<std::string> policies;
  std::string email;
  std::string name;
  std::optional<std::string> tourSeenAt;
  std::optional<std::string> emailVerifiedAt;
  // Starts as true, so a Me built in code without setting it counts as having a password.
  bool hasPassword = true;
  // Kept as raw Json, like migrasi and flags, so this record says nothing of their inner shape; a
  // default-constructed one is null, and readers must check the type before indexing.
  Json onboarding;
  std::optional<DemoStore> demo;
  Json migrasi;
  Json flags;
  std::optional<ViewSession> impersonation;
  static constexpr std::string_view kRecordName = "Me";
  static constexpr auto fields() {
    return std::tuple{field("userId", &Me::userId),
                      field("tenantId", &Me::tenantId),
                      field("roleId", &Me::roleId),
                      fieldOr("tokoName", &Me::tokoName),
                      field("role", &Me::role),
                      fieldOr("policies", &Me::policies),
                      fieldOr("email", &Me::email),
                      fieldOr("name", &Me::name),
                      field("tourSeenAt", &Me::tourSeenAt),
                      field("emailVerifiedAt", &Me::emailVerifiedAt),
                      fieldOr("hasPassword", &Me::hasPassword),
                      fieldOr("onboarding", &Me::onboarding),
                      field("demo", &Me::demo),
                      fieldOr("migrasi", &Me::migrasi),
                      fieldOr("flags", &Me::flags),
                      field("impersonation", &Me::impersonation)};
  }
};

}  // namespace lumbara::wire
