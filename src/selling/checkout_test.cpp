/*
 * Runs sales through a real local replica and checks what is stored, queued and shown afterwards.
 * The fixture's write and read wrap one transaction each, so a value seen in a later read was
 * committed. Most sales start from cashSale and are then altered to become open orders. The
 * payment panel, backdate and day label tests need no replica: they feed tables of inputs to plain
 * functions and compare the results, including the exact Indonesian texts.
 */
#include <gtest/gtest.h>

#include <functional>

#include "contract/tables.hpp"
#include "device/credential.hpp"
#include "selling/checkout.hpp"
#include "selling/payment_panel.hpp"
#include "selling/sale_actions.hpp"
#include "selling/sale_view.hpp"
#include "store/replica_fixture.hpp"
#include "store/replica_meta.hpp"

using namespace lumbara;
using Checkout = lumbara::testing::ReplicaFixture;

namespace {

// A walk-in sale paid and handed over at once: 2 x 6000 less 500 is 11500, and tax already inside
// the price adds nothing. It sets no ids, so it can be enqueued repeatedly as separate sales.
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
  // The zero amount is there to show that it gets dropped.
  request.promos = {{"p1", 500}, {"p0", 0}};
  request.discount = 500;
  request.ppn = PpnTerms{11, "INKLUSIF"};
  // A fixed instant, so that the payment's inherited time can be compared exactly.
  request.occurredAt = "2026-12-16T03:00:00.000Z";
  // Handed over the same day; tests that need an open order reset this.
  request.pickedUpDate = "2026-12-16";
  return request;
}

}  // namespace

// Follows one device from no settings to a first sale, then through two receipt layouts. The steps
// depend on each other, because the receipt counter runs on from sale to sale.
TEST_F(Checkout, ASaleItsNumberAttributionsAndOutboxRecordCommitTogether) {
  // Neither settings nor a slot exist yet; the missing prefix is what gets reported.
  auto noPrefix = write([](ReplicaTx& tx) { return enqueueSale(tx, cashSale()); });
  ASSERT_FALSE(noPrefix);
  EXPECT_EQ(noPrefix.error().message, SETTINGS_NOT_ON_DEVICE);

  ASSERT_TRUE(write([](ReplicaTx& tx) {
    tx.put(tables::TENANT_SETTINGS, Json{{"tenantId", "t1"}, {"notaPrefix", "LB"}});
    setDeviceCredential(tx, {"dev-1", "secret", 3, ""});
    // Stands for seven receipts already issued, so the next one is number 8.
    writeRaw(tx, "notaCounter", "7");
  }));
  auto saved = write([](ReplicaTx& tx) { return enqueueSale(tx, cashSale()); });
  ASSERT_TRUE(saved) << saved.error().message;
  // Prefix LB, slot 3, then 7 + 1 padded to five digits.
  EXPECT_EQ(saved->nota, "LB-3-00008");
  const Json& sale = saved->sale;
  // The request gave no orderDate, so only the YYYY-MM-DD length is checked.
  EXPECT_EQ(sale["orderDate"].get<std::string>().size(), 10u);
  EXPECT_EQ(sale["ppnRate"], 11);
  EXPECT_EQ(sale["items"][0]["discount"], 0);
  EXPECT_FALSE(sale["items"][0].contains("modifiers"));
  // The payment draft had neither day nor instant, so both come from the sale.
  EXPECT_EQ(sale["payments"][0]["payDate"], sale["orderDate"]);
  EXPECT_EQ(sale["payments"][0]["occurredAt"], "2026-12-16T03:00:00.000Z");
  ASSERT_EQ(saved->attributions.size(), 1u) << "only amounts above zero are attributed";

  Json event = saved->record.event;
  EXPECT_EQ(event["kind"], "sale.create");
  // The event names the line by its stored id, which was generated since the draft had none.
  EXPECT_EQ(event["priceOverrides"], Json::array({sale["items"][0]["id"]}));
  // One outbox record, not two: the refused first attempt queued nothing.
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
  // The layout prints the year, so the day is fixed to make the expected number stable.
  SaleRequest dated = cashSale();
  dated.orderDate = "2026-12-16";
  // {thn} is the two-digit year, and the counter goes on from 8 to 9 although the layout changed.
  EXPECT_EQ(write([&](ReplicaTx& tx) { return enqueueSale(tx, dated); })->nota, "LB/26/3-00009");
  ASSERT_TRUE(write([](ReplicaTx& tx) {
    // This layout lacks {perangkat}, so the default one is used, and the counter still moves on to
    // 10.
    tx.put(tables::TENANT_SETTINGS, Json{{"tenantId", "t1"}, {"notaPrefix", "LB"}, {"notaFormat", "{awalan}{urut}"}});
  }));
  EXPECT_EQ(write([&](ReplicaTx& tx) { return enqueueSale(tx, dated); })->nota, "LB-3-00010");

  // A refund is stored negative whatever sign it was given.
  PaymentDraft refund;
  refund.kind = "REFUND";
  refund.amount = 3000;
  EXPECT_EQ(buildPayment(refund, "2026-12-16", "2026-12-16T03:00:00.000Z")["amount"], -3000);
}

// Each row gives a total and an input and lists just the panel fields that matter for it. The rows
// cover exact and excess cash, splits, down payments for later pickup, non-cash methods and the
// states that block saving.
TEST(PaymentPanel, CashSplitsOrdersAndWhatTheCashierIsTold) {
  struct Case {
    const char* what;
    Rupiah total;
    PaymentInput input;
    bool customer;
    Json want;  // the fields compared
  };
  // 20000 counted against 12000: only 12000 is paid, and 8000 goes back as change.
  PaymentInput counted;
  counted.typed = 20000;
  // The transfer covers 50000 of 72500, leaving 22500; 30000 in cash pays that with 7500 change.
  PaymentInput split;
  split.splits = {{"TRANSFER", "bca", 50000}};
  split.typed = 30000;
  // A down payment: 10000 of 40000 leaves 30000 for pickup. The same input is used with and
  // without a customer, and without one saving is blocked.
  PaymentInput dp;
  dp.pickupLater = true;
  dp.typed = 10000;
  // A non-cash method with nothing typed pays the full total and has no change, whereas untouched
  // cash has to be counted first.
  PaymentInput transfer;
  transfer.method = "TRANSFER";
  PaymentInput untouched;
  // 5000 of 15000 is 10000 short, and since this is no pickup order the panel offers to split the
  // rest.
  PaymentInput partial;
  partial.typed = 5000;
  // The split alone, 9000, exceeds the total of 8000.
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
    // Compares only the keys in want, so a row stays valid when the panel gains fields.
    for (const auto& [key, value] : c.want.items()) EXPECT_EQ(got[key], value) << c.what << ": " << key;
  }
  // The last argument is the store's minimum down payment in percent: 25% of 40000 is 10000, so
  // 5000 draws a warning.
  PaymentInput smallDp = dp;
  smallDp.typed = 5000;
  EXPECT_EQ(paymentPanelOf(40000, smallDp, true, false, 25).warning, "DP minimum toko Rp 10.000 (25%).");
}

// The first argument is the chosen receipt day and the second is the current day. Earlier is
// accepted as a backdate, later is an error.
TEST(PaymentPanel, ABackdateIsAnEarlierDayNeverALaterOne) {
  EXPECT_EQ(
      toJson(backdateNoteOf("2026-12-15", "2026-12-16")),
      Json::parse(R"({"backdated":true,"error":null,"hint":"Nota, pembayaran dan stok tercatat pada tanggal ini."})"));
  EXPECT_EQ(backdateNoteOf("2026-12-17", "2026-12-16").error, "Tanggal nota tidak boleh melewati hari ini");
  // Choosing the current day and choosing none give the same note.
  for (const auto& today : {std::optional<std::string>("2026-12-16"), std::optional<std::string>()}) {
    BackdateNote note = backdateNoteOf(today, "2026-12-16");
    EXPECT_FALSE(note.backdated);
    EXPECT_EQ(note.hint, "Hari ini. Ubah hanya untuk nota yang terlewat dicatat.");
  }
}

// Builds one open, partly paid order and two walk-in sales, one of them canceled later, then
// checks the single view, the headline figures and each list filter against them. The headline is
// checked before the third sale exists, so its counts cover two sales.
TEST_F(Checkout, TheSaleViewDerivesMoneyStagesAndTheListFilters) {
  ASSERT_TRUE(write([](ReplicaTx& tx) {
    tx.put(tables::TENANT_SETTINGS, Json{{"tenantId", "t1"}, {"notaPrefix", "LB"}});
    tx.put(tables::CUSTOMERS, Json{{"id", "c1"}, {"name", "Bu Sari"}, {"phone", "0813 1111 2222"}});
    setDeviceCredential(tx, {"dev-1", "secret", 3, ""});
  }));
  SaleRequest order = cashSale();
  order.customerId = "c1";
  // 8 x 5000 is 40000; discount, promos and tax are cleared below so that this stays the total.
  order.items[0].qty = 8;
  order.items[0].price = 5000;
  order.discount = 0;
  order.promos.clear();
  order.ppn.reset();
  order.payments[0].amount = 10000;
  order.payments[0].note = "DP";
  order.payments[0].occurredAt = "2026-12-16T03:00:01.000Z";
  order.pickedUpDate.reset();
  // Promised for a day before the 2026-12-16 used as today, and not picked up, which makes the
  // order overdue.
  order.promiseDate = "2026-12-10";
  auto saved = write([&](ReplicaTx& tx) { return enqueueSale(tx, order); });
  ASSERT_TRUE(saved);
  auto walkIn = write([](ReplicaTx& tx) { return enqueueSale(tx, cashSale()); });
  ASSERT_TRUE(walkIn);

  // A later payment is its own stage.
  std::string id = saved->sale["id"];
  // Edits the stored sale directly, so no payment event is queued. Paid becomes 10000 + 5000 =
  // 15000, leaving 25000 of 40000.
  ASSERT_TRUE(write([&](ReplicaTx& tx) {
    Json sale = *tx.get(tables::SALES, id);
    sale["payments"].push_back(Json{{"id", "p2"},
                                    {"kind", "PAYMENT"},
                                    {"method", "TRANSFER"},
                                    {"amount", 5000},
                                    {"payDate", "2026-12-17"},
                                    {"occurredAt", "2026-12-17T02:00:00.000Z"}});
    tx.put(tables::SALES, sale);
  }));
  auto view = replica->read([&](ReplicaTx& tx) { return loadSale(tx, nullptr, id, "2026-12-16"); });
  // The result is nested two deep, so both levels are checked before the double dereference.
  ASSERT_TRUE(view && *view);
  const SaleView& v = **view;
  EXPECT_EQ(v.statusLabel, "Pending");
  EXPECT_EQ(v.customerName, "Bu Sari");
  EXPECT_EQ(v.total, 40000);
  EXPECT_EQ(v.paidAmount, 15000);
  EXPECT_EQ(v.outstanding, 25000);
  EXPECT_TRUE(v.isOpen);
  EXPECT_TRUE(v.overdue);
  EXPECT_EQ(v.sync, "pending");
  ASSERT_EQ(v.payments.size(), 2u);
  EXPECT_EQ(v.payments[0].stageLabel, "DP");
  EXPECT_EQ(v.payments[1].stageLabel, "Pembayaran 1");
  // The view's payments read as payment records (receipts decode them so), the label beside.
  Json shown = toJson(v)["payments"][0];
  EXPECT_EQ(shown["amount"], v.payments[0].amount);
  EXPECT_EQ(shown["method"], v.payments[0].method);
  EXPECT_EQ(shown["stageLabel"], "DP");

  // Returns receipt number and customer name in list order, so that expectations cover sorting as
  // well as filtering.
  auto notas = [&](SalesQuery query) {
    std::vector<std::string> out;
    auto sales = replica->read([&](ReplicaTx& tx) { return loadSales(tx, nullptr, query, "2026-12-16"); });
    for (const auto& sale : *sales) out.push_back(sale.nota + " " + sale.customerName);
    return out;
  };
  SalesQuery owing;
  // The walk-in sale is paid in full, so only the order is left.
  owing.owingOnly = true;
  EXPECT_EQ(notas(owing), (std::vector<std::string>{saved->nota + " Bu Sari"}));
  SalesQuery byPhone;
  // The customer is stored as 0813 1111 2222: spaces and dashes do not count, and +62 matches the
  // leading 0.
  byPhone.query = "+62 813-1111-2222";
  EXPECT_EQ(notas(byPhone), (std::vector<std::string>{saved->nota + " Bu Sari"}));
  SalesQuery late;
  late.overdueOnly = true;
  EXPECT_EQ(notas(late), (std::vector<std::string>{saved->nota + " Bu Sari"}));
  auto all = replica->read([&](ReplicaTx& tx) { return loadSales(tx, nullptr, SalesQuery(), "2026-12-16"); });
  // Today's total is 40000 + 11500, and unpaid is the order's 25000.
  EXPECT_EQ(toJson(salesHeadlineOf(*all, "2026-12-16")),
            Json::parse(R"({"openOrders":1,"salesToday":2,"lateOrders":1,"todayTotal":51500,"unpaid":25000,
                            "pending":1,"done":1})"));
  SalesQuery byNota;
  byNota.query = walkIn->nota;
  // A sale without a customer is listed under the name Umum.
  EXPECT_EQ(notas(byNota), (std::vector<std::string>{walkIn->nota + " Umum"}));

  // The sales page's filters and sorts; a canceled walk-in sale stays out of the payment chip.
  auto thirdSale = write([](ReplicaTx& tx) { return enqueueSale(tx, cashSale()); });
  ASSERT_TRUE(thirdSale);
  ASSERT_TRUE(write([&](ReplicaTx& tx) {
    Json sale = *tx.get(tables::SALES, thirdSale->sale["id"].get<std::string>());
    // Canceled, and moved an hour past the walk-in sale so that sorting by time can tell the two
    // apart.
    sale["canceledAt"] = "2026-12-16T05:00:00.000Z";
    sale["occurredAt"] = "2026-12-16T04:00:00.000Z";
    tx.put(tables::SALES, sale);
  }));
  std::string order1 = saved->nota + " Bu Sari", cash = walkIn->nota + " Umum", gone = thirdSale->nota + " Umum";
  struct Case {
    std::function<void(SalesQuery&)> set;
    std::vector<std::string> want;
  };
  // The order matches TRANSFER through the payment added above. Its promise of 2026-12-10 counts
  // as LATE and no longer as WEEK. By TOTAL, 40000 leads, and of the two sales at 11500 the later
  // one comes first.
  for (const auto& [set, want] : std::vector<Case>{
           {[](SalesQuery& q) { q.methods = {{"TRANSFER"}}; }, {order1}},
           {[](SalesQuery& q) { q.paymentStatus = "PAID"; }, {cash}},
           {[](SalesQuery& q) {
              q.paymentStatus = "PAID";
              // Without this flag, PAID leaves the canceled sale out; with it, only the canceled
              // one is returned.
              q.canceledOnly = true;
            },
            {gone}},
           {[](SalesQuery& q) {
              // UMUM selects the sales that have no customer. Canceled sales are part of the list
              // unless a filter excludes them.
              q.customerIds = {{"UMUM"}};
              q.sort = "OLDEST";
            },
            {cash, gone}},
           {[](SalesQuery& q) { q.promise = "LATE"; }, {order1}},
           {[](SalesQuery& q) { q.promise = "WEEK"; }, {}},
           {[](SalesQuery& q) {
              q.usesPromo = true;
              // The canceled sale used the promo too, so this flag is what removes it; the order
              // had its promos cleared.
              q.includeCanceled = false;
            },
            {cash}},
           {[](SalesQuery& q) {
              q.totalMin = 40000;
              // Both bounds are inclusive, since the total is exactly 40000.
              q.totalMax = 40000;
            },
            {order1}},
           {[](SalesQuery& q) { q.sort = "NEWEST"; }, {order1, gone, cash}},
           {[](SalesQuery& q) { q.sort = "TOTAL"; }, {order1, gone, cash}},
       }) {
    // A fresh query for each row, so that no filter carries over to the next.
    SalesQuery query;
    set(query);
    EXPECT_EQ(notas(query), want) << toJson(query).dump();
  }
}

// Checks the payment form's rules first, then queues a payment and a pickup for a stored order and
// looks at both the sale and the outbox.
TEST_F(Checkout, PaymentsAndHandOverLaterAreQueuedWithTheirSale) {
  ASSERT_TRUE(write([](ReplicaTx& tx) {
    tx.put(tables::TENANT_SETTINGS, Json{{"tenantId", "t1"}, {"notaPrefix", "LB"}});
    setDeviceCredential(tx, {"dev-1", "secret", 3, ""});
  }));
  SaleRequest order = cashSale();
  order.pickedUpDate.reset();
  order.promiseDate = "2026-12-20";
  auto saved = write([&](ReplicaTx& tx) { return enqueueSale(tx, order); });
  ASSERT_TRUE(saved);
  std::string id = saved->sale["id"];

  struct Case {
    double amount;
    std::optional<std::string> payDate;
    // One field serves both outcomes, because a row either fails with a message or yields a draft
    // with a note.
    std::string result;  // the problem, or the note the payment gets
  };
  // The outstanding amount is 5000 and the receipt day 2026-12-16. 5001 is one too many, exactly
  // 5000 settles the bill as Pelunasan, and 2000 is an instalment, Cicilan.
  for (const Case& c : std::vector<Case>{{0, std::nullopt, "Isi jumlah pembayaran"},
                                         {5001, std::nullopt, "Melebihi sisa tagihan"},
                                         {100, "2026-12-01", "Sebelum tanggal nota (2026-12-16)"},
                                         {5000, std::nullopt, "Pelunasan"},
                                         {2000, std::nullopt, "Cicilan"}}) {
    PaymentForm form;
    form.amount = c.amount;
    form.payDate = c.payDate;
    auto draft = paymentFromForm(form, 5000, "2026-12-16", "2026-12-18", "u1");
    EXPECT_EQ(draft ? draft->note.value_or("") : draft.error().message, c.result) << c.amount;
  }

  PaymentDraft later;
  // The fixed id is what lets the repeated call be recognized as the same payment.
  later.id = "p-later";
  later.amount = 2000;
  ASSERT_TRUE(write([&](ReplicaTx& tx) { return enqueueSalePayment(tx, id, later); }));
  ASSERT_TRUE(write([&](ReplicaTx& tx) { return enqueueSalePayment(tx, id, later); }));  // a retried tap
  ASSERT_TRUE(write([&](ReplicaTx& tx) { return enqueueSalePickup(tx, id, "2026-12-18"); }));
  read([&](ReplicaTx& tx) {
    Json sale = *tx.get(tables::SALES, id);
    // The first payment plus p-later once: the repeat added no second entry to the sale.
    EXPECT_EQ(sale["payments"].size(), 2u);
    EXPECT_EQ(sale["pickedUpDate"], "2026-12-18");
    std::vector<std::string> kinds;
    for (const auto& record : outboxQueue(tx)) kinds.push_back(record.event["kind"]);
    // The outbox keeps queue order and holds the repeated payment event twice, although the sale
    // holds the payment once.
    EXPECT_EQ(kinds,
              (std::vector<std::string>{"sale.create", "sale.payment.create", "sale.payment.create", "sale.pickup"}));
  });
}

// Covers the label on an order waiting for pickup and the label for a past day, with rows placed
// at the points where the wording changes.
TEST(SaleView, AnOrdersPromiseAndHowLongAgoADayWas) {
  auto order = [](Json promise) {
    return Json{{"id", "s"}, {"promiseDate", std::move(promise)}, {"pickedUpDate", nullptr}};
  };
  const std::string today = "2026-12-16";
  struct Case {
    Json promise;
    std::optional<std::string> aging;
  };
  // Counted from 2026-12-16: three days past is late by 3, two days ahead is counted in days, and
  // 20 days ahead shows the date instead. Without a promise there is no label.
  for (const auto& [promise, aging] : std::vector<Case>{{"2026-12-13", "Telat 3 hari"},
                                                        {"2026-12-16", "Diambil hari ini"},
                                                        {"2026-12-18", "Diambil 2 hari lagi"},
                                                        {"2027-01-05", "Janji 5 Jan"},
                                                        {nullptr, std::nullopt}})
    EXPECT_EQ(agingFor(order(promise), today), aging) << promise;
  Json handedOver = order("2026-12-01");
  // Once picked up, an order has no label, even with a promise date long past.
  handedOver["pickedUpDate"] = "2026-12-02";
  EXPECT_FALSE(agingFor(handedOver, today));

  // Six days are still counted in days and seven make a week. 2026-11-17 is 29 days back, four
  // whole weeks, while 2026-11-16 is 30 days back and becomes a month.
  for (const auto& [day, label] : std::vector<std::pair<std::string, std::string>>{{"2026-12-16", "Hari ini"},
                                                                                   {"2026-12-15", "Kemarin"},
                                                                                   {"2026-12-10", "6 hari lalu"},
                                                                                   {"2026-12-09", "1 minggu lalu"},
                                                                                   {"2026-11-17", "4 minggu lalu"},
                                                                                   {"2026-11-16", "1 bulan lalu"},
                                                                                   {"2026-09-01", "3 bulan lalu"}})
    EXPECT_EQ(relativeDayLabel(day, today), label) << day;
}
