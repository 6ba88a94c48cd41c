/*
 * Hashes passwords, makes random secrets and their digests, and signs and checks session tokens
 * with an HMAC key, using libsodium throughout. The signer reads its key from a file, or makes the
 * file when there is none, and keeps the key in memory. Signing joins the encoded header, claims
 * and MAC with dots; checking recomputes the MAC over the same text before it decodes any of it.
 */
#include "platform/credentials.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

#include <fmt/format.h>

#include "contract/token_claims.hpp"

namespace lumbara::service {

namespace {
// sodium_init() answers 1 when it has already run, which is fine as well. The static makes this
// call happen once, even with several threads arriving together.
void ensureSodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium cannot start");
}
}  // namespace

std::string hashPassword(std::string_view password) {
  ensureSodium();
  // The result text carries its own salt and cost settings, so verifyPassword needs nothing but
  // the hash and the password.
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("out of memory while hashing a password");
  return out;
}

bool verifyPassword(std::string_view hash, std::string_view password) {
  ensureSodium();
  std::string stored(hash);
  return crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
}

std::string base64UrlEncode(std::string_view bytes) {
  ensureSodium();
  // The length macro counts the terminating NUL, cut off again below: 32 bytes need 44, and 43
  // characters remain.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::string newSecret() {
  ensureSodium();
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  return base64UrlEncode(std::string_view(reinterpret_cast<char*>(bytes), sizeof bytes));
}

// Unsalted and unkeyed, so the same secret gives the same 64 hex digits and a stored digest can be
// looked up directly.
std::string secretDigest(std::string_view secret) {
  ensureSodium();
  unsigned char digest[crypto_generichash_BYTES];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(secret.data()), secret.size(),
                     nullptr, 0);
  std::string hex(sizeof digest * 2, '\0');
  sodium_bin2hex(hex.data(), hex.size() + 1, digest, sizeof digest);
  return hex;
}

Result<TokenSigner> TokenSigner::fromFile(const std::filesystem::path& keyFile) {
  ensureSodium();
  struct stat info {};
  if (::lstat(keyFile.c_str(), &info) == 0) {
    // A key others could read signs tokens anyone could forge: refuse it rather than use it.
    if (!S_ISREG(info.st_mode) || (info.st_mode & 077) != 0)
      return fail(ErrorCategory::Forbidden,
                  fmt::format("the signing key {} is readable by others (mode {:04o}); restrict it with chmod 600, or "
                              "delete it to have a new one made (every session then ends)",
                              keyFile.string(), info.st_mode & 07777));
    std::ifstream in(keyFile, std::ios::binary);
    std::string key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A shorter file falls through and is replaced by a new key, and tokens signed with the old
    // one stop verifying.
    if (key.size() >= 32) return TokenSigner(key);
  }
  std::string key(crypto_auth_hmacsha256_KEYBYTES, '\0');
  randombytes_buf(key.data(), key.size());
  int fd = ::open(keyFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(ErrorCategory::Storage, fmt::format("cannot create the signing key {}", keyFile.string()));
  bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
  // The mode given to open() counts only for a new file and is cut by the umask; this sets 0600
  // either way.
  fchmod(fd, 0600);
  ::close(fd);
  if (!written) return fail(ErrorCategory::Storage, fmt::format("cannot write the signing key {}", keyFile.string()));
  return TokenSigner(key);
}

namespace {
std::string hmac(const std::string& key, std::string_view message) {
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state state;
  // The init/update/final form takes a key of any length; a key read from the file may exceed 32
  // bytes.
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()), message.size());
  crypto_auth_hmacsha256_final(&state, mac);
  return std::string(reinterpret_cast<char*>(mac), sizeof mac);
}
}  // namespace

std::string TokenSigner::sign(const Json& claims) const {
  std::string signingInput = base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})") + "." + base64UrlEncode(claims.dump());
  return signingInput + "." + base64UrlEncode(hmac(key_, signingInput));
}

std::optional<Json> TokenSigner::verify(std::string_view token, std::int64_t nowSeconds) const {
  auto last = token.rfind('.');
  if (last == std::string_view::npos) return std::nullopt;
  auto signingInput = token.substr(0, last);
  std::string expected = base64UrlEncode(hmac(key_, signingInput));
  std::string given(token.substr(last + 1));
  // sodium_memcmp takes the same time wherever the texts differ; it reads expected.size() bytes of
  // both, so the sizes are compared first.
  if (expected.size() != given.size() || sodium_memcmp(expected.data(), given.data(), expected.size()) != 0)
    return std::nullopt;
  auto first = signingInput.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  auto header = decodeBase64Url(signingInput.substr(0, first));
  if (!header || parseJson(*header).value_or(Json()).value("alg", "") != "HS256") return std::nullopt;
  Json claims = tokenClaims(token);
  if (!claims.is_object()) return std::nullopt;
  auto exp = claims.find("exp");
  // A token is over at the very second of exp: with exp 1000 it passes at 999 and fails at 1000.
  // One without a numeric exp is refused.
  if (exp == claims.end() || !exp->is_number() || exp->get<double>() <= static_cast<double>(nowSeconds))
    return std::nullopt;
  return claims;
}

}  // namespace lumbara::service
