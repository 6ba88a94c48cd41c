// The catalog's write endpoints: validation texts, permissions, tombstones and the pull afterwards.
#include <gtest/gtest.h>

#include "service_process.hpp"
#include "shop_client.hpp"

using namespace lumbara;
using lumbara::testing::ServiceProcess;
using lumbara::testing::Shop;

namespace {

struct Answer {
  int status = 0;
  Json body;
};

Answer call(httplib::Client& http, const std::string& token, const std::string& method, const std::string& path,
            const Json& body = Json::object()) {
  httplib::Headers headers = {{"Authorization", "Bearer " + token}};
  httplib::Result result = method == "POST"     ? http.Post(path, headers, body.dump(), "application/json")
                           : method == "PATCH"  ? http.Patch(path, headers, body.dump(), "application/json")
                           : method == "DELETE" ? http.Delete(path, headers)
                                                : http.Get(path, headers);
  if (!result) return {};
  return {result->status, result->body.empty() ? Json() : Json::parse(result->body, nullptr, false)};
}

Json unit(const std::string& name, int pack, long price, Json barcode = nullptr) {
  return {{"name", name}, {"packSize", pack}, {"sellPrice", price}, {"barcode", barcode}};
}

}  // namespace

TEST(CatalogRoutes, CategoriesBrandsAndItemsWithTheirRules) {
  ServiceProcess service;
  Shop shop(service, "katalog@contoh.id");
  auto owner = [&](const std::string& method, const std::string& path, const Json& body = Json::object()) {
    return call(shop.http, shop.token, method, path, body);
  };

  EXPECT_EQ(owner("POST", "/categories", {{"name", "  "}}).body["error"], "Nama kategori wajib diisi.");
  auto category = owner("POST", "/categories", {{"name", "Minuman"}});
  ASSERT_EQ(category.status, 201);
  EXPECT_EQ(owner("POST", "/categories", {{"name", "minuman "}}).body["error"], "Kategori \"minuman\" sudah ada.");
  std::string categoryId = category.body["id"];
  auto brand = owner("POST", "/brands", {{"categoryId", categoryId}, {"name", "Kopi Kapal"}});
  ASSERT_EQ(brand.status, 201);
  std::string brandId = brand.body["id"];

  Json item = {{"kind", "BARANG"},      {"brandId", brandId},
               {"name", "Kopi Sachet"}, {"code", " KS1 "},
               {"reorderPoint", 10},    {"units", {unit("pcs", 1, 2000, "8991234"), unit("renteng", 10, 18000)}}};
  Json noBase = item;
  noBase["units"] = {unit("renteng", 10, 18000)};
  EXPECT_EQ(owner("POST", "/items", noBase).body["error"], "Barang harus punya tepat satu satuan dasar (isi 1).");
  Json unnamed = item;
  unnamed["name"] = "";
  EXPECT_EQ(owner("POST", "/items", unnamed).body["error"], "Nama barang wajib diisi.");
  auto created = owner("POST", "/items", item);
  ASSERT_EQ(created.status, 201) << created.body.dump();
  std::string itemId = created.body["id"];

  Json twin = item;
  twin["name"] = "Kopi Lain";
  auto clash = owner("POST", "/items", twin);
  EXPECT_EQ(clash.status, 409);
  EXPECT_EQ(clash.body["error"], "Barcode \"8991234\" sudah dipakai Kopi Sachet.");

  auto items = shop.rows("items");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["code"], "KS1");
  auto units = shop.rows("itemUnits");
  ASSERT_EQ(units.size(), 2u);

  // An edit keeps the units sent with their id and retires the rest.
  Json edit = item;
  std::string pcsId;
  for (const auto& row : units)
    if (row["packSize"] == 1) pcsId = row["id"];
  edit["units"] = {{{"id", pcsId}, {"name", "pcs"}, {"packSize", 1}, {"sellPrice", 2500}, {"barcode", "8991234"}}};
  ASSERT_EQ(owner("PATCH", "/items/" + itemId, edit).status, 200);
  int live = 0;
  for (const auto& row : shop.rows("itemUnits")) {
    if (!row["deletedAt"].is_null()) continue;
    ++live;
    EXPECT_EQ(row["id"], pcsId);
    EXPECT_EQ(row["sellPrice"], 2500);
  }
  EXPECT_EQ(live, 1);

  // A brand with items stays; a deleted item is a tombstone with its units.
  EXPECT_EQ(owner("DELETE", "/brands/" + brandId).status, 409);
  EXPECT_EQ(owner("DELETE", "/items/" + itemId).status, 204);
  EXPECT_FALSE(shop.rows("items")[0]["deletedAt"].is_null());
  for (const auto& row : shop.rows("itemUnits")) EXPECT_FALSE(row["deletedAt"].is_null());
  EXPECT_EQ(owner("DELETE", "/items/" + itemId).status, 404);
  EXPECT_EQ(owner("DELETE", "/brands/" + brandId).status, 204);
  EXPECT_EQ(owner("DELETE", "/categories/" + categoryId).status, 204);

  // A cashier may not change the catalog.
  auto roles = owner("GET", "/assignable-roles");
  std::string kasirRole;
  for (const auto& role : roles.body["roles"])
    if (role["code"] == "KASIR") kasirRole = role["id"];
  ASSERT_EQ(owner("POST", "/users",
                  {{"name", "Citra"}, {"email", "citra@katalog.id"}, {"roleId", kasirRole}, {"password", "kasir12345"}})
                .status,
            201);
  auto login = shop.http.Post(
      "/auth/login",
      Json{{"email", "citra@katalog.id"}, {"password", "kasir12345"}, {"device", {{"name", "HP"}}}}.dump(),
      "application/json");
  ASSERT_TRUE(login);
  std::string kasirToken = Json::parse(login->body)["token"];
  EXPECT_EQ(call(shop.http, kasirToken, "POST", "/categories", {{"name", "Rokok"}}).status, 403);
  EXPECT_EQ(call(shop.http, kasirToken, "POST", "/items", item).status, 403);
}
