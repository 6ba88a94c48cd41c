// A day at the counter without a connection, then the push: a cash sale, an order paid off in two
// steps and handed over, and a return of one line. Once pushed and pulled back, the device's stock
// equals the service's ledger. Then a cancel through the service puts the goods back everywhere.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/number_format.hpp"
#include "catalog/catalog_cache.hpp"
#include "contract/sale_money.hpp"
#include "counter_device.hpp"
#include "selling/sale_online.hpp"
#include "selling/sale_returns.hpp"
#include "service_process.hpp"
#include "sync/sync_engine.hpp"

using namespace lumbara;
using namespace lumbara::testing;
using lumbara::testing::CounterDevice;
using lumbara::testing::ServiceProcess;

namespace {

struct Counter : CounterDevice {
  using CounterDevice::CounterDevice;

  void pullEverything() {
    for (int tries = 0; tries < 5; ++tries) {
      auto pulled = run(puller->pullAll(*replica, PullOptions(), CancellationToken(), nullptr));
      if (pulled && pulled->drained) return;
    }
    FAIL() << "the pull never finished";
  }
  void pushEverything() {
    for (int round = 0; round < 10 && outstanding() > 0; ++round)
      (void)run(drainer->drainOutbox(replica, DrainOptions(), CancellationToken()));
    ASSERT_EQ(outstanding(), 0);
  }
  // Stock of an item as the cashier screen shows it.
  double stockOf(const std::string& itemId) {
    return on([&] {
      CatalogCache cache(*replicas);
      auto snapshot = cache.current();
      const CatalogRow* row = snapshot ? (*snapshot)->row(itemId) : nullptr;
      return row ? row->stock : -1.0;
    });
  }
  template <class F>
  auto write(F fn) {
    return on([&] { return replica->write(fn); });
  }
  Json sale(const std::string& id) {
    return on([&] { return *replica->read([&](ReplicaTx& tx) { return tx.get("sales", id).value_or(Json()); }); });
  }
};

double ledgerStock(const std::vector<Json>& movements, const std::string& itemId) {
  double stock = 0;
  for (const auto& row : movements)
    if (row["itemId"] == itemId) stock += row["delta"].get<double>();
  return stock;
}

}  // namespace

TEST(SaleEndToEnd, OfflineSalesPaymentsHandOverAndAReturnAgreeWithTheServiceLedger) {
  ServiceProcess service({"--seed-demo", "--demo-password", SAMPLE_PASSWORD});
  Counter counter(service.url(), service.url(), SAMPLE_OWNER, SAMPLE_PASSWORD);
  counter.pullEverything();

  // A stocked item sold by its base unit, and a customer for the order.
  Json unit, customer;
  counter.on([&] {
    (void)counter.replica->read([&](ReplicaTx& tx) {
      for (const auto& row : tx.all("itemUnits"))
        if (unit.is_null() && row["packSize"] == 1)
          for (const auto& movement : tx.all("stockMovements"))
            if (movement["itemId"] == row["itemId"] && movement["delta"].get<double>() >= 10) unit = row;
      customer = tx.all("customers").front();
    });
  });
  ASSERT_FALSE(unit.is_null());
  std::string itemId = unit["itemId"];
  double before = counter.stockOf(itemId);
  Rupiah price = unit["sellPrice"];

  auto request = [&](double qty, Rupiah paid) {
    SaleRequest sale;
    LineDraft line;
    line.itemId = itemId;
    line.unitId = unit["id"].get<std::string>();
    line.qty = qty;
    line.price = price;
    sale.items = {line};
    PaymentDraft payment;
    payment.amount = paid;
    sale.payments = {payment};
    return sale;
  };
  // Cash: two units, the customer paid with more and took the change; the sale keeps its total.
  SaleRequest cash = request(2, 2 * price);
  cash.pickedUpDate = businessDate(nowInstant());
  auto cashSale = counter.write([&](ReplicaTx& tx) { return enqueueSale(tx, cash); });
  ASSERT_TRUE(cashSale) << cashSale.error().message;
  // The order: three units promised for later with a down payment, paid off and handed over.
  SaleRequest order = request(3, price);
  order.customerId = customer["id"].get<std::string>();
  order.promiseDate = "2026-12-31";
  order.payments[0].note = "DP";
  auto orderSale = counter.write([&](ReplicaTx& tx) { return enqueueSale(tx, order); });
  ASSERT_TRUE(orderSale) << orderSale.error().message;
  std::string orderId = orderSale->sale["id"];
  EXPECT_EQ(counter.stockOf(itemId), before - 2) << "an order waiting for pickup keeps its goods on the shelf";
  PaymentDraft rest;
  rest.amount = 2 * price;
  ASSERT_TRUE(counter.write([&](ReplicaTx& tx) { return enqueueSalePayment(tx, orderId, rest); }));
  ASSERT_TRUE(counter.write([&](ReplicaTx& tx) { return enqueueSalePickup(tx, orderId, "2026-12-16"); }));
  EXPECT_EQ(saleOutstanding(counter.sale(orderId)), 0);
  // One unit of the cash sale comes back in good condition, its money back in cash.
  std::string cashId = cashSale->sale["id"];
  ReturnInput retur;
  retur.reason = "Salah ambil";
  retur.lines = {{cashSale->sale["items"][0]["id"], 1, "LAYAK", static_cast<double>(price)}};
  retur.refund = RefundInput{"CASH", std::nullopt, static_cast<double>(price)};
  auto returned = counter.write([&](ReplicaTx& tx) { return enqueueSaleReturn(tx, cashId, retur); });
  ASSERT_TRUE(returned) << returned.error().message;
  EXPECT_EQ(counter.stockOf(itemId), before - 4) << "2 sold, 3 handed over, 1 back, before the push";

  counter.pushEverything();
  counter.pullEverything();
  std::vector<Json> movements;
  counter.on([&] { (void)counter.replica->read([&](ReplicaTx& tx) { movements = tx.all("stockMovements"); }); });
  EXPECT_EQ(counter.stockOf(itemId), before - 4);
  EXPECT_EQ(ledgerStock(movements, itemId), before - 4) << "the service's FIFO ledger says the same";
  Json pushedCash = counter.sale(cashId);
  EXPECT_EQ(salePaidAmount(pushedCash), price) << "the refund came back from the service";
  EXPECT_EQ(saleOutstanding(pushedCash), 0);

  // Canceled through the service with the rest of the money back and the goods on the shelf.
  std::unique_ptr<SyncEngine> sync;
  counter.on([&] {
    sync = std::make_unique<SyncEngine>(counter.loop, *counter.replicas, *counter.tokens, *counter.status,
                                        *counter.puller, *counter.drainer, counter.data);
    ASSERT_TRUE(sync->startSync(counter.tenant));
  });
  SaleWriter writer(*counter.api, *sync);
  CancelInput cancel;
  cancel.reason = "Pelanggan batal";
  cancel.refundAmount = price + 1;
  auto tooMuch = counter.run(writer.cancelSale(cashId, cancel));
  ASSERT_FALSE(tooMuch);
  EXPECT_EQ(tooMuch.error().message, fmt::format("Melebihi uang yang sudah diterima ({})", formatIDR(price)));
  cancel.refundAmount = price;
  auto done = counter.run(writer.cancelSale(cashId, cancel));
  ASSERT_TRUE(done) << done.error().message;
  Json gone = counter.sale(cashId);
  EXPECT_TRUE(saleIsCanceled(gone)) << "the pull after the write brought the cancel";
  EXPECT_EQ(salePaidAmount(gone), 0);
  EXPECT_EQ(counter.stockOf(itemId), before - 3) << "the one unit still out came back; the order's three stay sold";
  counter.on([&] { sync.reset(); });
}
