/*
 * Tests the money figures derived from a sale and the recording of a return. The first test works
 * on plain JSON; the second uses a replica, where it tries refused returns, then an accepted one,
 * then a further return against what is left. The steps of the second test build on each other:
 * the outbox must still be empty before the accepted return, and the last check relies on that
 * return being stored.
 */
#include <gtest/gtest.h>

#include "contract/sale_money.hpp"
#include "contract/tables.hpp"
#include "selling/sale_returns.hpp"
#include "selling/sale_view.hpp"
#include "store/replica_fixture.hpp"

using namespace lumbara;
using Returns = lumbara::testing::ReplicaFixture;

namespace {

// Three units at 10,000 with a 3,000 sale discount, handed over; `paid` in one payment.
Json threeUnits(Rupiah paid) {
  // Total is 3 x 10,000 - 3,000 = 27,000. The pickup date is what gives the sale the status
  // DIAMBIL, which a return requires.
  return Json{{"id", "s1"},
              {"nota", "LB-1-00001"},
              {"items", Json::array({Json{{"id", "l1"}, {"itemId", "teh"}, {"qty", 3}, {"price", 10000}}})},
              {"discount", 3000},
              {"payments", Json::array({Json{{"id", "p1"}, {"kind", "PAYMENT"}, {"amount", paid}}})},
              {"orderDate", "2026-12-10"},
              {"pickedUpDate", "2026-12-10"},
              {"occurredAt", "2026-12-10T03:00:00.000Z"}};
}

ReturnInput oneUnit(Rupiah credit, std::optional<Rupiah> refund = std::nullopt) {
  ReturnInput input;
  // The padding is deliberate: the accepted return must store the trimmed text.
  input.reason = "  Rusak di jalan ";
  input.lines = {ReturnLineInput{"l1", 1, "LAYAK", static_cast<double>(credit)}};
  if (refund) input.refund = RefundInput{"CASH", std::nullopt, static_cast<double>(*refund)};
  input.returnDate = "2026-12-16";
  input.userId = "u1";
  return input;
}

}  // namespace

TEST(SaleMoney, DerivedFiguresAndReturnLimits) {
  Json sale = threeUnits(27000);
  EXPECT_EQ(saleTotal(sale), 27000);
  EXPECT_EQ(salePaidAmount(sale), 27000);
  EXPECT_EQ(saleOutstanding(sale), 0);
  EXPECT_EQ(saleStatus(sale), "DIAMBIL");
  EXPECT_FALSE(saleIsOrder(sale));
  EXPECT_FALSE(saleIsOpen(sale));
  EXPECT_EQ(returnableQtyOf(sale, "l1"), 3);
  EXPECT_EQ(returnableQtyOf(sale, "nope"), 0);
  // A third of the discounted 27,000, not the 10,000 list price.
  EXPECT_EQ(returnLineDefaultAmount(sale, "l1", 1), 9000) << "the line's share of the discount comes off";
  EXPECT_EQ(returnLineDefaultAmount(sale, "l1", 0), 0);
  // The line may credit what it was sold for after the sale discount, not its price list value.
  EXPECT_EQ(returnCreditableOf(sale, "l1"), 27000);
  EXPECT_EQ(returnLineDefaultAmount(sale, "l1", 5), 27000) << "capped at what the line may still credit";

  struct Case {
    Rupiah paid, credit, cap;
  };
  // The cap is what was paid beyond the total left after the credit. 20,000 paid with 9,000
  // credited leaves 27,000 - 9,000 = 18,000 due, so 2,000 may go back; with 10,000 paid nothing is
  // over and the cap is 0.
  for (Case c : {Case{27000, 9000, 9000}, Case{10000, 9000, 0}, Case{20000, 9000, 2000},
                 // Never more money back than the sale took, whatever credit is asked.
                 Case{27000, 30000, 27000}, Case{0, 9000, 0}}) {
    EXPECT_EQ(returnRefundCap(threeUnits(c.paid), c.credit), c.cap) << c.paid << " paid, credit " << c.credit;
  }

  // Paid exceeds the total here, so the zero outstanding comes from the cancellation and not from
  // a matching sum.
  Json canceled = threeUnits(50000);
  canceled["canceledAt"] = "2026-12-11T00:00:00.000Z";
  EXPECT_EQ(salePaidAmount(canceled), 50000) << "a forfeited down payment stays paid";
  EXPECT_EQ(saleOutstanding(canceled), 0);
  EXPECT_FALSE(saleIsOpen(canceled));

  Json bare = threeUnits(0);
  bare.erase("discount");
  // Also shows that a default context, with no row lookup and no catalog, is enough to build a
  // view.
  EXPECT_EQ(buildSaleView(bare, SaleViewContext{}).total, 30000) << "a sale stored without a discount";

  // An exclusive rate is added on top: 11% of 30,000 is 3,300, giving a total of 33,300 over a
  // base of 30,000.
  Json taxed = threeUnits(0);
  taxed["discount"] = 0;
  taxed["ppnRate"] = 11;
  taxed["ppnMode"] = "EKSKLUSIF";
  EXPECT_EQ(saleTotal(taxed), 33300);
  EXPECT_EQ(salePpn(taxed), 3300);
  EXPECT_EQ(saleDpp(taxed), 30000);
  EXPECT_EQ(returnCreditableOf(taxed, "l1"), 33300) << "a credit gives back the tax paid on the line";
}

TEST_F(Returns, AReturnIsCheckedAgainstTheStoredSaleAndQueuedWithItsRefund) {
  ASSERT_TRUE(write([](ReplicaTx& tx) {
    tx.put(tables::SALES, threeUnits(20000));
    Json order = threeUnits(0);
    order["id"] = "s2";
    // Clearing the pickup date turns the copy into an order whose goods are still in the shop.
    order["pickedUpDate"] = nullptr;
    tx.put(tables::SALES, order);
  }));
  auto attempt = [&](const std::string& saleId, const ReturnInput& input) {
    return write([&](ReplicaTx& tx) { return enqueueSaleReturn(tx, saleId, input); });
  };

  // Two entries for one sale line, 1 and 2.5: each fits in the 3 sold, but together they don't.
  ReturnInput twoHalves = oneUnit(9000);
  twoHalves.lines.push_back({"l1", 2.5, "RUSAK", 0});
  ReturnInput unknownLine = oneUnit(0);
  unknownLine.lines[0].saleItemId = "l9";
  ReturnInput noReason = oneUnit(0);
  noReason.reason = "   ";
  ReturnInput noLines = oneUnit(0);
  noLines.lines.clear();
  struct Case {
    std::string saleId;
    ReturnInput input;
    std::string message;
  };
  // The last two cases sit one rupiah above their limits: 27,001 against 27,000 creditable, and a
  // refund of 2,001 against a cap of 2,000.
  for (const Case& c : {Case{"s1", noReason, "Alasan retur wajib diisi (maks 200 karakter)"},
                        Case{"s1", noLines, "Retur tanpa baris barang"},
                        Case{"s9", oneUnit(0), "Nota tidak ditemukan di perangkat ini"},
                        Case{"s2", oneUnit(0), "Barang nota ini belum diserahkan"},
                        Case{"s1", unknownLine, "Baris retur tidak ada di nota ini"},
                        Case{"s1", twoHalves, "Jumlah retur melebihi yang terjual"},
                        Case{"s1", oneUnit(27001), "Kredit retur melebihi nilai barisnya"},
                        Case{"s1", oneUnit(9000, 2001), "Pengembalian uang melebihi kelebihan bayar setelah retur"}}) {
    auto refused = attempt(c.saleId, c.input);
    ASSERT_FALSE(refused) << c.message;
    EXPECT_EQ(refused.error().message, c.message);
  }
  // Runs after all the refusals, so a single write from any of them would show up here.
  read([](ReplicaTx& tx) {
    EXPECT_TRUE(tx.all(tables::OUTBOX).empty()) << "a refused return writes nothing";
    EXPECT_FALSE(tx.get(tables::SALES, "s1")->contains("returns"));
  });

  // 20,000 paid on a 27,000 sale: returning one unit (9,000) leaves 18,000 owed, so 2,000 goes back.
  auto done = attempt("s1", oneUnit(9000, 2000));
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(done->retur["reason"], "Rusak di jalan");
  EXPECT_EQ(done->refund["amount"], -2000);
  EXPECT_EQ(done->refund["returnId"], done->retur["id"]);
  EXPECT_EQ(done->refund["payDate"], "2026-12-16");
  EXPECT_EQ(done->refund["note"], "Pengembalian retur");
  Json sale = *replica->read([](ReplicaTx& tx) { return *tx.get(tables::SALES, "s1"); });
  // 27,000 - 9,000 returned leaves 18,000, and 20,000 - 2,000 refunded is also 18,000.
  EXPECT_EQ(saleOutstanding(sale), 0);
  EXPECT_EQ(returnableQtyOf(sale, "l1"), 2);
  EXPECT_EQ(returnCreditableOf(sale, "l1"), 18000);
  // The null catalog is allowed; line names then come from the stored sale.
  auto view = replica->read([](ReplicaTx& tx) { return loadSale(tx, nullptr, "s1", "2026-12-16"); });
  ASSERT_TRUE(view && *view);
  EXPECT_EQ((*view)->paidAmount, 18000) << "the sale page counts the refund";
  EXPECT_EQ((*view)->returns[0]["refund"]["amount"], -2000);
  read([](ReplicaTx& tx) {
    auto queued = tx.all(tables::OUTBOX);
    // Exactly one event, since the refund travels inside the return's event and isn't queued
    // separately.
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0]["event"]["kind"], "sale.return.create");
    EXPECT_EQ(queued[0]["event"]["refund"]["amount"], -2000);
  });
  // What came back once cannot come back again beyond what is left.
  ReturnInput rest = oneUnit(0);
  // Two units are left, so this is over by a thousandth, the smallest step that must still be
  // noticed.
  rest.lines[0].qty = 2.001;
  EXPECT_EQ(attempt("s1", rest).error().message, "Jumlah retur melebihi yang terjual");
}
