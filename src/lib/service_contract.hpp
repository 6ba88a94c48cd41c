#pragma once
// What the client relies on the service for, written once: the client code and the tests' fake
// service both use these names.
#include <string_view>

namespace lumbara::contract {

// Request headers the client sends on every call.
inline constexpr std::string_view HEADER_APP_VERSION = "X-App-Version";
inline constexpr std::string_view HEADER_APP_PLATFORM = "X-App-Platform";
inline constexpr std::string_view HEADER_DEVICE_ID = "X-Device-Id";
inline constexpr std::string_view HEADER_AUTHORIZATION = "Authorization";

// Endpoints.
inline constexpr std::string_view ME = "/me";                      // GET: user, store, role, policies
inline constexpr std::string_view AUTH_LOGIN = "/auth/login";      // POST email, password, device → token, device
inline constexpr std::string_view AUTH_REGISTER = "/auth/register";
inline constexpr std::string_view AUTH_REFRESH = "/auth/refresh";  // POST deviceId, secret → token, device, role
inline constexpr std::string_view APP_CONFIG = "/app/config";      // GET: update gate per platform and version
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

// Token claims read by the client (the payload is never verified on the device).
inline constexpr std::string_view CLAIM_TENANT = "tid";
inline constexpr std::string_view CLAIM_READ_ONLY = "ro";
inline constexpr std::string_view CLAIM_VIEW_SESSION = "imp";
inline constexpr std::string_view CLAIM_EXPIRY = "exp";

// Refresh and sign-in answers.
inline constexpr std::string_view FIELD_TOKEN = "token";
inline constexpr std::string_view FIELD_DEVICE = "device";  // deviceId, slot, name, secret (once), fresh
inline constexpr std::string_view FIELD_ROLE = "role";
// A refused device credential: 401 whose message holds one of these words.
inline constexpr std::string_view WORD_REVOKED = "dicabut";
inline constexpr std::string_view WORD_EXPIRED = "kedaluwarsa";

}  // namespace lumbara::contract
