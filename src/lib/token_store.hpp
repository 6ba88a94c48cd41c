#pragma once
// The session token (local storage, `lumbara.token`) and a read-only view token (session storage,
// `lumbara.impersonation.token`, preferred while present). Tokens are secrets: never log them.
#include <optional>
#include <string>
#include <string_view>

#include "lib/device_storage.hpp"
#include "lib/json.hpp"

namespace lumbara {

class TokenStore {
 public:
  TokenStore(KeyValueStorage& local, KeyValueStorage& session) : local_(local), session_(session) {}
  // The read-only view token when present, else the session token.
  std::optional<std::string> get() const;
  void set(std::string_view token);
  void clear();

 private:
  KeyValueStorage& local_;
  KeyValueStorage& session_;
};

class ImpersonationTokenStore {
 public:
  explicit ImpersonationTokenStore(KeyValueStorage& session) : session_(session) {}
  std::optional<std::string> get() const;
  void set(std::string_view token);
  void clear();

 private:
  KeyValueStorage& session_;
};

// The JWT payload (never verified here); an unreadable payload or one that is not an object → null.
Json tokenClaims(std::string_view token);
bool isReadOnlyToken(std::string_view token);
std::optional<std::string> tenantIdFromToken(std::string_view token);
bool isImpersonating(const TokenStore& tokens);

// Strict-enough base64url decoding ("-" "_", optional padding); nullopt on a foreign character.
std::optional<std::string> decodeBase64Url(std::string_view text);

}  // namespace lumbara
