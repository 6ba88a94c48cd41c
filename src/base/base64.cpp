/*
 * Converts between raw bytes and Base64 text by packing three bytes into a 24-bit number and
 * cutting it into four 6-bit digits, or the reverse. The encoder accepts any bytes. The decoder is
 * its exact inverse: it accepts only text the encoder could have written and refuses everything
 * else with one message. Empty input gives empty output both ways.
 */
#include "base/base64.hpp"

#include <cstdint>

namespace lumbara {

std::string encodeBase64(std::string_view bytes) {
  static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts to an unsigned byte keep values above 127 from being sign-extended and spilling
    // into the other digits.
    std::uint32_t n = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) | std::uint8_t(bytes[i + 2]);
    out += {ALPHABET[n >> 18], ALPHABET[(n >> 12) & 63], ALPHABET[(n >> 6) & 63], ALPHABET[n & 63]};
  }
  // One or two bytes are left over. "Hi" (0x48 0x69) becomes 0x486900, whose digits 18, 6 and 36
  // give "SGk", and one "=" fills the group.
  if (std::size_t rest = bytes.size() - i; rest > 0) {
    std::uint32_t n = std::uint8_t(bytes[i]) << 16;
    if (rest == 2) n |= std::uint8_t(bytes[i + 1]) << 8;
    out += ALPHABET[n >> 18];
    out += ALPHABET[(n >> 12) & 63];
    out += rest == 2 ? ALPHABET[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Result<std::string> decodeBase64(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (text.size() % 4 != 0) return fail(ErrorCategory::Invalid, std::string(BAD_BASE64));
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text[i + k];
      // Padding counts only in the last two places of the last group; elsewhere "=" falls through
      // to value() and is refused.
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++padding;
        continue;
      }
      if (padding > 0) return fail(ErrorCategory::Invalid, std::string(BAD_BASE64));  // data after padding
      v[k] = value(c);
      if (v[k] < 0) return fail(ErrorCategory::Invalid, std::string(BAD_BASE64));
    }
    // "SGk=" gives 0x486900 and passes. "SGl=" gives 0x486940, whose low byte is not zero, so it
    // is refused.
    unsigned triple = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    // Bits the padding leaves unused must be zero, so each byte string has one spelling.
    if ((padding == 1 && (triple & 0xFF) != 0) || (padding == 2 && (triple & 0xFFFF) != 0))
      return fail(ErrorCategory::Invalid, std::string(BAD_BASE64));
    out.push_back(static_cast<char>(triple >> 16));
    // One "=" leaves two bytes in the group, two leave one.
    if (padding < 2) out.push_back(static_cast<char>((triple >> 8) & 0xFF));
    if (padding < 1) out.push_back(static_cast<char>(triple & 0xFF));
  }
  return out;
}

}  // namespace lumbara
