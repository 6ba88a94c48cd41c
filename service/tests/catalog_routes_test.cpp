// The catalog's write endpoints: validation texts, permissions, tombstones and the pull afterwards.
#include <gtest/gtest.h>

#include "service_process.hpp"
#include "shop_client.hpp"

using namespace lumbara;
using lumbara::testing::ServiceProcess;
using lumbara::testing::Shop;

namespace {

// A unit without a barcode is still sent with an explicit null. The pack size counts base units,
// so 1 marks the base unit itself.
Json unit(const std::string& name, int pack, long price, Json barcode = nullptr) {
  return {{"name", name}, {"packSize", pack}, {"sellPrice", price}, {"barcode", barcode}};
}

}  // namespace

// Follows one item from its category and brand to its tombstone. The order matters: each refusal
// is tried while the rows it depends on exist, and the brand goes only after its item.
TEST(CatalogRoutes, CategoriesBrandsAndItemsWithTheirRules) {
  ServiceProcess service;
  Shop shop(service, "katalog@contoh.id");
  auto owner = [&](const std::string& method, const std::string& path, const Json& body = Json::object()) {
    return shop.call(method, path, body);
  };

  // A name of spaces alone counts as empty, so it gets the "required" text.
  EXPECT_EQ(owner("POST", "/categories", {{"name", "  "}}).body["error"], "Nama kategori wajib diisi.");
  auto category = owner("POST", "/categories", {{"name", "Minuman"}});
  ASSERT_EQ(category.status, 201);
  // The duplicate check ignores case and outer spaces: "minuman " clashes with "Minuman", and the
  // message quotes the trimmed input, not the stored name.
  EXPECT_EQ(owner("POST", "/categories", {{"name", "minuman "}}).body["error"], "Kategori \"minuman\" sudah ada.");
  std::string categoryId = category.body["id"];
  auto brand = owner("POST", "/brands", {{"categoryId", categoryId}, {"name", "Kopi Kapal"}});
  ASSERT_EQ(brand.status, 201);
  std::string brandId = brand.body["id"];

  // The spaces around the code are deliberate: the pulled row must hold "KS1". One renteng is 10
  // pcs, and only pcs carries a barcode.
  Json item = {{"kind", "BARANG"},      {"brandId", brandId},
               {"name", "Kopi Sachet"}, {"code", " KS1 "},
               {"reorderPoint", 10},    {"units", {unit("pcs", 1, 2000, "8991234"), unit("renteng", 10, 18000)}}};
  Json noBase = item;
  // Only the pack of 10 is left, so there are zero base units where exactly one is required.
  noBase["units"] = {unit("renteng", 10, 18000)};
  EXPECT_EQ(owner("POST", "/items", noBase).body["error"], "Barang harus punya tepat satu satuan dasar (isi 1).");
  Json unnamed = item;
  unnamed["name"] = "";
  EXPECT_EQ(owner("POST", "/items", unnamed).body["error"], "Nama barang wajib diisi.");
  auto created = owner("POST", "/items", item);
  ASSERT_EQ(created.status, 201) << created.body.dump();
  std::string itemId = created.body["id"];

  // The twin differs only in name, so it repeats the barcode of the pcs unit. The refusal has to
  // name the item that already holds it.
  Json twin = item;
  twin["name"] = "Kopi Lain";
  auto clash = owner("POST", "/items", twin);
  EXPECT_EQ(clash.status, 409);
  EXPECT_EQ(clash.body["error"], "Barcode \"8991234\" sudah dipakai Kopi Sachet.");

  auto items = shop.rows("items");
  // Four item posts were made, but the three refused ones must leave no row behind.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["code"], "KS1");
  auto units = shop.rows("itemUnits");
  ASSERT_EQ(units.size(), 2u);

  // An edit keeps the units sent with their id and retires the rest.
  Json edit = item;
  // The base unit is found by its pack size, so the test does not lean on the order of the pulled
  // rows.
  std::string pcsId;
  for (const auto& row : units)
    if (row["packSize"] == 1) pcsId = row["id"];
  // Only pcs is sent, with its id and a price raised from 2000 to 2500. It keeps its barcode,
  // which must not count as a clash with itself.
  edit["units"] = {{{"id", pcsId}, {"name", "pcs"}, {"packSize", 1}, {"sellPrice", 2500}, {"barcode", "8991234"}}};
  ASSERT_EQ(owner("PATCH", "/items/" + itemId, edit).status, 200);
  int live = 0;
  for (const auto& row : shop.rows("itemUnits")) {
    // The pull also returns retired units. Without this skip, the renteng row would fail the id
    // check below.
    if (!row["deletedAt"].is_null()) continue;
    ++live;
    EXPECT_EQ(row["id"], pcsId);
    EXPECT_EQ(row["sellPrice"], 2500);
  }
  // The count proves that renteng was retired and pcs kept; the loop alone would also pass with no
  // live unit at all.
  EXPECT_EQ(live, 1);

  // A brand with items stays; a deleted item is a tombstone with its units.
  EXPECT_EQ(owner("DELETE", "/brands/" + brandId).status, 409);
  // Once the item is a tombstone it no longer holds the brand, so the brand delete refused with
  // 409 above succeeds below.
  EXPECT_EQ(owner("DELETE", "/items/" + itemId).status, 204);
  EXPECT_FALSE(shop.rows("items")[0]["deletedAt"].is_null());
  // This covers both units: renteng, retired by the edit, and pcs, retired with the item.
  for (const auto& row : shop.rows("itemUnits")) EXPECT_FALSE(row["deletedAt"].is_null());
  // A tombstone counts as missing for a second delete, though its row is still pulled.
  EXPECT_EQ(owner("DELETE", "/items/" + itemId).status, 404);
  EXPECT_EQ(owner("DELETE", "/brands/" + brandId).status, 204);
  EXPECT_EQ(owner("DELETE", "/categories/" + categoryId).status, 204);

  // A cashier may not change the catalog.
  std::string kasirToken = shop.signedInMember("citra@katalog.id", "KASIR");
  EXPECT_EQ(shop.call("POST", "/categories", {{"name", "Rokok"}}, kasirToken).status, 403);
  // The item still names the brand deleted above, yet the answer is about the role, not the
  // content.
  EXPECT_EQ(shop.call("POST", "/items", item, kasirToken).status, 403);
}

// Builds two ingredients and a drink, then a recipe and a size group on top of them. Later steps
// reuse the ids from earlier ones, so the order of the blocks matters.
TEST(CatalogRoutes, RecipesAndModifierGroups) {
  ServiceProcess service;
  Shop shop(service, "kopi@contoh.id");
  auto owner = [&](const std::string& method, const std::string& path, const Json& body = Json::object()) {
    return shop.call(method, path, body);
  };
  std::string categoryId = owner("POST", "/categories", {{"name", "Kopi"}}).body["id"];
  std::string brandId = owner("POST", "/brands", {{"categoryId", categoryId}, {"name", "Racikan"}}).body["id"];
  // Creates an item with a single base unit and returns both ids. The unit's id is looked up in
  // the pulled rows by the item's id. Ingredients (BAHAN) get price 0, other kinds 15000.
  auto make = [&](const std::string& name, const std::string& kind, const std::string& unitName) {
    auto made = owner("POST", "/items",
                      {{"kind", kind},
                       {"brandId", brandId},
                       {"name", name},
                       {"units", {unit(unitName, 1, kind == "BAHAN" ? 0 : 15000)}}});
    std::string id = made.body["id"];
    for (const auto& row : shop.rows("itemUnits"))
      if (row["itemId"] == id) return std::pair{id, row["id"].get<std::string>()};
    throw std::runtime_error("unit missing");
  };
  auto [beans, gram] = make("Biji Kopi", "BAHAN", "gram");
  auto [milk, ml] = make("Susu", "BAHAN", "ml");
  auto [latte, cup] = make("Kopi Susu", "JASA", "gelas");

  // The recipe's rules, line by line, then the accepted recipe replacing the old one.
  struct Case {
    // Posted as they are under "lines"; the messages count them from 1.
    Json lines;
    std::string error;
  };
  // In order: no unit, the same ingredient twice, a quantity of 0, and a unit of another
  // ingredient. The last pairs milk with the gram unit of the beans and gets the same text as a
  // missing unit.
  for (const auto& c : std::vector<Case>{
           {{{{"ingredientId", beans}, {"qty", 18}}}, "Bahan dan satuan wajib dipilih pada bahan ke-1."},
           {{{{"ingredientId", beans}, {"qty", 18}, {"unitId", gram}},
             {{"ingredientId", beans}, {"qty", 1}, {"unitId", gram}}},
            "Bahan yang sama ditulis dua kali pada bahan ke-2."},
           {{{{"ingredientId", milk}, {"qty", 0}, {"unitId", ml}}}, "Jumlah bahan harus lebih dari 0 pada bahan ke-1."},
           {{{{"ingredientId", milk}, {"qty", 10}, {"unitId", gram}}},
            "Bahan dan satuan wajib dipilih pada bahan ke-1."},
       })
    EXPECT_EQ(owner("PUT", "/items/" + latte + "/komposisi", {{"lines", c.lines}}).body["error"], c.error);
  // The quantity 150.5 shows that fractions are accepted in a recipe.
  Json recipe = {{{"ingredientId", beans}, {"qty", 18}, {"unitId", gram}},
                 {{"ingredientId", milk}, {"qty", 150.5}, {"unitId", ml}}};
  ASSERT_EQ(owner("PUT", "/items/" + latte + "/komposisi", {{"lines", recipe}}).status, 204);
  ASSERT_EQ(owner("PUT", "/items/" + latte + "/komposisi", {{"lines", recipe}}).status, 204);
  int live = 0;
  // Each live line adds 1. If the second save had added lines instead of replacing them, the sum
  // would be 4.
  for (const auto& line : shop.rows("recipeLines")) live += line["deletedAt"].is_null();
  EXPECT_EQ(live, 2) << "saving again replaces the lines";
  auto refused = owner("DELETE", "/items/" + beans);
  EXPECT_EQ(refused.status, 409);
  // The count is of recipes using the beans, not of saves: two saves of one drink still give 1.
  EXPECT_EQ(refused.body["error"], "Tidak bisa dihapus: dipakai di 1 komposisi (Kopi Susu)");

  // A shared size group with two options, one with its own recipe, tied to the drink.
  EXPECT_EQ(owner("POST", "/modifier-groups", {{"name", "Ukuran"}, {"minPick", 2}, {"maxPick", 1}}).body["error"],
            "Maksimal pilih tidak boleh di bawah minimalnya.");
  std::string size = owner("POST", "/modifier-groups", {{"name", "Ukuran"}, {"minPick", 1}, {"maxPick", 1}}).body["id"];
  // The fraction in 5000.4 is there on purpose: the pulled option must hold the whole amount 5000.
  std::string large = owner("POST", "/modifier-groups/" + size + "/options",
                            {{"name", "Large"}, {"priceDelta", 5000.4}, {"position", 1}})
                          .body["id"];
  ASSERT_EQ(owner("PUT", "/modifier-options/" + large + "/komposisi",
                  {{"lines", {{{"ingredientId", milk}, {"qty", 60}, {"unitId", ml}}}}})
                .status,
            204);
  ASSERT_EQ(owner("PUT", "/items/" + latte + "/pilihan", {{"groupIds", {size}}}).status, 204);
  auto ties = shop.rows("itemModifierGroups");
  ASSERT_EQ(ties.size(), 1u);
  EXPECT_EQ(ties[0]["groupId"], size);
  for (const auto& option : shop.rows("modifierOptions")) EXPECT_EQ(option["priceDelta"], 5000);

  // Deleting the group retires its options and ties; its options answer as gone.
  EXPECT_EQ(owner("DELETE", "/modifier-groups/" + size).status, 204);
  for (const auto& tie : shop.rows("itemModifierGroups")) EXPECT_FALSE(tie["deletedAt"].is_null());
  // The option was never deleted by itself. Deleting its group retired it, so a rename is refused.
  EXPECT_EQ(owner("PATCH", "/modifier-options/" + large, {{"name", "XL"}}).body["error"],
            "Pilihan ini sudah dihapus dari perangkat lain.");
}
