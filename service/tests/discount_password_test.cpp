// The discount password: set and removed by the owner (never sent back), checked for a sale with a
// limit on guesses, and the cashier preferences saved with their choices.
#include <gtest/gtest.h>

#include "service_process.hpp"
#include "shop_client.hpp"

using namespace lumbara;
using lumbara::testing::ServiceProcess;
using lumbara::testing::Shop;

TEST(DiscountPassword, SetCheckedLimitedAndRemoved) {
  ServiceProcess service;
  Shop shop(service, "diskon@contoh.id");
  auto settings = [&] { return shop.rows("tenantSettings").at(0); };

  EXPECT_EQ(shop.call("PUT", "/settings", {{"rounding", "RIBU"}, {"ppnMode", "EKSKLUSIF"}}).status, 200);
  EXPECT_EQ(settings()["rounding"], "RIBU");

  Json approval = {{"saleId", "s1"}, {"amount", 2500}, {"password", "rahasia"}};
  EXPECT_EQ(shop.call("POST", "/sales/discount-approval", approval).body["error"],
            "Pemilik toko belum mengatur kata sandi diskon.");
  EXPECT_EQ(shop.call("PUT", "/settings/discount-password", {{"password", "    "}}).body["error"],
            "Minimal 4 karakter");
  ASSERT_EQ(shop.call("PUT", "/settings/discount-password", {{"password", "rahasia"}}).status, 204);
  Json row = settings();
  EXPECT_EQ(row["discountPasswordSet"], true);
  EXPECT_EQ(row.dump().find("argon"), std::string::npos) << "the hash never leaves the service";

  auto approved = shop.call("POST", "/sales/discount-approval", approval);
  ASSERT_EQ(approved.status, 200) << approved.body.dump();
  EXPECT_EQ(approved.body, Json::parse(R"({"saleId":"s1","amount":2500,"approved":true})"));

  // Wrong guesses are counted (even though the answer is a refusal) and stop after five.
  Json wrong = approval;
  wrong["password"] = "tebak";
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(shop.call("POST", "/sales/discount-approval", wrong).body["error"], "Kata sandi diskon salah.");
  auto blocked = shop.call("POST", "/sales/discount-approval", approval);
  EXPECT_EQ(blocked.status, 429);
  EXPECT_EQ(blocked.body["error"], "Terlalu banyak percobaan kata sandi diskon. Coba lagi dalam 15 menit.");

  ASSERT_EQ(shop.call("DELETE", "/settings/discount-password").status, 204);
  EXPECT_EQ(settings()["discountPasswordSet"], false);
}
