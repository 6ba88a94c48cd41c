#include <gtest/gtest.h>

#include "contract/token_claims.hpp"

using namespace lumbara;

namespace {

std::string base64Url(std::string_view text) {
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

std::string jwt(const Json& claims) { return "eyJhbGciOiJIUzI1NiJ9." + base64Url(claims.dump()) + ".sig"; }

}  // namespace

TEST(TokenClaims, ReadOnlyTenantAndUnreadableTokens) {
  struct Case {
    std::string token;
    bool readOnly;
    std::optional<std::string> tenant;
  };
  for (const auto& c : std::vector<Case>{
           {jwt({{"tid", "t1"}, {"exp", 1}}), false, "t1"},
           {jwt({{"tid", "t1"}, {"ro", true}}), true, "t1"},
           {jwt({{"tid", "t1"}, {"ro", "true"}}), false, "t1"},
           {jwt({{"imp", "s1"}}), true, std::nullopt},
           {jwt({{"imp", ""}, {"tid", ""}}), false, std::nullopt},
           {"a." + base64Url("[1,2]") + ".c", false, std::nullopt},
           {"a.%%%.c", false, std::nullopt},
           {"no-dots", false, std::nullopt},
           {"", false, std::nullopt},
       }) {
    EXPECT_EQ(isReadOnlyToken(c.token), c.readOnly) << c.token;
    EXPECT_EQ(tenantIdFromToken(c.token), c.tenant) << c.token;
  }
  // base64url without padding, with "-" and "_".
  EXPECT_EQ(tokenClaims("x." + base64Url(R"({"n":"?~?>>>"})") + ".y")["n"], "?~?>>>");
}
