// Stock moved by pushed sales, hand-overs and returns: first in, first out over the cost layers, once
// per hand-over, and never the same goods twice when devices push at the same time.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "base/id.hpp"
#include "catalog/stock_on_device.hpp"
#include "counter_device.hpp"
#include "db/pg.hpp"
#include "ledger_fixture.hpp"
#include "service_process.hpp"
#include "shop_client.hpp"
#include "stock/stock_ledger.hpp"

using namespace lumbara;
using namespace lumbara::service;
using lumbara::testing::CounterDevice;
using lumbara::testing::Ledger;
using lumbara::testing::ServiceProcess;
using lumbara::testing::Shop;

namespace {

Json line(const std::string& id, const std::string& itemId, double qty, Json unitId = nullptr,
          Json modifiers = Json::array()) {
  return {{"id", id}, {"itemId", itemId}, {"unitId", unitId}, {"qty", qty}, {"price", 1000}, {"modifiers", modifiers}};
}
Json sale(const std::string& id, Json lines, bool handedOver = true) {
  return {{"id", id},
          {"kind", "sale.create"},
          {"sale",
           {{"id", id},
            {"nota", "N-" + id},
            {"items", std::move(lines)},
            {"payments", Json::array()},
            {"orderDate", "2026-12-15"},
            {"pickedUpDate", handedOver ? Json("2026-12-15") : Json()},
            {"occurredAt", "2026-12-15T03:00:00.000Z"}}}};
}

// The rows of one item as (layer, delta, unit cost), in the order the ledger wrote them.
struct Row {
  Json layerId, delta, unitCost;
  bool operator==(const Row&) const = default;
};
std::vector<Row> rowsOf(Shop& shop, const std::string& itemId, const std::string& type) {
  std::vector<Row> rows;
  for (const auto& row : shop.rows("stockMovements"))
    if (row["itemId"] == itemId && row["type"] == type) rows.push_back({row["layerId"], row["delta"], row["unitCost"]});
  return rows;
}

// Every device (a thread with a connection of its own) pushes its batches one after another, all
// devices at once; the statuses of all results, or the body of a failed push.
std::vector<std::string> pushAtOnce(const ServiceProcess& service, const std::string& token,
                                    const std::vector<std::vector<Json>>& batchesOf) {
  std::vector<std::string> statuses;
  std::mutex guard;
  std::vector<std::thread> devices;
  for (const auto& batches : batchesOf)
    devices.emplace_back([&] {
      httplib::Client http("127.0.0.1", service.port());
      for (const auto& batch : batches) {
        auto answer = http.Post("/sync/push", {{"Authorization", "Bearer " + token}},
                                Json{{"pending", 0}, {"events", batch}}.dump(), "application/json");
        std::lock_guard lock(guard);
        if (!answer || answer->status != 200) {
          statuses.push_back(answer ? answer->body : "no answer");
          continue;
        }
        Json body = Json::parse(answer->body);
        for (const auto& result : body["results"]) statuses.push_back(result["status"]);
      }
    });
  for (auto& device : devices) device.join();
  return statuses;
}

}  // namespace

TEST(StockLedger, HandOversConsumeLayersOldestFirstAndReturnsComeBackAtTheirCost) {
  ServiceProcess service;
  Shop shop(service, "ani@contoh.id");
  Ledger ledger(service, shop.tenantId);
  std::string rice = ledger.item("beras");
  ledger.layer("A", rice, 2, 1000, "2026-01-01");
  ledger.layer("C", rice, 5, 1500, "2026-01-03");
  ledger.layer("B", rice, 3, 1200, "2026-01-02");

  // Six span three layers and leave the newest partly open; five more run the shelf dry.
  ASSERT_EQ(shop.push(Json::array({sale("s1", Json::array({line("s1-1", rice, 6)}))}))[0]["status"], "accepted");
  ASSERT_EQ(shop.push(Json::array({sale("s2", Json::array({line("s2-1", rice, 5)}))}))[0]["status"], "accepted");
  EXPECT_EQ(
      rowsOf(shop, rice, "PENJUALAN"),
      (std::vector<Row>{{"A", -2, 1000}, {"B", -3, 1200}, {"C", -1, 1500}, {"C", -4, 1500}, {nullptr, -1, nullptr}}));

  // Two good units of the first sale come back at the cost of the layers they left, naming them;
  // damaged goods move no stock.
  Json retur = {{"id", "r1"},
                {"kind", "sale.return.create"},
                {"retur",
                 {{"id", "r1"},
                  {"saleId", "s1"},
                  {"returnDate", "2026-12-16"},
                  {"reason", "Salah beli"},
                  {"lines", Json::array({{{"id", "r1-1"}, {"saleItemId", "s1-1"}, {"qty", 2}, {"kondisi", "LAYAK"}},
                                         {{"id", "r1-2"}, {"saleItemId", "s1-1"}, {"qty", 1}, {"kondisi", "RUSAK"}}})},
                  {"occurredAt", "2026-12-16T03:00:00.000Z"}}}};
  ASSERT_EQ(shop.push(Json::array({retur}))[0]["status"], "accepted");
  std::vector<Json> back;
  for (const auto& row : shop.rows("stockMovements"))
    if (row["type"] == "BATAL") back.push_back(row);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0]["delta"], 1);
  EXPECT_EQ(back[0]["unitCost"], 1500);
  EXPECT_EQ(back[0]["originLayerId"], "C");
  EXPECT_EQ(back[1]["unitCost"], 1200);
  EXPECT_EQ(back[1]["originLayerId"], "B");
  EXPECT_EQ(back[1]["saleReturnLineId"], "r1-1");
  EXPECT_EQ(back[1]["saleItemId"], "s1-1");

  // The goods back on the shelf are the layers the next sale takes, being the only ones open.
  ASSERT_EQ(shop.push(Json::array({sale("s3", Json::array({line("s3-1", rice, 2)}))}))[0]["status"], "accepted");
  auto sold = rowsOf(shop, rice, "PENJUALAN");
  ASSERT_EQ(sold.size(), 7u);
  std::set<Json> consumed = {sold[5].layerId, sold[6].layerId};
  EXPECT_EQ(consumed, (std::set<Json>{back[0]["id"], back[1]["id"]}));

  // A return naming a line the sale does not have is refused and moves nothing.
  Json stranger = retur;
  stranger["id"] = stranger["retur"]["id"] = "r2";
  stranger["retur"]["lines"][0]["saleItemId"] = "nope";
  EXPECT_EQ(shop.push(Json::array({stranger}))[0]["status"], "rejected");
}

TEST(StockLedger, LinesFanOutThroughUnitsRecipesAndOptionsAndAnOrderMovesStockOnceAtPickup) {
  ServiceProcess service;
  Shop shop(service, "ani@contoh.id");
  Ledger ledger(service, shop.tenantId);
  std::string water = ledger.item("air"), coffee = ledger.item("kopi"), milk = ledger.item("susu");
  std::string latte = ledger.item("latte"), delivery = ledger.item("antar", "JASA");
  ledger.put("itemUnits", {{"id", "air-dus"}, {"itemId", water}, {"packSize", 12}});
  ledger.put("itemUnits", {{"id", "kopi-g"}, {"itemId", coffee}, {"packSize", 0.001}});
  ledger.put("recipeLines", {{"id", "r1"},
                             {"itemId", latte},
                             {"optionId", nullptr},
                             {"ingredientId", coffee},
                             {"qty", 18},
                             {"unitId", "kopi-g"},
                             {"deletedAt", nullptr}});
  ledger.put("recipeLines", {{"id", "r2"},
                             {"itemId", nullptr},
                             {"optionId", "extra-susu"},
                             {"ingredientId", milk},
                             {"qty", 0.2},
                             {"unitId", nullptr},
                             {"deletedAt", nullptr}});
  for (const auto& item : {water, coffee, milk}) ledger.layer("L-" + item, item, 100, 500, "2026-01-01");

  Json order =
      sale("o1",
           Json::array({line("o1-1", water, 2, "air-dus"),
                        line("o1-2", latte, 3, nullptr, Json::array({{{"id", "m1"}, {"optionId", "extra-susu"}}})),
                        line("o1-3", delivery, 1)}),
           false);
  ASSERT_EQ(shop.push(Json::array({order}))[0]["status"], "accepted");
  EXPECT_TRUE(shop.rows("stockMovements").size() == 3u) << "an order not yet handed over moves nothing";

  Json pickup = {{"id", "p1"}, {"kind", "sale.pickup"}, {"pickup", {{"saleId", "o1"}, {"pickedUpDate", "2026-12-16"}}}};
  Json again = pickup;
  again["id"] = "p2";  // handed over again on another device
  EXPECT_EQ(shop.push(Json::array({pickup, again}))[0]["status"], "accepted");
  EXPECT_EQ(rowsOf(shop, water, "PENJUALAN"), (std::vector<Row>{{"L-air", -24, 500}}));
  EXPECT_EQ(rowsOf(shop, coffee, "PENJUALAN"), (std::vector<Row>{{"L-kopi", -0.054, 500}}));
  EXPECT_EQ(rowsOf(shop, milk, "PENJUALAN"), (std::vector<Row>{{"L-susu", -0.6, 500}}));
  EXPECT_TRUE(rowsOf(shop, latte, "PENJUALAN").empty()) << "a composite has no stock of its own";
  EXPECT_TRUE(rowsOf(shop, delivery, "PENJUALAN").empty()) << "a service is not stock";
}

TEST(StockLedger, DevicesPushingAtOnceNeverTakeTheSameGoodsTwice) {
  ServiceProcess service;
  Shop shop(service, "ani@contoh.id");
  Ledger ledger(service, shop.tenantId);
  std::string rice = ledger.item("beras"), sugar = ledger.item("gula");
  ledger.layer("R1", rice, 5, 1000, "2026-01-01");
  ledger.layer("R2", rice, 5, 1100, "2026-01-02");
  ledger.layer("G1", sugar, 10, 900, "2026-01-01");

  // Each sale takes one of each, half the devices naming the goods in the opposite order.
  std::vector<std::vector<Json>> batchesOf(4);
  for (int device = 0; device < 4; ++device) {
    Json events = Json::array();
    for (int i = 0; i < 5; ++i) {
      std::string id = newId();
      Json lines = Json::array({line(id + "-r", rice, 1), line(id + "-g", sugar, 1)});
      if (device % 2) std::swap(lines[0], lines[1]);
      events.push_back(sale(id, lines));
    }
    batchesOf[device].push_back(events);
  }
  EXPECT_EQ(pushAtOnce(service, shop.token, batchesOf), std::vector<std::string>(20, "accepted"));

  std::map<std::string, double> taken;  // per layer, null for the shortage rows
  for (const auto& row : shop.rows("stockMovements"))
    if (row["type"] == "PENJUALAN")
      taken[row["itemId"].get<std::string>() + "/" +
            (row["layerId"].is_null() ? "-" : row["layerId"].get<std::string>())] -= row["delta"].get<double>();
  EXPECT_EQ(taken, (std::map<std::string, double>{
                       {"beras/R1", 5}, {"beras/R2", 5}, {"beras/-", 10}, {"gula/G1", 10}, {"gula/-", 10}}));
}

// Many sales pushed together take exactly what they would take one after another: each line out of
// its item's open layers oldest first (by date, not by name), partial layers carried to the next
// line, and a shortage once the shelf is empty.
TEST(StockLedger, SalesPushedTogetherTakeWhatTheyWouldOneAfterAnother) {
  ServiceProcess service;
  Shop shop(service, "ani@contoh.id");
  Ledger ledger(service, shop.tenantId);
  std::string rice = ledger.item("beras"), sugar = ledger.item("gula"), tea = ledger.item("teh");
  struct Layer {
    std::string id, itemId;
    double qty;
    std::string day;
  };
  std::vector<Layer> layers = {{"R1", rice, 4.5, "2026-01-01"},
                               {"R2", rice, 3, "2026-01-03"},
                               {"R3", rice, 10, "2026-01-02"},
                               {"G1", sugar, 2, "2026-01-01"}};  // no tea on the shelf at all
  for (const auto& l : layers) {
    auto done = recordLayer(*ledger.db, shop.tenantId,
                            IncomingLayer{.id = l.id,
                                          .itemId = l.itemId,
                                          .deltaMilli = static_cast<std::int64_t>(l.qty * 1000),
                                          .unitCost = 1000,
                                          .reason = "Stok awal",
                                          .occurredAt = l.day + "T00:00:00.000Z"});
    ASSERT_TRUE(done) << done.error().message;
  }

  // The reference: one line after another out of each item's layers by date.
  std::map<std::string, std::vector<std::pair<std::string, double>>> shelf = {
      {rice, {{"R1", 4.5}, {"R3", 10}, {"R2", 3}}}, {sugar, {{"G1", 2}}}, {tea, {}}};
  std::map<std::string, std::vector<std::pair<std::string, double>>> expected, got;  // per sale line
  const std::string items[] = {rice, sugar, tea};
  const double quantities[] = {0.5, 1, 2.25, 3};
  std::vector<Json> batches(2, Json::array());
  for (int s = 0; s < 40; ++s) {
    std::string id = newId();
    Json lines = Json::array();
    for (int l = 0; l <= s % 3; ++l) {
      std::string lineId = fmt::format("{}-{}", id, l);
      const std::string& itemId = items[(s + 2 * l) % 3];
      double wanted = quantities[(s * 7 + l) % 4];
      lines.push_back(line(lineId, itemId, wanted));
      for (auto& [layer, left] : shelf[itemId]) {
        double taken = std::min(left, wanted);
        if (taken <= 0) continue;
        expected[lineId].push_back({layer, taken});
        left -= taken;
        wanted -= taken;
      }
      if (wanted > 0) expected[lineId].push_back({"-", wanted});
    }
    batches[s < 25 ? 0 : 1].push_back(sale(id, lines));
  }
  for (const auto& batch : batches)
    for (const auto& result : shop.push(batch)) EXPECT_EQ(result["status"], "accepted") << result.dump();

  for (const auto& row : shop.rows("stockMovements"))
    if (row["type"] == "PENJUALAN")
      got[row["saleItemId"].get<std::string>()].push_back(
          {row["layerId"].is_null() ? "-" : row["layerId"].get<std::string>(), -row["delta"].get<double>()});
  EXPECT_EQ(got, expected);
  double shortOfTea = 0;
  for (const auto& [lineId, takes] : expected)
    for (const auto& [layer, qty] : takes) shortOfTea += layer == "-" ? qty : 0;
  EXPECT_GT(shortOfTea, 0) << "the case covers running out";
}

// Four devices sell the same twenty items at once, 500 sales in all. Whatever order the service
// applied them in, each item's goods left its layers oldest first: the cost of goods is what a
// reference FIFO gives for the quantity sold, no layer gave more than it held, and a device that
// pulls the ledger computes the stock the service holds.
TEST(StockLedger, FourDevicesSellingTheSameGoodsAgreeWithAReferenceFifo) {
  ServiceProcess service;
  Shop shop(service, "ani@contoh.id");
  Ledger ledger(service, shop.tenantId);
  struct Layer {
    std::string id;
    std::int64_t milli, cost;
  };
  std::map<std::string, std::vector<Layer>> shelf;  // per item, oldest first
  std::vector<std::string> items;
  for (int i = 0; i < 20; ++i) {
    std::string item = ledger.item(fmt::format("barang-{:02}", i));
    items.push_back(item);
    // Three layers of different sizes and costs, the later-named one older; some 48 units of each
    // item are sold, so most items end inside their last layer and every fifth runs short.
    const Layer layers[] = {{item + "-c", i % 5 == 0 ? 5 : 20 + i % 4, 1000 + 10 * i},
                            {item + "-b", 15, 1100 + 7 * i},
                            {item + "-a", 12 + i % 3, 1250 + 3 * i}};
    int day = 1;
    for (const auto& layer : layers) {
      ledger.layer(layer.id, item, layer.milli, layer.cost, fmt::format("2026-01-{:02}", day++));
      shelf[item].push_back({layer.id, layer.milli * 1000, layer.cost});
    }
  }

  std::map<std::string, std::int64_t> soldMilli;
  std::vector<std::vector<Json>> batchesOf(4);
  for (int device = 0; device < 4; ++device) {
    Json batch = Json::array();
    for (int s = 0; s < 125; ++s) {
      std::string id = newId();
      int n = device * 125 + s;
      const std::string& first = items[n % 20];
      const std::string& second = items[(n * 7 + 3) % 20];
      double qty = (n % 3 == 0) ? 0.5 : (n % 3 == 1 ? 1 : 1.25);
      Json lines = Json::array({line(id + "-1", first, qty), line(id + "-2", second, 1)});
      if (device % 2) std::swap(lines[0], lines[1]);  // the same goods named in the other order
      soldMilli[first] += static_cast<std::int64_t>(qty * 1000);
      soldMilli[second] += 1000;
      batch.push_back(sale(id, lines));
      if (batch.size() == 25) {
        batchesOf[device].push_back(batch);
        batch = Json::array();
      }
    }
  }
  ASSERT_EQ(pushAtOnce(service, shop.token, batchesOf), std::vector<std::string>(500, "accepted"));

  // The device's copy of the ledger, pulled whole.
  CounterDevice device(service.url(), service.url(), "ani@contoh.id", "rahasia123");
  auto pulled = device.run(device.puller->pullAll(*device.replica, PullOptions(), CancellationToken(), nullptr));
  ASSERT_TRUE(pulled && pulled->drained);
  std::vector<Json> movements = device.on([&] {
    std::vector<Json> rows;
    (void)device.replica->read([&](ReplicaTx& tx) { rows = tx.all("stockMovements"); });
    return rows;
  });
  MovementLedger onDevice;
  std::map<std::string, std::int64_t> takenOf;           // layer → thousandths taken
  std::map<std::string, std::int64_t> costOfGoodsMilli;  // item → thousandths of a rupiah
  for (const auto& row : movements) {
    auto facts = movementFactsOf(row);
    ASSERT_TRUE(facts) << row.dump();
    onDevice.add(*facts);
    if (row["type"] != "PENJUALAN") continue;
    if (facts->layerId) takenOf[*facts->layerId] -= facts->deltaMilli;
    costOfGoodsMilli[facts->itemId] += -facts->deltaMilli * facts->unitCost.value_or(0);
  }

  auto held = ledger.db->exec(
      "SELECT item_id, sum(delta_milli)::bigint AS milli FROM stock_movements "
      "WHERE tenant_id = $1 GROUP BY item_id",
      {shop.tenantId});
  ASSERT_TRUE(held);
  ASSERT_EQ(held->size(), items.size());
  for (std::size_t r = 0; r < held->size(); ++r) {
    std::string item = held->text(r, "item_id");
    SCOPED_TRACE(item);
    // The reference: the quantity sold taken from the layers oldest first, the rest short.
    std::int64_t wanted = soldMilli[item], onShelf = 0, cost = 0;
    for (const auto& layer : shelf[item]) {
      std::int64_t taken = std::min(wanted, layer.milli);
      EXPECT_EQ(takenOf[layer.id], taken) << layer.id;
      cost += taken * layer.cost;
      wanted -= taken;
      onShelf += layer.milli;
    }
    EXPECT_EQ(costOfGoodsMilli[item], cost);
    EXPECT_EQ(held->integer(r, "milli"), onShelf - soldMilli[item]);
    EXPECT_EQ(onDevice.sumMilli(item), held->integer(r, "milli")) << "the device computes the service's stock";
  }
  auto overdrawn = ledger.db->exec(
      "SELECT count(*) AS n FROM stock_movements WHERE tenant_id = $1 AND "
      "(remaining_milli < 0 OR remaining_milli > delta_milli AND delta_milli > 0)",
      {shop.tenantId});
  EXPECT_EQ(overdrawn->integer(0, "n"), 0);
}
