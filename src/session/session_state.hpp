/*
 * Carries the outcome of resolving a session as one value: a status word, the details that go with
 * it, and the store and role the program acts for. A state starts as loading and is replaced as a
 * whole when a resolution commits. Readers should ask authenticated() before they use the session,
 * because the status word alone does not promise one. The strings in fields() are the names the
 * records are stored under, so they do not follow when a member is renamed.
 */
#pragma once
// Who is signed in, to which store, and how the program knows it: answered by the service now, or
// rebuilt from the cached session while the service cannot be reached.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/json.hpp"
#include "base/records.hpp"
#include "contract/wire.hpp"

namespace lumbara {

namespace session_status {
inline constexpr std::string_view LOADING = "loading";
inline constexpr std::string_view ANONYMOUS = "anonymous";
inline constexpr std::string_view OFFLINE = "offline";
inline constexpr std::string_view AUTHENTICATED = "authenticated";
}  // namespace session_status

// Compared with SessionInfo::role; an owner passes permission checks even with an empty policy
// list.
inline constexpr std::string_view ROLE_OWNER = "OWNER";

struct SessionInfo {
  std::string userId;
  std::string tenantId;
  std::string roleId;
  std::string tokoName;
  std::string role;  // OWNER for the store's owner, anything else is a staff role
  static constexpr std::string_view kRecordName = "SessionInfo";
  static constexpr auto fields() {
    return std::tuple{field("userId", &SessionInfo::userId), field("tenantId", &SessionInfo::tenantId),
                      fieldOr("roleId", &SessionInfo::roleId), fieldOr("tokoName", &SessionInfo::tokoName),
                      fieldOr("role", &SessionInfo::role)};
  }
};

struct SessionState {
  // A default-constructed state means loading, which endImpersonation relies on when it commits
  // one.
  std::string status = std::string(session_status::LOADING);
  std::optional<std::string> reason;  // offline: no-replica or no-session
  std::optional<std::string> source;  // authenticated: server or cache
  std::optional<std::string> capturedAt;
  std::optional<std::string> tourSeenAt;
  bool emailVerified = false;
  bool hasPassword = true;
  std::optional<std::string> email;
  std::string name;
  Json onboarding;
  Json migrasi;
  std::optional<wire::DemoStore> demo;
  // Marks a read-only view. The status is authenticated then too, so the status does not tell a
  // view from an own sign-in.
  bool impersonating = false;
  std::optional<SessionInfo> session;
  std::vector<std::string> policies;

  // Callers dereference session after this check, so both conditions must hold.
  bool authenticated() const { return status == session_status::AUTHENTICATED && session.has_value(); }
  // Answers from session whatever the status is; nullopt without one.
  std::optional<std::string> tenantId() const {
    return session ? std::optional<std::string>(session->tenantId) : std::nullopt;
  }

  static constexpr std::string_view kRecordName = "SessionState";
  // Pairs each stored name with its member; a new member left out here is not part of the record.
  static constexpr auto fields() {
    return std::tuple{field("status", &SessionState::status),
                      field("reason", &SessionState::reason),
                      field("source", &SessionState::source),
                      field("capturedAt", &SessionState::capturedAt),
                      field("tourSeenAt", &SessionState::tourSeenAt),
                      fieldOr("emailVerified", &SessionState::emailVerified),
                      fieldOr("hasPassword", &SessionState::hasPassword),
                      field("email", &SessionState::email),
                      fieldOr("name", &SessionState::name),
                      fieldOr("onboarding", &SessionState::onboarding),
                      fieldOr("migrasi", &SessionState::migrasi),
                      field("demo", &SessionState::demo),
                      fieldOr("impersonating", &SessionState::impersonating),
                      field("session", &SessionState::session),
                      fieldOr("policies", &SessionState::policies)};
  }
};

// The offline state with its reason ("no-replica", "no-session").
inline SessionState offlineSessionState(std::string_view reason) {
  // Starts from the defaults, so session is empty and authenticated() is false.
  SessionState state;
  state.status = std::string(session_status::OFFLINE);
  state.reason = std::string(reason);
  return state;
}

}  // namespace lumbara
