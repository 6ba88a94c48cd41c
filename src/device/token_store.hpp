#pragma once
// The session token (local storage, `lumbara.token`) and a read-only view token (session storage,
// `lumbara.impersonation.token`, preferred while present). Tokens are secrets: never log them.
#include <optional>
#include <string>
#include <string_view>

#include "device/device_storage.hpp"

namespace lumbara {

namespace storage_keys {
inline constexpr std::string_view TOKEN = "lumbara.token";
inline constexpr std::string_view IMPERSONATION_TOKEN = "lumbara.impersonation.token";  // session storage
}  // namespace storage_keys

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

// Whether the token in use is a read-only view's.
bool isImpersonating(const TokenStore& tokens);

}  // namespace lumbara
