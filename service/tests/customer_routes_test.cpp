// Customers written from the customer page: created once under the device's id, checked as the
// form checks them, edited and switched off, deleted as a tombstone, with lifetime figures over
// every sale the store holds.
#include <gtest/gtest.h>

#include "base/money.hpp"
#include "service_process.hpp"
#include "shop_client.hpp"

using namespace lumbara;
using lumbara::testing::ServiceProcess;
using lumbara::testing::Shop;

namespace {

// Returns a copy, so a caller must fetch again after a change. Deleted customers are found too,
// since their rows are still pulled. An unknown id gives a null Json, on which the field checks
// fail instead of crashing.
Json customerRow(Shop& shop, const std::string& id) {
  for (auto& row : shop.rows("customers"))
    if (row["id"] == id) return row;
  return Json();
}

// Builds a sale event that shares its id with the sale and derives the nota and line id from it.
// The single line names no item and has quantity 1, so the sale's total equals the price.
Json saleFor(const std::string& id, const std::string& customerId, Rupiah price, const std::string& day) {
  return {{"id", id},
          {"kind", "sale.create"},
          {"sale",
           {{"id", id},
            {"nota", "N-" + id},
            {"customerId", customerId},
            {"items", Json::array({{{"id", id + "-1"},
                                    {"itemId", nullptr},
                                    {"name", "Jasa"},
                                    {"qty", 1},
                                    {"price", price},
                                    {"modifiers", Json::array()}}})},
            {"payments", Json::array()},
            {"orderDate", day},
            {"pickedUpDate", day},
            {"occurredAt", day + "T03:00:00.000Z"}}}};
}

}  // namespace

TEST(CustomerRoutes, CreateEditSwitchOffDeleteAndLifetimeFigures) {
  ServiceProcess service;
  Shop shop(service, "ani@contoh.id");
  // The caller picks the id, which lets the service recognise a repeated create and answer 200
  // instead of 201.
  const std::string id = "0c000000-0000-7000-8000-000000000001";
  // The padded name and the empty email are there to be normalised, to "Bu Rina" and null.
  Json form = {{"id", id}, {"name", "  Bu Rina "}, {"phone", "0813-1111-2222"}, {"email", ""}};
  EXPECT_EQ(shop.call("POST", "/customers", form).status, 201);
  EXPECT_EQ(shop.call("POST", "/customers", form).status, 200) << "the same create again";
  Json row = customerRow(shop, id);
  EXPECT_EQ(row["name"], "Bu Rina");
  EXPECT_TRUE(row["email"].is_null());
  // The form never sent this field, so true is the default for a new customer.
  EXPECT_EQ(row["active"], true);

  // "12a" breaks the rule twice: it holds a letter and is shorter than six characters.
  auto refused = shop.call("POST", "/customers", {{"id", "0c02"}, {"name", "X"}, {"identityNumber", "12a"}});
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body["error"], "No. identitas hanya boleh angka (6–20 digit)");
  // The name is valid here, so the refusal comes from the unknown tier id.
  EXPECT_EQ(shop.call("PATCH", "/customers/" + id, {{"name", "Rina"}, {"agentTierId", "nope"}}).status, 400);

  ASSERT_EQ(shop.call("PATCH", "/customers/" + id, {{"name", "Rina"}, {"phone", "0813"}, {"active", false}}).status,
            204);
  row = customerRow(shop, id);
  EXPECT_EQ(row["name"], "Rina");
  EXPECT_EQ(row["active"], false);

  ASSERT_EQ(shop.push(Json::array(
                {saleFor("5a01", id, 30000, "2026-11-02"), saleFor("5a02", id, 20000, "2026-12-10")}))[0]["status"],
            "accepted");
  auto stats = shop.call("GET", "/customers/stats");
  ASSERT_EQ(stats.status, 200);
  ASSERT_EQ(stats.body["stats"].size(), 1u);
  // The total is 30000 + 20000 = 50000, although neither sale carries a payment. The first and
  // last visits are the two order dates. The whole object is compared, so an extra field would
  // fail too.
  EXPECT_EQ(stats.body["stats"][0], (Json{{"customerId", id},
                                          {"orderCount", 2},
                                          {"totalSpend", 50000},
                                          {"firstVisit", "2026-11-02"},
                                          {"lastVisit", "2026-12-10"}}));

  EXPECT_EQ(shop.call("DELETE", "/customers/" + id).status, 204);
  EXPECT_TRUE(customerRow(shop, id)["deletedAt"].is_string()) << "a tombstone: sales keep the name";
  // The row still exists, but a deleted customer cannot be deleted again.
  EXPECT_EQ(shop.call("DELETE", "/customers/" + id).status, 404);
}
