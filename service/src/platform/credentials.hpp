#pragma once
// Passwords (Argon2id), session tokens (JWT, HS256), device secrets and one-time links.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/json.hpp"

namespace lumbara::service {

std::string hashPassword(std::string_view password);
bool verifyPassword(std::string_view hash, std::string_view password);

// A fresh random secret (URL-safe text) and the digest under which it is stored.
std::string newSecret();
std::string secretDigest(std::string_view secret);

class TokenSigner {
 public:
  // The key file is created (0600) with a fresh random key when missing.
  static Result<TokenSigner> fromFile(const std::filesystem::path& keyFile);
  explicit TokenSigner(std::string key) : key_(std::move(key)) {}

  std::string sign(const Json& claims) const;
  // The claims of a token signed with this key and not expired; nullopt otherwise.
  std::optional<Json> verify(std::string_view token, std::int64_t nowSeconds) const;

 private:
  std::string key_;
};

std::string base64UrlEncode(std::string_view bytes);

}  // namespace lumbara::service
