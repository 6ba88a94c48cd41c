// The shop's own lists behind payments and promotions: accounts that receive non-cash payments and
// customer categories, created with their checks, changed, and deleted as tombstones (a category
// only while nothing uses it).
#include <gtest/gtest.h>

#include "service_process.hpp"
#include "shop_client.hpp"

using namespace lumbara;
using lumbara::testing::ServiceProcess;
using lumbara::testing::Shop;

// Sends requests to a service started for the test and compares the status and error text of the
// answers; for accounts it also reads the stored row back. Each test walks one record through its
// life, so the order of steps matters: the id returned by the create is used in the later paths,
// and the last change comes after the delete because it has to be refused.
TEST(PaymentAccountRoutes, CreatedCheckedChangedAndDeleted) {
  ServiceProcess service;
  Shop shop(service, "ani@contoh.id");
  auto refused = shop.call("POST", "/payment-accounts", {{"method", "CASH"}, {"name", "Laci"}});
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body["error"], "Pilih metode pembayaran");
  EXPECT_EQ(shop.call("POST", "/payment-accounts", {{"method", "QRIS"}, {"name", " "}}).body["error"],
            "Nama rekening wajib diisi");

  auto created = shop.call("POST", "/payment-accounts",
                           {{"method", "TRANSFER"}, {"name", " BCA "}, {"detail", "BCA 123 a.n. Ani"}});
  ASSERT_EQ(created.status, 201);
  std::string id = created.body["id"];
  // Pulls the accounts again on every call, so each check sees the row as the latest request left
  // it; gives a null Json when no row has the id.
  auto row = [&] {
    for (auto& account : shop.rows("paymentAccounts"))
      if (account["id"] == id) return account;
    return Json();
  };
  EXPECT_EQ(row()["name"], "BCA");
  EXPECT_EQ(row()["active"], true);
  // The body leaves out detail, and the check below finds it null: a field missing from the PATCH
  // is cleared, not kept, so a caller has to send what it wants to keep.
  ASSERT_EQ(shop.call("PATCH", "/payment-accounts/" + id, {{"method", "TRANSFER"}, {"name", "BCA"}, {"active", false}})
                .status,
            204);
  EXPECT_EQ(row()["active"], false);
  EXPECT_TRUE(row()["detail"].is_null());
  EXPECT_EQ(shop.call("DELETE", "/payment-accounts/" + id).status, 204);
  EXPECT_TRUE(row()["deletedAt"].is_string()) << "old payments keep the account's name";
  auto gone = shop.call("PATCH", "/payment-accounts/" + id, {{"method", "TRANSFER"}, {"name", "BCA"}});
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(gone.body["error"], "Rekening ini sudah dihapus dari perangkat lain.");
}

TEST(CustomerCategoryRoutes, NamedRenamedAndKeptWhileInUse) {
  ServiceProcess service;
  Shop shop(service, "ani@contoh.id");
  // 41 characters is one past the limit of 40.
  EXPECT_EQ(shop.call("POST", "/customer-categories", {{"name", std::string(41, 'x')}}).body["error"],
            "Nama kategori maksimal 40 karakter");
  auto created = shop.call("POST", "/customer-categories", {{"name", " Pelajar "}});
  ASSERT_EQ(created.status, 201);
  std::string id = created.body["id"];
  EXPECT_EQ(shop.call("PATCH", "/customer-categories/" + id, {{"name", "Mahasiswa"}}).status, 204);
  const std::string customer = "0c000000-0000-7000-8000-000000000009";
  ASSERT_EQ(shop.call("POST", "/customers", {{"id", customer}, {"name", "Rina"}, {"categoryId", id}}).status, 201);
  auto inUse = shop.call("DELETE", "/customer-categories/" + id);
  EXPECT_EQ(inUse.status, 409);
  EXPECT_EQ(inUse.body["error"], "Kategori hanya bisa dihapus bila tidak ada pelanggan atau promo yang memakainya.");
  // Clearing categoryId removes the one use of the category, so the delete that got 409 just above
  // now succeeds.
  ASSERT_EQ(shop.call("PATCH", "/customers/" + customer, {{"name", "Rina"}, {"categoryId", nullptr}}).status, 204);
  EXPECT_EQ(shop.call("DELETE", "/customer-categories/" + id).status, 204);
  EXPECT_EQ(shop.call("PATCH", "/customer-categories/" + id, {{"name", "X"}}).body["error"],
            "Kategori ini sudah dihapus dari perangkat lain.");
}
