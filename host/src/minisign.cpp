/*
 * Cuts minisign key and signature texts into lines, decodes their Base64 and hands fixed byte
 * ranges to libsodium. Both entry points check line count, comment prefixes and decoded lengths
 * before reading by position, so the later copies and offsets depend on those checks. Malformed
 * text, a foreign key id and a bad signature all come back as Rejected; a libsodium that cannot
 * start is Internal.
 */
#include "minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "base/base64.hpp"

namespace lumbara::host {

namespace {

std::unexpected<Error> refused(std::string message) { return fail(ErrorCategory::Rejected, std::move(message)); }

std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A final newline adds no empty line: "a\nb\n" and "a\nb" both give two lines. Without a newline
  // left, `end` becomes the text size and `start` moves past it, which ends the loop.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

bool startsWith(const std::string& line, std::string_view prefix) { return line.rfind(prefix, 0) == 0; }

}  // namespace

Result<MinisignKey> parseMinisignKey(std::string_view text) {
  auto lines = linesOf(text);
  if (lines.size() < 2 || !startsWith(lines[0], "untrusted comment:"))
    return refused("Kunci pembaruan rusak: bukan kunci publik minisign.");
  auto raw = decodeBase64(lines[1]);
  // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the public key, the ranges
  // copied below.
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd')
    return refused("Kunci pembaruan rusak: bukan kunci publik minisign.");
  MinisignKey key;
  std::copy_n(raw->begin() + 2, 8, key.keyId.begin());
  std::copy_n(raw->begin() + 10, 32, key.publicKey.begin());
  return key;
}

Result<void> verifyMinisign(std::string_view data, std::string_view signatureText, const MinisignKey& key) {
  if (sodium_init() < 0) return fail(ErrorCategory::Internal, "libsodium tidak bisa dimulai.");
  auto lines = linesOf(signatureText);
  if (lines.size() < 4 || !startsWith(lines[0], "untrusted comment:") || !startsWith(lines[2], "trusted comment: "))
    return refused("Tanda tangan pembaruan rusak.");
  auto signature = decodeBase64(lines[1]);
  auto global = decodeBase64(lines[3]);
  // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature; the global
  // signature is 64 bare bytes.
  if (!signature || signature->size() != 74 || !global || global->size() != 64)
    return refused("Tanda tangan pembaruan rusak.");
  std::string_view algorithm(signature->data(), 2);
  if (algorithm != "Ed" && algorithm != "ED") return refused("Tanda tangan pembaruan rusak.");
  // A matching id proves nothing by itself. It gives a wrong key its own message; the signature
  // checks below decide.
  if (!std::equal(key.keyId.begin(), key.keyId.end(), reinterpret_cast<const std::uint8_t*>(signature->data() + 2)))
    return refused("Pembaruan ini ditandatangani dengan kunci lain; tidak dipasang.");
  const auto* sig = reinterpret_cast<const unsigned char*>(signature->data() + 10);

  std::string message(data);
  if (algorithm == "ED") {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    // Null key and length 0 ask for the unkeyed hash. The digest length is part of BLAKE2b's
    // parameters, so another size would give different bytes, not a shortened digest.
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    message.assign(reinterpret_cast<const char*>(digest.data()), digest.size());
  }
  if (crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                  key.publicKey.data()) != 0)
    return refused("Tanda tangan pembaruan tidak cocok; berkasnya tidak dipasang.");

  // The trusted comment is signed too, so it cannot be swapped for another.
  std::string trusted = signature->substr(10, 64) + lines[2].substr(std::string_view("trusted comment: ").size());
  // The signed bytes are the 64 raw signature bytes followed by the comment without its prefix, so
  // a comment taken from another signature fails here.
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(trusted.data()), trusted.size(),
                                  key.publicKey.data()) != 0)
    return refused("Tanda tangan pembaruan tidak cocok; berkasnya tidak dipasang.");
  return {};
}

}  // namespace lumbara::host
