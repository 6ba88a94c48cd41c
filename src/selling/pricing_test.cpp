/*
 * Checks the money rules against worked figures: quantity times price, tax on top and inside, the
 * rounding discount, and the cart line helpers. The rounding test pairs a table of edge cases with
 * a sweep that proves each discount is the smallest one that works.
 */
#include "selling/pricing.hpp"

#include <gtest/gtest.h>

#include "base/quantity.hpp"

using namespace lumbara;

TEST(Pricing, QuantityTimesPriceRoundsHalvesAwayFromZero) {
  // 0.333 × 1,500 is 499.5, which rounds to 500; the negative quantity mirrors it exactly.
  EXPECT_EQ(qtyTimesIDR(0.333, 1500), 500);
  EXPECT_EQ(qtyTimesIDR(-0.333, 1500), -500);
  // Options count per unit and the discount once per line: 2.5 × (3,000 + 1,000 + 250) = 10,625,
  // less 500. The second line's 2,000 brings the subtotal to 12,125.
  SaleLineMoney line{2.5, 3000, 500, {{1000}, {250}}, std::nullopt};
  EXPECT_EQ(lineTotal(line), 10625 - 500);
  EXPECT_EQ(saleSubtotal({line, SaleLineMoney{1, 2000, 0, {}, std::nullopt}}), 12125);
  EXPECT_DOUBLE_EQ(saleItemBaseQty(SaleLineMoney{1.5, 0, 0, {}, std::nullopt}, 12), 18);
  // Without a pack size the quantity is already the base quantity.
  EXPECT_DOUBLE_EQ(saleItemBaseQty(SaleLineMoney{1.5, 0, 0, {}, std::nullopt}, std::nullopt), 1.5);
}

TEST(Pricing, TaxOnTopOrInside) {
  PpnTerms onTop{11, "EKSKLUSIF"}, inside{11, "INKLUSIF"};
  EXPECT_EQ(ppnGross(10000, onTop), 11100);
  EXPECT_EQ(ppnAmount(10000, onTop), 1100);
  // Tax inside leaves the gross as it is and only extracts its share: 11,100 × 11 / 111 = 1,100.
  EXPECT_EQ(ppnGross(11100, inside), 11100);
  EXPECT_EQ(ppnAmount(11100, inside), 1100);
  // A negative base bears no tax.
  EXPECT_EQ(ppnAmount(-100, onTop), 0);
  EXPECT_EQ(ppnGross(10000, PPN_NONE), 10000);

  KasirPrefs kasir;
  EXPECT_EQ(ppnTermsOf(kasir).rate, 0) << "off unless switched on";
  kasir.ppnEnabled = true;
  kasir.ppnMode = "EKSKLUSIF";
  EXPECT_EQ(ppnTermsOf(kasir).mode, "EKSKLUSIF");
  // An unknown mode on a stored sale reads as tax inside, and a null rate as 0.
  EXPECT_EQ(salePpnTermsOf(Json{{"ppnRate", 11}, {"ppnMode", "APA"}}).mode, "INKLUSIF");
  EXPECT_EQ(salePpnTermsOf(Json{{"ppnRate", nullptr}}).rate, 0);
}

TEST(Pricing, RoundingOnlyEverLowersTheTotal) {
  // A discount of 0 is expected wherever rounding would go up, as with 12,500 to 13,000. In the
  // taxed cases the gross decides: 10,450 becomes 11,600, already on the step, while 10,460
  // becomes 11,611 and needs 10 off the base.
  struct Case {
    Rupiah base;
    PpnTerms terms;
    std::string mode;
    Rupiah discount;
  };
  for (const Case& c : std::vector<Case>{
           {12499, PPN_NONE, "RIBU", 499},
           {12500, PPN_NONE, "RIBU", 0},
           {12240, PPN_NONE, "LIMA_RATUS", 240},
           {12340, PPN_NONE, "LIMA_RATUS", 0},
           {12345, PPN_NONE, "NONE", 0},
           {10450, {11, "EKSKLUSIF"}, "RATUS", 0},
           {10460, {11, "EKSKLUSIF"}, "RATUS", 10},
           {12000, {11, "EKSKLUSIF"}, "RIBU", 288},  // 11,712 → 13,000; one rupiah less would miss it
           {400, PPN_NONE, "RIBU", 0},               // never rounded to a free sale
           {300, {11, "EKSKLUSIF"}, "LIMA_RATUS", 0},
       })
    EXPECT_EQ(roundingDiscountFor(c.base, c.terms, c.mode), c.discount) << c.base << " " << c.mode;
  // With PPN on top a rounded sale lands on the round figure (or the nearest gross below it when the
  // tax skips that rupiah) by the least discount.
  const PpnTerms eleven{11, "EKSKLUSIF"};
  // A step of 7 runs through many different remainders, so the first guess is tried both when it
  // fits and when it must be corrected.
  for (std::string mode : {"RATUS", "LIMA_RATUS", "RIBU"})
    for (Rupiah base = 1000; base <= 30000; base += 7) {
      Rupiah k = roundingDiscountFor(base, eleven, mode);
      // Without a discount there is no smaller one to compare with.
      if (k == 0) continue;
      Rupiah target = roundTotal(ppnGross(base, eleven), mode);
      ASSERT_LE(ppnGross(base - k, eleven), target) << base << " " << mode;
      // One rupiah less discount must still end above the target; together with the check before
      // it, this proves k is the least.
      ASSERT_GT(ppnGross(base - k + 1, eleven), target) << base << " " << mode;
    }
  EXPECT_EQ(roundTotal(12499, "RIBU"), 12000);
}

TEST(Pricing, CartLinesKeysPricesAndDrafts) {
  EXPECT_EQ(cartLineKey("i1", "u1", {}), "i1:u1");
  EXPECT_EQ(cartLineKey("i1", "u1", {"o2", "o1"}), "i1:u1:o1+o2");
  CartLine line;
  // The unit's itemId stays unset, so the draft's "i1" can only come from this object.
  line.item = Json{{"id", "i1"}};
  line.unit.id = "u-dus";
  line.unit.packSize = 12;
  line.qty = 1.5;
  line.price = 20000;
  line.modifiers = {CartModifier{"g", "o1", "Large", 5000}};
  // 20,000 + 5,000 per unit, times 1.5 gives 37,500; the base quantity is 1.5 × 12 = 18.
  EXPECT_EQ(cartLineUnitPrice(line), 25000);
  EXPECT_EQ(cartLineTotal(line), 37500);
  EXPECT_DOUBLE_EQ(cartLineBaseQty(line), 18);
  auto drafts = toSaleLineDrafts({line});
  ASSERT_EQ(drafts.size(), 1u);
  EXPECT_EQ(drafts[0].itemId, "i1");
  ASSERT_TRUE(drafts[0].modifiers);
  EXPECT_EQ((*drafts[0].modifiers)[0].priceDelta, 5000);
  line.modifiers.clear();
  EXPECT_FALSE(toSaleLineDrafts({line})[0].modifiers) << "modifiers only when options are chosen";
}
