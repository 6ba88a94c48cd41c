#pragma once
// What the client relies on the service for, written once: the client, the reference service and
// the tests use these names.
#include <string_view>

namespace lumbara::contract {

// Request headers the client sends on every call.
inline constexpr std::string_view HEADER_APP_VERSION = "X-App-Version";
inline constexpr std::string_view HEADER_APP_PLATFORM = "X-App-Platform";
inline constexpr std::string_view HEADER_DEVICE_ID = "X-Device-Id";
inline constexpr std::string_view HEADER_AUTHORIZATION = "Authorization";

// Endpoints.
inline constexpr std::string_view ME = "/me";  // GET: user, store, role, policies
inline constexpr std::string_view ME_TOUR_SEEN = "/me/tour-seen";
inline constexpr std::string_view ME_PASSWORD_LINK = "/me/password/kirim";
inline constexpr std::string_view AUTH_LOGIN = "/auth/login";  // POST email, password, device → token, device
inline constexpr std::string_view AUTH_REGISTER = "/auth/register";
inline constexpr std::string_view AUTH_REFRESH = "/auth/refresh";  // POST deviceId, secret → token, device, role
inline constexpr std::string_view AUTH_LOGOUT = "/auth/logout";
inline constexpr std::string_view AUTH_VIEW_EXCHANGE =
    "/auth/impersonation/exchange";  // POST: a one-time code → read-only token
inline constexpr std::string_view AUTH_VERIFY_EMAIL = "/auth/verify-email";
inline constexpr std::string_view AUTH_VERIFY_EMAIL_RESEND = "/auth/verify-email/resend";
inline constexpr std::string_view AUTH_PASSWORD_FORGOT = "/auth/password/lupa";
inline constexpr std::string_view AUTH_PASSWORD_SET = "/auth/password/atur";
inline constexpr std::string_view MEMBERSHIPS = "/memberships";
inline constexpr std::string_view TENANTS = "/tenants";
inline constexpr std::string_view TENANTS_SWITCH = "/tenants/switch";
inline constexpr std::string_view TENANTS_DEMO = "/tenants/demo";
inline constexpr std::string_view POLICIES = "/policies";
inline constexpr std::string_view ROLES = "/roles";
inline constexpr std::string_view USERS = "/users";
inline constexpr std::string_view ASSIGNABLE_ROLES = "/assignable-roles";
inline constexpr std::string_view DEVICES = "/devices";
inline constexpr std::string_view SETTINGS = "/settings";
inline constexpr std::string_view TOKO = "/toko";
inline constexpr std::string_view APP_CONFIG = "/app/config";  // GET: update gate per platform and version
inline constexpr std::string_view SYNC_PULL = "/sync/pull";
inline constexpr std::string_view SYNC_PUSH = "/sync/push";

// Statuses with a meaning of their own.
inline constexpr int STATUS_UPDATE_REQUIRED = 426;  // body: minVersion, downloadUrl, message (or error)
inline constexpr int STATUS_UNAUTHORIZED = 401;     // body code session_revoked: the session has ended

// Error bodies: `error` (or `message`) is the text to show; `code` and `reason` where relevant.
inline constexpr std::string_view FIELD_ERROR = "error";
inline constexpr std::string_view FIELD_MESSAGE = "message";
inline constexpr std::string_view FIELD_CODE = "code";
inline constexpr std::string_view FIELD_REASON = "reason";
inline constexpr std::string_view CODE_SESSION_REVOKED = "session_revoked";
inline constexpr std::string_view CODE_READ_ONLY = "impersonation_read_only";

// Token claims.
inline constexpr std::string_view CLAIM_SUBJECT = "sub";
inline constexpr std::string_view CLAIM_TENANT = "tid";
inline constexpr std::string_view CLAIM_SESSION = "sid";
inline constexpr std::string_view CLAIM_READ_ONLY = "ro";
inline constexpr std::string_view CLAIM_VIEW_SESSION = "imp";
inline constexpr std::string_view CLAIM_EXPIRY = "exp";
inline constexpr std::string_view CLAIM_ISSUED_AT = "iat";

// A refused device credential: 401 whose message holds one of these words.
inline constexpr std::string_view WORD_REVOKED = "dicabut";
inline constexpr std::string_view WORD_EXPIRED = "kedaluwarsa";

// The store owner's role code; any other code (or none) is a staff role.
inline constexpr std::string_view ROLE_OWNER = "OWNER";

}  // namespace lumbara::contract
