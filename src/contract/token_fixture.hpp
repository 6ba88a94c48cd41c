#pragma once
// For tests: a token with the given claims and a signature nobody checks on the device.
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace lumbara::testing {

inline std::string base64Url(std::string_view text) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (unsigned char c : text) {
    buffer = (buffer << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(alphabet[(buffer >> bits) & 63]);
    }
  }
  if (bits > 0) out.push_back(alphabet[(buffer << (6 - bits)) & 63]);
  return out;
}

inline std::string jwt(const Json& claims) { return "eyJhbGciOiJIUzI1NiJ9." + base64Url(claims.dump()) + ".sig"; }

}  // namespace lumbara::testing
