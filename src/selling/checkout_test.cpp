#include <gtest/gtest.h>

#include "contract/tables.hpp"
#include "device/credential.hpp"
#include "selling/checkout.hpp"
#include "selling/payment_panel.hpp"
#include "store/replica_fixture.hpp"
#include "store/replica_meta.hpp"

using namespace lumbara;
using Checkout = lumbara::testing::ReplicaFixture;

namespace {

SaleRequest cashSale() {
  SaleRequest request;
  request.cashierId = "u1";
  LineDraft line;
  line.itemId = "teh";
  line.unitId = "botol";
  line.qty = 2;
  line.price = 6000;
  line.priceOverride = true;
  request.items = {line};
  PaymentDraft paid;
  paid.amount = 12000;
  request.payments = {paid};
  request.promos = {{"p1", 500}, {"p0", 0}};
  request.discount = 500;
  request.ppn = PpnTerms{11, "INKLUSIF"};
  request.occurredAt = "2026-12-16T03:00:00.000Z";
  request.pickedUpDate = "2026-12-16";
  return request;
}

}  // namespace

TEST_F(Checkout, ASaleItsNumberAttributionsAndOutboxRecordCommitTogether) {
  auto noPrefix = write([](ReplicaTx& tx) { return enqueueSale(tx, cashSale()); });
  ASSERT_FALSE(noPrefix);
  EXPECT_EQ(noPrefix.error().message, SETTINGS_NOT_ON_DEVICE);

  ASSERT_TRUE(write([](ReplicaTx& tx) {
    tx.put(tables::TENANT_SETTINGS, Json{{"tenantId", "t1"}, {"notaPrefix", "LB"}});
    setDeviceCredential(tx, {"dev-1", "secret", 3, ""});
    writeRaw(tx, "notaCounter", "7");
  }));
  auto saved = write([](ReplicaTx& tx) { return enqueueSale(tx, cashSale()); });
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_EQ(saved->nota, "LB-3-00008");
  const Json& sale = saved->sale;
  EXPECT_EQ(sale["orderDate"].get<std::string>().size(), 10u);
  EXPECT_EQ(sale["ppnRate"], 11);
  EXPECT_EQ(sale["items"][0]["discount"], 0);
  EXPECT_FALSE(sale["items"][0].contains("modifiers"));
  EXPECT_EQ(sale["payments"][0]["payDate"], sale["orderDate"]);
  EXPECT_EQ(sale["payments"][0]["occurredAt"], "2026-12-16T03:00:00.000Z");
  ASSERT_EQ(saved->attributions.size(), 1u) << "only amounts above zero are attributed";

  Json event = saved->record.event;
  EXPECT_EQ(event["kind"], "sale.create");
  EXPECT_EQ(event["priceOverrides"], Json::array({sale["items"][0]["id"]}));
  read([&](ReplicaTx& tx) {
    EXPECT_TRUE(tx.get(tables::SALES, sale["id"]));
    EXPECT_EQ(tx.all(tables::SALE_PROMOS).size(), 1u);
    EXPECT_EQ(tx.all(tables::OUTBOX).size(), 1u);
  });

  // The shop's own layout is used once it reaches the device; one that fails the checks is ignored.
  ASSERT_TRUE(write([](ReplicaTx& tx) {
    tx.put(tables::TENANT_SETTINGS,
           Json{{"tenantId", "t1"}, {"notaPrefix", "LB"}, {"notaFormat", "{awalan}/{thn}/{perangkat}-{urut}"}});
  }));
  SaleRequest dated = cashSale();
  dated.orderDate = "2026-12-16";
  EXPECT_EQ(write([&](ReplicaTx& tx) { return enqueueSale(tx, dated); })->nota, "LB/26/3-00009");
  ASSERT_TRUE(write([](ReplicaTx& tx) {
    tx.put(tables::TENANT_SETTINGS, Json{{"tenantId", "t1"}, {"notaPrefix", "LB"}, {"notaFormat", "{awalan}{urut}"}});
  }));
  EXPECT_EQ(write([&](ReplicaTx& tx) { return enqueueSale(tx, dated); })->nota, "LB-3-00010");

  // A refund is stored negative whatever sign it was given.
  PaymentDraft refund;
  refund.kind = "REFUND";
  refund.amount = 3000;
  EXPECT_EQ(buildPayment(refund, "2026-12-16", "2026-12-16T03:00:00.000Z")["amount"], -3000);
}

TEST(PaymentPanel, CashSplitsOrdersAndWhatTheCashierIsTold) {
  struct Case {
    const char* what;
    Rupiah total;
    PaymentInput input;
    bool customer;
    Json want;  // the fields compared
  };
  PaymentInput counted;
  counted.typed = 20000;
  PaymentInput split;
  split.splits = {{"TRANSFER", "bca", 50000}};
  split.typed = 30000;
  PaymentInput dp;
  dp.pickupLater = true;
  dp.typed = 10000;
  PaymentInput transfer;
  transfer.method = "TRANSFER";
  PaymentInput untouched;
  PaymentInput partial;
  partial.typed = 5000;
  PaymentInput tooMuch;
  tooMuch.splits = {{"QRIS", std::nullopt, 9000}};
  for (const Case& c : std::vector<Case>{
           {"cash counted",
            12000,
            counted,
            false,
            {{"payingNow", 12000}, {"change", 8000}, {"shortfall", false}, {"saveDisabled", false}}},
           {"split", 72500, split, false, {{"payingNow", 22500}, {"change", 7500}, {"remaining", 22500}}},
           {"order with a DP",
            40000,
            dp,
            true,
            {{"payingNow", 10000},
             {"dp", true},
             {"message", "DP — sisa Rp 30.000 dilunasi saat diambil."},
             {"saveLabel", "Simpan Pesanan · Rp 40.000"},
             {"saveDisabled", false}}},
           {"order without a customer",
            40000,
            dp,
            false,
            {{"message", "Pesanan butuh nama pelanggan agar bisa diambil — pilih atau tambah di kartu Pelanggan."},
             {"saveDisabled", true}}},
           {"non-cash untouched", 15000, transfer, false, {{"payingNow", 15000}, {"change", nullptr}}},
           {"cash untouched",
            15000,
            untouched,
            false,
            {{"message", "Hitung uang yang diterima — tap pecahannya, atau Uang pas."}, {"saveDisabled", true}}},
           {"partial",
            15000,
            partial,
            false,
            {{"canSplit", true},
             {"message", "Kurang Rp 10.000. Sisanya dibayar dengan metode lain? Tekan Bagi ke metode lain."}}},
           {"splits over the total",
            8000,
            tooMuch,
            false,
            {{"error", "Pembayaran terbagi melebihi total — hapus salah satu."}, {"saveDisabled", true}}},
       }) {
    Json got = toJson(paymentPanelOf(c.total, c.input, c.customer, false, 0));
    for (const auto& [key, value] : c.want.items()) EXPECT_EQ(got[key], value) << c.what << ": " << key;
  }
  PaymentInput smallDp = dp;
  smallDp.typed = 5000;
  EXPECT_EQ(paymentPanelOf(40000, smallDp, true, false, 25).warning, "DP minimum toko Rp 10.000 (25%).");
}
