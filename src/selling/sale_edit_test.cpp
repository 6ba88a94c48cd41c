/*
 * Checks the sale editor's functions on hand-made data, without a service or a stored catalog. The
 * first test follows one order from draft to summary to request body, changing copies of the draft
 * to reach each problem. The second covers choosing options again when the catalog's surcharge has
 * moved since the sale.
 */
#include <gtest/gtest.h>

#include <functional>

#include "catalog/catalog_index.hpp"
#include "selling/sale_edit.hpp"

using namespace lumbara;

namespace {

// An order: 2 teh at 5,000 with a frozen 1,000 option and a free-text line; 2,000 discount of which
// 1,000 is a promotion; 8,000 paid.
Json orderJson() {
  // The "Ongkir" line has a null itemId and no unitId, so the draft leaves it out. There are no
  // PPN fields, and the expected total is simply subtotal less discount.
  return Json{{"id", "s1"},
              {"nota", "LB-1-00001"},
              {"updatedAt", "2026-12-16T01:00:00.000Z"},
              {"items",
               Json::array({Json{{"id", "l1"},
                                 {"itemId", "teh"},
                                 {"unitId", "gelas"},
                                 {"qty", 2},
                                 {"price", 5000},
                                 {"modifiers", Json::array({Json{{"optionId", "o1"}, {"priceDelta", 1000}}})}},
                            Json{{"id", "l2"}, {"itemId", nullptr}, {"name", "Ongkir"}, {"qty", 1}, {"price", 3000}}})},
              {"discount", 2000},
              {"payments", Json::array({Json{{"id", "p1"}, {"kind", "PAYMENT"}, {"amount", 8000}}})},
              {"promiseDate", "2026-12-20"}};
}

}  // namespace

// Every later step copies `draft`, so the figures checked first remain the baseline for all of
// them.
TEST(SaleEdit, TheDraftItsFiguresItsFirstProblemAndTheBody) {
  SaleEditDraft draft = saleEditDraftOf(orderJson(), {Json{{"promoId", "p"}, {"amount", 1000}}}, nullptr);
  ASSERT_EQ(draft.lines.size(), 1u) << "only lines with a catalog item";
  EXPECT_EQ(draft.lines[0].modifiers[0].priceDelta, 1000);
  EXPECT_TRUE(draft.lines[0].modifiers[0].kept);
  EXPECT_EQ(draft.discountValue, 2000);
  EXPECT_EQ(draft.promoTotal, 1000);
  EXPECT_EQ(draft.paid, 8000);

  SaleEditSummary summary = saleEditSummaryOf(draft);
  // 2 × (5,000 + 1,000) = 12,000, without the 3,000 of the free-text line. Less the 2,000 discount
  // that is 10,000, enough to cover the 8,000 paid, hence no problem.
  EXPECT_EQ(summary.subtotal, 12000);
  EXPECT_EQ(summary.total, 10000);
  EXPECT_FALSE(summary.problem);

  struct Case {
    std::function<void(SaleEditDraft&)> change;
    std::string problem;
  };
  // The changes also test the order of the checks. Clearing the lines leaves the 2,000 discount
  // above a subtotal of 0, and a discount of 12,001 also puts the total under what was paid, yet
  // each reports only its earlier problem. With qty 1 the total is 6,000 − 2,000 = 4,000.
  for (const auto& [change, problem] : std::vector<Case>{
           {[](SaleEditDraft& d) { d.lines.clear(); }, "Nota harus berisi minimal satu barang."},
           {[](SaleEditDraft& d) { d.discountValue = 500; },
            "Diskon nota tidak boleh kurang dari promo yang terpasang (Rp 1.000)."},
           {[](SaleEditDraft& d) { d.discountValue = 12001; }, "Diskon nota melebihi subtotal."},
           {[](SaleEditDraft& d) { d.lines[0].qty = 1; },
            "Total baru (Rp 4.000) lebih kecil dari yang sudah dibayar (Rp 8.000). Kembalikan uangnya dulu lewat "
            "Batalkan nota."},
       }) {
    SaleEditDraft changed = draft;
    change(changed);
    EXPECT_EQ(saleEditSummaryOf(changed).problem, problem);
  }

  // In percent: the promotions stay, the percent applies to what is left after them.
  SaleEditDraft percent = draft;
  percent.discountMode = "PERSEN";
  percent.discountValue = 10;
  // 10 percent of 12,000 − 1,000 is 1,100, added to the 1,000 of promotions.
  EXPECT_EQ(saleEditSummaryOf(percent).discount, 1000 + 1100);

  SaleEditDraft added = draft;
  SaleEditLine extra;
  extra.itemId = "gula";
  extra.unitId = "kg";
  extra.price = 15000;
  // kept is false, so the body must carry this surcharge; the line has no id, which must come out
  // as null.
  extra.modifiers = {{"o2", "Besar", 500, false}};
  added.lines.push_back(extra);
  Json body = saleEditBody(added);
  EXPECT_EQ(body["updatedAt"], "2026-12-16T01:00:00.000Z");
  EXPECT_EQ(body["discount"], 2000);
  EXPECT_EQ(body["items"][0]["modifiers"], Json::parse(R"([{"optionId":"o1"}])")) << "a kept option stays as sold";
  EXPECT_TRUE(body["items"][1]["id"].is_null());
  EXPECT_EQ(body["items"][1]["modifiers"], Json::parse(R"([{"optionId":"o2","priceDelta":500}])"));
}

// The catalog asks 1,500 for "o1" while the line was sold with it at 1,000, so the result shows
// which of the two was used.
TEST(SaleEdit, OptionsChosenAgainKeepWhatWasSoldAndPriceTheNewOnesToday) {
  CatalogRow teh;
  teh.id = "teh";
  PilihanGroup size;
  size.id = "g1";
  size.options = {PilihanOption{"o1", "Jumbo", 1500, {}}, PilihanOption{"o2", "Es batu extra", 500, {}}};
  teh.modifierGroups = {size};
  SaleEditLine line;
  line.itemId = "teh";
  line.modifiers = {SaleEditModifier{"o1", "Jumbo", 1000, true}};
  // Stands in for what saleEditDraftOf does on loading; without it "o1" would count as new and
  // cost 1,500.
  line.sold = line.modifiers;

  // The ids come in reverse order with an unknown one at the end, so neither the input order nor
  // its length may show in the result.
  SaleEditLine both = saleEditWithOptions(line, teh, {"o2", "o1", "tidak-ada"});
  ASSERT_EQ(both.modifiers.size(), 2u);
  EXPECT_EQ(both.modifiers[0].optionId, "o1") << "in the item's group order";
  EXPECT_EQ(both.modifiers[0].priceDelta, 1000) << "the surcharge as sold";
  EXPECT_TRUE(both.modifiers[0].kept);
  EXPECT_EQ(both.modifiers[1].priceDelta, 500) << "a new option at today's surcharge";
  EXPECT_FALSE(both.modifiers[1].kept);

  // The inner call empties `modifiers` but leaves `sold`, and that is where the outer call finds
  // the 1,000 again.
  SaleEditLine again = saleEditWithOptions(saleEditWithOptions(line, teh, {}), teh, {"o1"});
  EXPECT_EQ(again.modifiers[0].priceDelta, 1000) << "dropped, then chosen again: still as sold";
}
