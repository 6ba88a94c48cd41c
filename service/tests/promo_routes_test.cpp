// Promotions in the service: the checks of a payload, updates and switching, tombstones.
#include <gtest/gtest.h>

#include "service_process.hpp"
#include "shop_client.hpp"

using namespace lumbara;
using lumbara::testing::ServiceProcess;
using lumbara::testing::Shop;

// Starts from one valid bundle payload and derives the other full payloads from it. Broken copies
// are posted first and must be refused; then the untouched bundle is created, pulled back to see
// how its fields were normalized, switched off and deleted. The single row expected after the
// create also shows that none of the refused payloads was stored.
TEST(PromoRoutes, CreateCheckSwitchAndDelete) {
  ServiceProcess service;
  Shop shop(service, "promo@contoh.id");
  Json bundle = {
      {"name", " Paket Sarapan "},
      {"description", ""},
      {"type", "BUNDLE"},
      {"discountPercent", nullptr},
      {"discountAmount", nullptr},
      {"bundlePrice", 15000},
      {"minTotal", nullptr},
      {"startsAt", "2026-12-01T00:00:00.000+07:00"},
      {"endsAt", "2026-12-31T23:59:59.999+07:00"},
      {"isActive", true},
      {"memberOnly", false},
      {"customerCategoryId", "gold"},
      {"rules",
       {{{"minQty", 2}, {"isFree", false}, {"categoryId", "minum"}, {"brandId", nullptr}, {"itemIds", {}}},
        {{"minQty", 1}, {"isFree", false}, {"categoryId", nullptr}, {"brandId", nullptr}, {"itemIds", {"roti"}}}}}};

  struct Case {
    const char* field;
    Json value;
    const char* error;
  };
  // Each case overwrites one field in a fresh copy, so the expected error can come from that field
  // alone. The endsAt case is close: the bundle starts at 17:00Z on 30 November, 17 hours after
  // the end given here.
  for (const Case& c : std::vector<Case>{
           {"name", "  ", "Nama promo wajib diisi"},
           {"endsAt", "2026-11-30T00:00:00.000Z", "Tanggal berakhir tidak boleh sebelum tanggal mulai"},
           {"startsAt", "besok", "Tanggal mulai dan tanggal berakhir wajib diisi"},
           {"discountPercent", 120, "Persentase diskon harus antara 1 dan 100"},
           {"rules", Json::array(), "Bundling butuh minimal 1 slot"},
           {"rules", {{{"minQty", 0}, {"itemIds", {"roti"}}}}, "Jumlah unit minimal 1"},
           {"type", "GRATIS", "Jenis promo tidak dikenal"},
       }) {
    Json body = bundle;
    body[c.field] = c.value;
    auto refused = shop.call("POST", "/promos", body);
    EXPECT_EQ(refused.status, 400) << c.field;
    EXPECT_EQ(refused.body["error"], c.error) << c.field;
  }

  auto created = shop.call("POST", "/promos", bundle);
  ASSERT_EQ(created.status, 201) << created.body.dump();
  std::string id = created.body["id"];
  auto rows = shop.rows("promos");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["name"], "Paket Sarapan");
  EXPECT_TRUE(rows[0]["description"].is_null());
  EXPECT_EQ(rows[0]["memberOnly"], true);  // bound to a customer category
  // Sent as midnight on 1 December at +07:00 and stored in UTC, 7 hours earlier, which falls on
  // the day before.
  EXPECT_EQ(rows[0]["startsAt"], "2026-11-30T17:00:00.000Z");
  ASSERT_EQ(rows[0]["rules"].size(), 2u);
  EXPECT_EQ(rows[0]["rules"][1]["itemIds"], Json({"roti"}));
  EXPECT_TRUE(rows[0]["rules"][0]["id"].is_string());

  Json off = bundle;
  off["isActive"] = false;
  ASSERT_EQ(shop.call("PATCH", "/promos/" + id, off).status, 200);
  EXPECT_EQ(shop.rows("promos")[0]["isActive"], false);

  ASSERT_EQ(shop.call("DELETE", "/promos/" + id).status, 204);
  EXPECT_FALSE(shop.rows("promos")[0]["deletedAt"].is_null());
  // The same bundle was accepted by the create, so the 404 comes from the tombstone and not from
  // the payload.
  EXPECT_EQ(shop.call("PATCH", "/promos/" + id, bundle).status, 404);
}
