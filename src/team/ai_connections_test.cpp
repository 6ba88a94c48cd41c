/*
 * Checks the pure parts of the consent flow without a service: parsing the search text, building
 * the refusal address, and choosing the readable labels from a session. The parsed request is
 * reused and altered for the second refusal address, so the order of the steps in the first test
 * matters.
 */
#include "team/ai_connections.hpp"

#include <gtest/gtest.h>

using namespace lumbara;

TEST(AiConnections, TheConsentRequestAndTheWayBack) {
  const std::string full =
      "?client_id=lbc_1&redirect_uri=https%3A%2F%2Fa.example%2Fcb&code_challenge=abc&state=x+y&scope=baca";
  auto request = otorisasiRequestOf(full);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->redirectUri, "https://a.example/cb");
  EXPECT_EQ(request->codeChallengeMethod, "S256");  // the default
  EXPECT_EQ(request->state, "x y");
  EXPECT_FALSE(request->resource);
  // `state` was decoded from "x+y" to "x y" and is encoded again here, so the application gets
  // back what it sent.
  EXPECT_EQ(deniedOtorisasiUrl(*request),
            "https://a.example/cb?error=access_denied&error_description=Pengguna+menolak+akses&state=x+y");

  for (const std::string incomplete : {
           "?redirect_uri=https%3A%2F%2Fa.example&code_challenge=abc",  // no client
           "?client_id=lbc_1&redirect_uri=&code_challenge=abc",         // an empty part is a missing one
           "?client_id=lbc_1&redirect_uri=https%3A%2F%2Fa.example",     // no challenge
           "?client_id=lbc_1&redirect_uri=https%3A%2F%2Fa.example&code_challenge=abc&response_type=token",
       })
    EXPECT_FALSE(otorisasiRequestOf(incomplete)) << incomplete;

  request->state.reset();
  request->redirectUri = "https://a.example/cb?app=1";
  EXPECT_EQ(deniedOtorisasiUrl(*request),
            "https://a.example/cb?app=1&error=access_denied&error_description=Pengguna+menolak+akses");
}

TEST(AiConnections, WhatBecomesReadableFollowsTheRole) {
  SessionState state;
  state.status = "authenticated";
  state.session = SessionInfo{"u1", "t1", "r1", "Toko Ani", "KASIR"};
  // The create policy adds no label: only the two read policies show in the result.
  state.policies = {"sale:list:read", "member:list:read", "sale:list:create"};
  EXPECT_EQ(otorisasiReadable(state), (std::vector<std::string>{"Penjualan, nota dan piutang", "Pelanggan"}));
  state.session->role = "OWNER";
  // The same three policies are still set, so the five labels come from the OWNER role alone.
  EXPECT_EQ(otorisasiReadable(state).size(), 5u);
}
