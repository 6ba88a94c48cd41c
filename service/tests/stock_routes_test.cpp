// Stock corrections, write-offs and a layer's cost through the service: first in, first out, with
// the texts a shop sees.
#include <gtest/gtest.h>

#include "service_process.hpp"
#include "shop_client.hpp"

using namespace lumbara;
using lumbara::testing::ServiceProcess;
using lumbara::testing::Shop;

TEST(StockRoutes, CorrectionsWriteOffsAndLayerCosts) {
  ServiceProcess service;
  Shop shop(service, "stok@contoh.id");
  // Category, brand and item are created in this order because each request carries the id
  // answered by the one before.
  std::string categoryId = shop.call("POST", "/categories", {{"name", "Sembako"}}).body["id"];
  std::string brandId = shop.call("POST", "/brands", {{"categoryId", categoryId}, {"name", "Umum"}}).body["id"];
  // The extra braces around the unit make `units` an array of one object. With a packSize of 1, a
  // piece is also the base unit in which the deltas below count.
  auto item = [&](const std::string& name, const std::string& kind) {
    return shop
        .call("POST", "/items",
              {{"kind", kind},
               {"brandId", brandId},
               {"name", name},
               {"units", {{{"name", "pcs"}, {"packSize", 1}, {"sellPrice", 2000}, {"barcode", nullptr}}}}})
        .body["id"]
        .get<std::string>();
  };
  std::string gula = item("Gula", "BARANG"), antar = item("Ongkos Antar", "JASA");
  auto adjust = [&](const std::string& id, const Json& body) {
    return shop.call("POST", "/stock/" + id + "/adjustments", body);
  };

  // A reason of one space counts as empty. The delta and cost are filled in, so the reason is all
  // that can be refused.
  EXPECT_EQ(adjust(gula, {{"delta", 10}, {"unitCost", 1000}, {"reason", " "}}).body["error"], "Alasan wajib diisi.");
  // Only incoming stock has to bring a cost: the correction by -12 further down passes without
  // one.
  EXPECT_EQ(adjust(gula, {{"delta", 10}, {"reason", "Stok awal"}}).body["error"],
            "Isi harga modal per satuan dasar untuk stok yang masuk.");
  EXPECT_EQ(adjust(gula, {{"delta", 0}, {"reason", "x"}}).body["error"], "Perubahan tidak boleh 0.");
  EXPECT_EQ(adjust(antar, {{"delta", 1}, {"unitCost", 1}, {"reason", "x"}}).body["error"], "Jasa tidak punya stok.");

  // The stock must be exactly 10 afterwards, which also shows that the refused corrections above
  // moved nothing.
  auto first = adjust(gula, {{"delta", 10}, {"unitCost", 1000}, {"reason", "Stok awal"}});
  ASSERT_EQ(first.status, 201) << first.body.dump();
  EXPECT_EQ(first.body["stock"], 10);
  EXPECT_EQ(adjust(gula, {{"delta", 5.5}, {"unitCost", 1300}, {"reason", "Hasil hitung fisik"}}).body["stock"], 15.5);
  // 15.5 - 12 = 3.5: the first layer's 10 are used up and 2 of the second layer's 5.5 go too.
  EXPECT_EQ(adjust(gula, {{"delta", -12}, {"reason", "Salah input"}, {"note", "dobel"}}).body["stock"], 3.5);
  // A write-off names a positive quantity, and the ledger row carries it as a delta of -1.
  auto written = shop.call("POST", "/stock/" + gula + "/writeoffs", {{"qty", 1}, {"reason", "Rusak / pecah"}});
  EXPECT_EQ(written.body["stock"], 2.5);
  EXPECT_EQ(shop.call("POST", "/stock/" + gula + "/writeoffs", {{"qty", -1}, {"reason", "x"}}).body["error"],
            "Jumlah barang rusak minimal 1.");

  // Out of the oldest layer first: 10 at 1.000, then 2 at 1.300; the write-off from the second.
  std::string laterLayer;
  // Comparing vectors checks the order of the rows as well as their content.
  std::vector<std::tuple<std::string, double, long>> out;
  for (const auto& row : shop.rows("stockMovements")) {
    double delta = row["delta"].get<double>();
    // An incoming row is itself the layer, so its id names the layer. The sign test matters
    // because goods taken from that layer also carry a unitCost of 1300.
    if (delta > 0 && row["unitCost"] == 1300) laterLayer = row["id"];
    if (delta < 0) out.emplace_back(row["type"], delta, row["unitCost"].get<long>());
  }
  EXPECT_EQ(out, (std::vector<std::tuple<std::string, double, long>>{
                     {"KOREKSI", -10, 1000}, {"KOREKSI", -2, 1300}, {"RUSAK", -1, 1300}}));

  // Goods already left the later layer at its cost: its cost stays.
  auto refused = shop.call("PATCH", "/stock/movements/" + laterLayer + "/cost", {{"unitCost", 1200}});
  // The layer still holds 5.5 - 2 - 1 = 2.5, so partial use is already enough to fix its cost.
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.body["error"], "Harga modal tidak bisa diubah: stok ini sudah terpakai.");
  // A new item has a layer nothing was taken from, which is the case where the cost may still
  // change.
  std::string fresh = item("Kopi", "BARANG");
  adjust(fresh, {{"delta", 4}, {"unitCost", 900}, {"reason", "Stok awal"}});
  std::string opening;
  for (const auto& row : shop.rows("stockMovements"))
    if (row["itemId"] == fresh) opening = row["id"];
  // A 204 has no body to check, so the rows are pulled again to see the new cost.
  EXPECT_EQ(shop.call("PATCH", "/stock/movements/" + opening + "/cost", {{"unitCost", 950}}).status, 204);
  for (const auto& row : shop.rows("stockMovements"))
    if (row["id"] == opening) {
      EXPECT_EQ(row["unitCost"], 950);
    }
}
