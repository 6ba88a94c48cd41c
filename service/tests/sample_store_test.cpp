// Sample stores: an owner tries one beside their own store, filled with the sample shop's goods; once
// its time runs out, switching into it is refused (`demo_gagal`) and a fresh one is made.
#include <gtest/gtest.h>

#include "ledger_fixture.hpp"
#include "service_process.hpp"
#include "shop_client.hpp"

using namespace lumbara;
using lumbara::testing::Ledger;
using lumbara::testing::ServiceProcess;
using lumbara::testing::Shop;

TEST(SampleStore, AnOwnerTriesOneBesideTheirStoreAndGetsAFreshOneWhenItsTimeRanOut) {
  ServiceProcess service;
  Shop shop(service, "ani@contoh.id");
  const Json device = {{"device", {{"name", "PC"}}}};

  auto made = shop.call("POST", "/tenants/demo", device);
  ASSERT_EQ(made.status, 201) << made.body.dump();
  std::string sampleToken = made.body["token"], sampleId = made.body["tenantId"];
  EXPECT_NE(sampleId, shop.tenantId);
  EXPECT_TRUE(made.body["device"]["deviceId"].is_string()) << "the device gets its slot in the sample store";
  Json demo = shop.call("GET", "/me", {}, sampleToken).body["demo"];
  EXPECT_EQ(demo["forTenantId"], shop.tenantId);
  EXPECT_EQ(demo["forTokoName"], "Toko ani@contoh.id");
  EXPECT_TRUE(demo["seededUntil"].is_string());
  EXPECT_TRUE(shop.call("GET", "/me").body["demo"].is_null()) << "the own store is a real one";
  auto sampleItems = shop.call("GET", "/sync/pull?tables=items", {}, sampleToken).body["tables"]["items"]["rows"];
  EXPECT_GT(sampleItems.size(), 10u) << "the sample shop's catalog";
  EXPECT_TRUE(shop.rows("items").empty()) << "the own store is untouched";
  Json stores = shop.call("GET", "/memberships").body["memberships"];
  ASSERT_EQ(stores.size(), 2u);
  EXPECT_EQ(stores[1]["tenantId"], sampleId) << "the sample store last";
  EXPECT_EQ(stores[1]["demo"], true);

  // Its time runs out: switching in is refused with the code the program answers by making a new one.
  Ledger ledger(service, shop.tenantId);
  ASSERT_TRUE(
      ledger.db->exec("UPDATE tenants SET seeded_until = now() - interval '1 minute' WHERE id = $1", {sampleId}));
  Json switchBody = device;
  switchBody["tenantId"] = sampleId;
  auto refused = shop.call("POST", "/tenants/switch", switchBody);
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.body["code"], "demo_gagal");
  // Made again from inside the lapsed one: it belongs to the same real store, and replaces the old one.
  auto fresh = shop.call("POST", "/tenants/demo", device, sampleToken);
  ASSERT_EQ(fresh.status, 201);
  EXPECT_NE(fresh.body["tenantId"], sampleId);
  EXPECT_EQ(shop.call("GET", "/me", {}, fresh.body["token"]).body["demo"]["forTenantId"], shop.tenantId);
  stores = shop.call("GET", "/memberships").body["memberships"];
  ASSERT_EQ(stores.size(), 2u);
  EXPECT_EQ(stores[1]["tenantId"], fresh.body["tenantId"]);

  // Only an owner makes one.
  std::string kasir = shop.signedInMember("citra@contoh.id", "KASIR");
  EXPECT_EQ(shop.call("POST", "/tenants/demo", device, kasir).status, 403);
}
