// Outside applications: registration, consent with PKCE, tokens that only read, refresh and revocation.
#include <gtest/gtest.h>
#include <sodium.h>

#include "platform/credentials.hpp"
#include "service_process.hpp"
#include "shop_client.hpp"

using namespace lumbara;
using lumbara::testing::ServiceProcess;
using lumbara::testing::Shop;

namespace {

// The PKCE S256 challenge: SHA-256 over the verifier's bytes, then base64url. The length is passed
// explicitly because a digest may contain zero bytes.
std::string challengeOf(const std::string& verifier) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
  return service::base64UrlEncode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

// The code the consent gave, from the address the application is sent back to.
std::string codeIn(const std::string& redirectTo) {
  // Skips the five characters of "code=" and stops at the next "&": "?code=abc&state=x" gives
  // "abc". With no "&" after it, the rest of the address is taken. The address must contain a
  // code.
  auto at = redirectTo.find("code=") + 5;
  return redirectTo.substr(at, redirectTo.find('&', at) - at);
}

httplib::Result describe(Shop& shop, const std::string& clientId, const std::string& redirectUri) {
  return shop.http.Get("/oauth/client", httplib::Params{{"client_id", clientId}, {"redirect_uri", redirectUri}},
                       httplib::Headers{});
}

// Sends a form, not JSON as shop.call takes. No connection gives an empty Answer, and a body that
// is not JSON gives a discarded value instead of an exception.
Shop::Answer token(Shop& shop, const httplib::Params& form) {
  auto result = shop.http.Post("/oauth/token", form);
  if (!result) return {};
  return {result->status, Json::parse(result->body, nullptr, false)};
}

}  // namespace

// Walks one application through its whole life: registration, consent, code exchange, refresh and
// revocation. Each stage uses what the one before it returned.
TEST(OauthRoutes, ConsentGivesAReadOnlyConnectionTheMemberCanRevoke) {
  ServiceProcess service;
  Shop shop(service, "ai@contoh.id");
  const std::string back = "https://asisten.example/kembali";

  // A plain http address is refused at registration; the https one below is accepted.
  EXPECT_EQ(
      shop.call("POST", "/oauth/register", {{"client_name", "Asisten"}, {"redirect_uris", {"http://jahat.example/"}}})
          .status,
      400);
  auto registered = shop.call("POST", "/oauth/register", {{"client_name", "Asisten Toko"}, {"redirect_uris", {back}}});
  ASSERT_EQ(registered.status, 201) << registered.body.dump();
  std::string clientId = registered.body["client_id"];

  auto described = describe(shop, clientId, back);
  EXPECT_EQ(Json::parse(described->body), (Json{{"clientName", "Asisten Toko"}, {"redirectUriOk", true}}));
  // The address must match exactly. One extra character turns redirectUriOk false, though the
  // client is still described.
  described = describe(shop, clientId, back + "x");
  EXPECT_EQ(Json::parse(described->body)["redirectUriOk"], false);
  EXPECT_EQ(describe(shop, "lbc_tidak_ada", back)->status, 404);

  const std::string verifier = "verifier-yang-panjang-sekali-0123456789-abcdefghijklmnop";
  // Only the hash of the verifier goes with the consent. The verifier itself is first sent when
  // the code is exchanged.
  Json consent = {{"clientId", clientId},
                  {"redirectUri", back},
                  {"state", "s 1"},
                  {"codeChallenge", challengeOf(verifier)},
                  {"codeChallengeMethod", "S256"},
                  {"scope", "baca"}};
  // Everything but the method stays valid, so the 400 can only be about "plain".
  Json plain = consent;
  plain["codeChallengeMethod"] = "plain";
  EXPECT_EQ(shop.call("POST", "/oauth/authorize", plain).status, 400);
  auto authorized = shop.call("POST", "/oauth/authorize", consent);
  ASSERT_EQ(authorized.status, 200) << authorized.body.dump();
  std::string redirectTo = authorized.body["redirectTo"];
  EXPECT_TRUE(redirectTo.starts_with(back + "?code=")) << redirectTo;
  // The state comes back percent-encoded: the space in "s 1" becomes %20.
  EXPECT_TRUE(redirectTo.ends_with("&state=s%201")) << redirectTo;

  // A wrong verifier spends the code.
  httplib::Params exchange = {{"grant_type", "authorization_code"},
                              {"code", codeIn(redirectTo)},
                              {"redirect_uri", back},
                              {"client_id", clientId},
                              {"code_verifier", "salah"}};
  EXPECT_EQ(token(shop, exchange).body["error"], "invalid_grant");
  EXPECT_EQ(token(shop, {{"grant_type", std::string(20000, 'x')}}).body["error"], "invalid_request")
      << "a small body only";
  // The verifier is now right, but the code was spent by the failed attempt, so the answer stays
  // invalid_grant. Params is a multimap without operator[], hence the find.
  exchange.find("code_verifier")->second = verifier;
  EXPECT_EQ(token(shop, exchange).body["error"], "invalid_grant");

  // A second consent gives a fresh code. The exchange already holds the right verifier, so only
  // the code is swapped.
  redirectTo = shop.call("POST", "/oauth/authorize", consent).body["redirectTo"];
  exchange.find("code")->second = codeIn(redirectTo);
  auto granted = token(shop, exchange);
  ASSERT_EQ(granted.status, 200) << granted.body.dump();
  std::string access = granted.body["access_token"], refresh = granted.body["refresh_token"];
  EXPECT_EQ(granted.body["token_type"], "Bearer");

  // It reads the store and writes nothing.
  EXPECT_EQ(shop.call("GET", "/sync/pull?tables=items", Json::object(), access).status, 200);
  // The same member may create categories with their own sign-in; it is the application's token
  // that is refused.
  auto write = shop.call("POST", "/categories", {{"name", "Dari AI"}}, access);
  EXPECT_EQ(write.status, 403);
  EXPECT_EQ(write.body["error"], "Mode lihat saja");

  // A refresh token is used once.
  auto renewed = token(shop, {{"grant_type", "refresh_token"}, {"refresh_token", refresh}, {"client_id", clientId}});
  ASSERT_EQ(renewed.status, 200);
  EXPECT_EQ(token(shop, {{"grant_type", "refresh_token"}, {"refresh_token", refresh}, {"client_id", clientId}}).status,
            400);
  std::string secondAccess = renewed.body["access_token"], secondRefresh = renewed.body["refresh_token"];

  auto listed = shop.call("GET", "/oauth/connections");
  // Two consents, one refresh and one replayed refresh token still make a single connection. The
  // first consent's code never became a token.
  ASSERT_EQ(listed.body["connections"].size(), 1u);
  EXPECT_EQ(listed.body["connections"][0]["clientName"], "Asisten Toko");
  std::string connectionId = listed.body["connections"][0]["id"];
  // Another shop's member gets 404, as if the connection did not exist, and it is still there for
  // its owner to delete below.
  Shop other(service, "lain@contoh.id");
  EXPECT_EQ(other.call("DELETE", "/oauth/connections/" + connectionId).status, 404) << "only one's own connection";

  ASSERT_EQ(shop.call("DELETE", "/oauth/connections/" + connectionId).status, 204);
  // Revoking cuts off the access tokens from both the exchange and the refresh at once, and the
  // unused second refresh token with them.
  EXPECT_EQ(shop.call("GET", "/sync/pull?tables=items", Json::object(), access).status, 401);
  EXPECT_EQ(shop.call("GET", "/sync/pull?tables=items", Json::object(), secondAccess).status, 401);
  EXPECT_EQ(
      token(shop, {{"grant_type", "refresh_token"}, {"refresh_token", secondRefresh}, {"client_id", clientId}}).status,
      400);
  EXPECT_TRUE(shop.call("GET", "/oauth/connections").body["connections"].empty());
}
