/*
 * Runs one table of tokens through both isReadOnlyToken and tenantIdFromToken, so every row pins
 * the two answers together. The rows cover well-formed claims, claims of the wrong type or empty,
 * and tokens that cannot be read at all, which must give false and no tenant rather than throw.
 */
#include <gtest/gtest.h>

#include "contract/token_claims.hpp"
#include "contract/token_fixture.hpp"

using namespace lumbara;

using lumbara::testing::base64Url;
using lumbara::testing::jwt;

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
    // The token is printed on failure, because the loop alone would not tell which row broke.
    EXPECT_EQ(isReadOnlyToken(c.token), c.readOnly) << c.token;
    EXPECT_EQ(tenantIdFromToken(c.token), c.tenant) << c.token;
  }
  // base64url without padding, with "-" and "_".
  EXPECT_EQ(tokenClaims("x." + base64Url(R"({"n":"?~?>>>"})") + ".y")["n"], "?~?>>>");
}
