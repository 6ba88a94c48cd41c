/*
 * Checks which actions saleActionsFor offers on one partly paid order as the user and the sale's
 * state change. A session and a sale are built in memory, and the cases copy that sale, alter a
 * few fields and ask again, so no store or service is needed.
 */
#include <gtest/gtest.h>

#include "selling/sale_action_set.hpp"

using namespace lumbara;

namespace {

// Role and policies are set apart from each other, so the owner can be signed in with an empty
// list.
SessionState signedIn(const std::string& userId, const std::string& role, std::vector<std::string> policies) {
  SessionState state;
  state.status = std::string(session_status::AUTHENTICATED);
  state.session = SessionInfo{userId, "t1", "r1", "Toko", role};
  state.policies = std::move(policies);
  return state;
}

// Total 50000 less 20000 paid gives the 30000 outstanding. The three are set by hand, so a change
// to one must be carried to the others.
SaleView order() {
  SaleView sale;
  sale.id = "s1";
  sale.cashierId = "kasir-1";
  sale.promiseDate = "2026-12-20";
  sale.total = 50000;
  sale.paidAmount = 20000;
  sale.outstanding = 30000;
  SaleLineView line;
  line.itemId = "teh";
  sale.items = {line};
  return sale;
}

}  // namespace

TEST(SaleActionSet, WhoIsOfferedWhatOnASale) {
  const std::vector<std::string> cashier = {"sale:payment:create", "sale:pickup:create", "sale:list:update:cancel-sale",
                                            "sale:list:update:lines"};
  SessionState owner = signedIn("pemilik", "OWNER", {});
  SessionState ownCashier = signedIn("kasir-1", "KASIR", cashier);
  // Differs from ownCashier only in the user id, so the refused cancel below comes from the sale's
  // cashierId.
  SessionState otherCashier = signedIn("kasir-2", "KASIR", cashier);

  SaleActionSet mine = saleActionsFor(order(), ownCashier);
  EXPECT_TRUE(mine.pay && mine.handOver && mine.cancel && mine.editLines);
  EXPECT_FALSE(mine.handOverUnpaid) << "handing over before it is paid needs its own permission";
  EXPECT_EQ(mine.handOverHint, " Barang diserahkan setelah lunas, atau minta pemilik toko yang menyerahkan.");
  EXPECT_FALSE(mine.update || mine.remove || mine.returnGoods || mine.undoPickup);
  EXPECT_FALSE(saleActionsFor(order(), otherCashier).cancel) << "another cashier's sale";
  EXPECT_TRUE(saleActionsFor(order(), owner).handOverUnpaid);

  SaleView unsynced = order();
  unsynced.sync = "pending";
  EXPECT_EQ(saleActionsFor(unsynced, owner).editLinesBlocked, "Menunggu nota tersinkron");
  SaleView freeText = order();
  freeText.items[0].itemId.reset();
  EXPECT_EQ(saleActionsFor(freeText, owner).editLinesBlocked, "Nota ini punya baris tanpa barang katalog");

  SaleView handedOver = order();
  handedOver.pickedUpDate = "2026-12-16";
  // The undo is still offered while the hand-over is queued; only the blocked reason holds it
  // back.
  handedOver.pickupQueued = true;
  handedOver.returnable = true;
  SaleActionSet after = saleActionsFor(handedOver, owner);
  EXPECT_TRUE(after.undoPickup && after.returnGoods);
  EXPECT_FALSE(after.handOver || after.editLines);
  EXPECT_EQ(after.undoPickupBlocked, "Penandaan pengambilan belum terkirim ke server — tunggu sinkronisasi selesai.");

  SaleView canceled = order();
  canceled.canceled = true;
  // paidAmount stays at 20000, which is why a refund is offered until it is zeroed below.
  canceled.outstanding = 0;
  SaleActionSet gone = saleActionsFor(canceled, owner);
  EXPECT_FALSE(gone.pay || gone.handOver || gone.cancel || gone.update || gone.editLines);
  EXPECT_TRUE(gone.refund && gone.remove);
  canceled.paidAmount = 0;
  EXPECT_FALSE(saleActionsFor(canceled, owner).refund) << "nothing left to give back";
}
