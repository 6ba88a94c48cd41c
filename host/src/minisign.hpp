#pragma once
// Checking a minisign signature with libsodium: Ed25519 over the file (legacy form "Ed") or over its
// BLAKE2b-512 digest (prehashed form "ED"), then the global signature over the signature and its
// trusted comment. The key ids must match.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace lumbara::host {

struct MinisignKey {
  std::array<std::uint8_t, 8> keyId{};
  std::array<std::uint8_t, 32> publicKey{};
};

// The two-line public-key text (untrusted comment, then the Base64 key line).
Result<MinisignKey> parseMinisignKey(std::string_view text);
// `signatureText`: the four-line text of a .minisig file.
Result<void> verifyMinisign(std::string_view data, std::string_view signatureText, const MinisignKey& key);

}  // namespace lumbara::host
