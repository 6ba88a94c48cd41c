// The window's cart through the command table: changes are published, the draft is written a
// moment after the last change and comes back after a restart, open bills park and reopen a cart.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/core.hpp"
#include "app/core_fixture.hpp"
#include "base/test_support.hpp"
#include "contract/tables.hpp"
#include "store/replica_store.hpp"

using namespace lumbara;
using lumbara::testing::call;

namespace {

// Collects the payloads of cart events as the core publishes them. The sink runs on the core's
// loop thread while the test reads from its own, so both sides take the mutex. The sink captures
// this object by address, so an Events must be declared before the core that uses it and be
// destroyed after it.
struct Events {
  std::mutex mutex;
  std::vector<Json> carts;
  CoreEventSink sink() {
    return [this](std::string_view name, const Json& payload) {
      std::lock_guard lock(mutex);
      // Other events are dropped, so the size of the vector counts cart changes alone.
      if (name == "cart") carts.push_back(payload);
    };
  }
};

// Starts a core on the given folder with one open replica holding a single sellable unit: barcode
// 899123 at a price of 5000. Calling it again on the same folder puts the same rows under the same
// ids, while whatever the earlier core stored there is still present.
std::unique_ptr<Core> openShop(const std::filesystem::path& dir, Events& events) {
  auto core = Core::create({dir, "", 1, events.sink()});
  EXPECT_TRUE(core) << core.error().message;
  Core& c = **core;
  // The replica has to be open before the seeding below, which asks for the open one.
  EXPECT_TRUE(call(c, "openReplica", Json::parse(R"(["t1"])")));
  Result<void> seeded =
      c.loop()
          .invoke([&c] {
            // The services belong to code on the loop, so the write is handed to it. The test
            // blocks until it has finished, which keeps the captured reference valid.
            auto replica = c.replicas().getOpenReplica();
            return replica->write([](ReplicaTx& tx) {
              tx.put(tables::CATEGORIES, Json{{"id", "minum"}, {"name", "Minuman"}, {"deletedAt", nullptr}});
              tx.put(tables::BRANDS,
                     Json{{"id", "b1"}, {"categoryId", "minum"}, {"name", "Sosro"}, {"deletedAt", nullptr}});
              tx.put(tables::ITEMS, Json{{"id", "teh"},
                                         {"kind", "JASA"},
                                         {"brandId", "b1"},
                                         {"name", "Teh Botol"},
                                         {"deletedAt", nullptr}});
              tx.put(tables::ITEM_UNITS, Json{{"id", "botol"},
                                              {"itemId", "teh"},
                                              {"name", "botol"},
                                              {"packSize", 1},
                                              {"sellPrice", 5000},
                                              {"barcode", "899123"},
                                              {"deletedAt", nullptr}});
            });
          })
          .get();
  EXPECT_TRUE(seeded);
  return std::move(*core);
}

}  // namespace

TEST(CoreCart, TheDraftOutlivesARestartAndBillsParkTheCart) {
  lumbara::testing::TempDir dir;
  {
    Events events;
    auto core = openShop(dir.path(), events);
    ASSERT_TRUE(call(*core, "cartRestoreDraft"));  // nothing stored yet
    auto scanned = call(*core, "cartScan", Json::parse(R"(["899123"])"));
    ASSERT_TRUE(scanned) << scanned.error().message;
    EXPECT_EQ((*scanned)["hit"], true);
    EXPECT_EQ((*call(*core, "cartScan", Json::parse(R"(["000"])")))["hit"], false);
    // A cart line is addressed by item id and unit id joined with a colon.
    ASSERT_TRUE(call(*core, "cartSetQty", Json::parse(R"(["teh:botol", 3])")));
    {
      std::lock_guard lock(events.mutex);
      // Two events for four calls: the scan that hit and the new quantity. Restoring with no draft
      // and scanning an unknown barcode publish nothing. The total is 3 × 5000 = 15000.
      ASSERT_EQ(events.carts.size(), 2u);
      EXPECT_EQ(events.carts.back()["totals"]["total"], 15000);
    }
    // The draft is written only a moment after the last change, so reading it at once could find
    // none.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    auto draft = call(*core, "getKasirDraft");
    ASSERT_TRUE(draft);
    EXPECT_EQ((*draft)["bill"]["id"], "draft");
    EXPECT_EQ((*draft)["bill"]["lines"][0]["qty"], 3);
  }
  // The block above has closed the first core, so the second one opens the folder as after a
  // restart.
  Events events;
  auto core = openShop(dir.path(), events);
  // The stored draft does not come back by itself; the cart stays empty until cartRestoreDraft is
  // called.
  EXPECT_EQ((*call(*core, "cartState"))["lines"].size(), 0u);
  ASSERT_TRUE(call(*core, "cartRestoreDraft"));
  Json cart = *call(*core, "cartState");
  ASSERT_EQ(cart["lines"].size(), 1u);
  EXPECT_EQ(cart["lines"][0]["qty"], 3);

  EXPECT_EQ(call(*core, "cartSaveBill", Json::parse(R"(["   "])")).error().message, "Nama bill wajib diisi.");
  // Outer spaces are trimmed and inner runs shrink to one, which is why the name of spaces alone
  // above counts as missing.
  EXPECT_EQ(*call(*core, "cartSaveBill", Json::parse(R"(["  Meja   7 "])")), "Bill \"Meja 7\" disimpan.");
  EXPECT_EQ((*call(*core, "cartState"))["lines"].size(), 0u);
  auto rows = *call(*core, "cartOpenBillRows");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["amount"], 15000);
  std::string id = rows[0]["id"];

  // A filled cart blocks opening a bill, so its lines cannot be overwritten; after cartClear the
  // same call succeeds.
  ASSERT_TRUE(call(*core, "cartAdd", Json::array({"teh"})));
  EXPECT_EQ(call(*core, "cartOpenBill", Json::array({id})).error().message,
            "Keranjang masih terisi — simpan sebagai bill atau kosongkan dulu sebelum membuka bill lain.");
  ASSERT_TRUE(call(*core, "cartClear"));
  ASSERT_TRUE(call(*core, "cartOpenBill", Json::array({id})));
  cart = *call(*core, "cartState");
  EXPECT_EQ(cart["billNotice"], "Bill Meja 7 — simpan lagi untuk memperbarui, atau simpan transaksi untuk menutupnya.");
  // The cart now belongs to the opened bill, so saving updates that bill and the list still has
  // one row.
  EXPECT_EQ(*call(*core, "cartSaveBill", Json::array({"Meja 7"})), "Bill \"Meja 7\" diperbarui.");
  EXPECT_EQ((*call(*core, "cartOpenBillRows")).size(), 1u);
  EXPECT_EQ(*call(*core, "cartDeleteBill", Json::array({id})), "Bill \"Meja 7\" dihapus.");
}
