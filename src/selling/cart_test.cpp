/*
 * Runs the cart functions on small hand-built catalog rows and compares line keys, amounts and
 * Indonesian texts exactly. Shelf supplies the rows and the CartInputs through which views and
 * reopened bills look items up, so the cart tests touch no store. Within a test the steps usually
 * share one CartState, and each expectation depends on the edits before it. The later tests cover
 * customer search over plain rows and the referral agent lookup, which reads rows written to a
 * replica by its fixture.
 */
#include <gtest/gtest.h>

#include <map>

#include "contract/tables.hpp"
#include "customers/customer_search.hpp"
#include "selling/cart.hpp"
#include "selling/open_bills.hpp"
#include "store/replica_fixture.hpp"

namespace lumbara {
namespace {

ItemUnit unit(std::string id, std::string itemId, std::string name, std::int64_t pack, Rupiah price) {
  ItemUnit u;
  u.id = id;
  u.itemId = itemId;
  u.name = name;
  u.packSize = pack;
  u.sellPrice = price;
  return u;
}

// Each option is labelled "opsi " plus its id, so the expected texts can be derived from the ids.
// A minPick of 1 or more makes the group compulsory; 0 makes it optional.
PilihanGroup group(std::string id, std::string name, std::int64_t minPick, std::int64_t maxPick,
                   std::vector<std::pair<std::string, Rupiah>> options) {
  PilihanGroup g;
  g.id = id;
  g.name = name;
  g.minPick = minPick;
  g.maxPick = maxPick;
  for (auto& [optionId, delta] : options) g.options.push_back({optionId, "opsi " + optionId, delta, {}});
  return g;
}

// Tea by the bottle or the box of 24 (30 bottles on the shelf); a coffee made to order with a size
// to choose and add-ons (2 can be made).
struct Shelf {
  // The transparent comparator lets the lookup in inputs() search by string_view without building
  // a string.
  std::map<std::string, CatalogRow, std::less<>> rows;
  Shelf() {
    CatalogRow teh;
    teh.id = "teh";
    teh.name = "Teh Botol";
    teh.categoryId = "minum";
    teh.units = {unit("botol", "teh", "botol", 1, 5000), unit("dus", "teh", "dus", 24, 110000)};
    // Copied from units[0], so it has to follow the assignment of units. A line added with an
    // empty unit id ends up on this unit.
    teh.baseUnit = teh.units[0];
    teh.stock = 30;
    rows["teh"] = teh;
    CatalogRow kopi;
    kopi.id = "kopi";
    kopi.name = "Es Kopi";
    kopi.categoryId = "minum";
    kopi.units = {unit("gelas", "kopi", "gelas", 1, 18000)};
    kopi.baseUnit = kopi.units[0];
    kopi.isKomposit = true;
    // The coffee is a composite with no stock figure set; its stock warning is measured against
    // this number instead.
    kopi.makeable = 2;
    kopi.modifierGroups = {group("ukuran", "Ukuran", 1, 1, {{"reg", 0}, {"large", 5000}}),
                           group("tambah", "Tambahan", 0, 2, {{"boba", 3000}, {"shot", 4000}})};
    rows["kopi"] = kopi;
  }
  const CatalogRow& operator[](const std::string& id) const { return rows.at(id); }
  CartInputs inputs(KasirPrefs kasir = {}) const {
    CartInputs in;
    // The lookup captures this and returns pointers into rows, so the Shelf must outlive the
    // inputs made from it. An unknown id gives null, which is how the reopened bill test gets an
    // item that is gone.
    in.row = [this](std::string_view id) -> const CatalogRow* {
      auto it = rows.find(id);
      return it == rows.end() ? nullptr : &it->second;
    };
    in.kasir = kasir;
    // With this right the manual discount counts in the view; without a right to give it,
    // cartTotals makes it 0.
    in.rights.discount = "FULL";
    in.now = *parseInstant("2026-12-16T05:00:00.000Z");
    return in;
  }
};

// Renders each line as its key and quantity in cart order, so one comparison covers merging, order
// and amounts. to_string gives six decimals and the cut keeps five characters: 3.5 becomes
// "3.500".
std::vector<std::string> keys(const CartState& cart) {
  std::vector<std::string> out;
  for (const auto& line : cart.lines) out.push_back(line.key + " ×" + std::to_string(line.qty).substr(0, 5));
  return out;
}

TEST(Cart, LinesMergeByKeyAndReKeyOnUnitAndOptions) {
  Shelf shelf;
  CartState cart;
  ASSERT_TRUE(addToCart(cart, shelf["teh"], "", std::nullopt));
  ASSERT_TRUE(addToCart(cart, shelf["teh"], "", std::nullopt));
  auto variant = addToCart(cart, shelf["kopi"], "", std::nullopt);
  ASSERT_TRUE(variant);
  EXPECT_TRUE(variant->needsChoice);  // the choice sheet first
  // Picking only an add-on is refused because the compulsory size group has no pick.
  EXPECT_EQ(addToCart(cart, shelf["kopi"], "", std::vector<std::string>{"boba"}).error().message, "Pilih Ukuran dulu");
  ASSERT_TRUE(addToCart(cart, shelf["kopi"], "", std::vector<std::string>{"large"}));
  // Picks arrive as shot, large but the key reads large+shot: option ids are put in a fixed order,
  // so the order of tapping cannot split equal drinks over two lines.
  ASSERT_TRUE(addToCart(cart, shelf["kopi"], "", std::vector<std::string>{"shot", "large"}));
  ASSERT_TRUE(addToCart(cart, shelf["teh"], "dus", std::nullopt));
  EXPECT_EQ(keys(cart), (std::vector<std::string>{"teh:botol ×2.000", "kopi:gelas:large ×1.000",
                                                  "kopi:gelas:large+shot ×1.000", "teh:dus ×1.000"}));

  // Options that match another line merge into it; a unit that matches another line merges too.
  ASSERT_TRUE(setLineOptions(cart, "kopi:gelas:large", shelf["kopi"], {"large", "shot"}));
  // The merge adds quantities as they stand and does not convert by pack size: 1 box joins 2
  // bottles as 3 bottles, not 26.
  ASSERT_TRUE(setLineUnit(cart, "teh:dus", shelf["teh"], "botol"));
  EXPECT_EQ(keys(cart), (std::vector<std::string>{"teh:botol ×3.000", "kopi:gelas:large+shot ×2.000"}));

  // A unit change on its own takes the new unit's price and drops an override.
  ASSERT_TRUE(setLinePrice(cart, "teh:botol", 4500.4));
  EXPECT_TRUE(cart.lines[0].priceOverridden);
  // No other line has the key teh:dus at this point, so the line is re-keyed in place rather than
  // merged.
  ASSERT_TRUE(setLineUnit(cart, "teh:botol", shelf["teh"], "dus"));
  EXPECT_EQ(cart.lines[0].key, "teh:dus");
  EXPECT_EQ(cart.lines[0].price, 110000);
  EXPECT_FALSE(cart.lines[0].priceOverridden);

  EXPECT_FALSE(setLinePrice(cart, "teh:dus", -1));
  // Quantities are kept to three decimals, so 1.23456 becomes 1.235. Setting 0 removes the line,
  // which leaves only the coffee.
  ASSERT_TRUE(setLineQty(cart, "teh:dus", 1.23456));
  EXPECT_DOUBLE_EQ(cart.lines[0].qty, 1.235);
  ASSERT_TRUE(setLineQty(cart, "teh:dus", 0));
  EXPECT_EQ(cart.lines.size(), 1u);

  // An item without units has nothing to sell by, so adding it fails with a message that names the
  // item.
  CatalogRow bare = shelf["teh"];
  bare.units.clear();
  bare.baseUnit.reset();
  EXPECT_EQ(addToCart(cart, bare, "", std::nullopt).error().message,
            "Teh Botol belum punya satuan — lengkapi di Barang.");
}

TEST(Cart, ChoicesNeedEveryVariantAndRespectTheMaximum) {
  // Covers a compulsory single choice, a range of 2 to 3 and an optional group. With no picks both
  // compulsory groups fail and the first is the one reported. The wording changes when more than
  // one pick is needed, and three flavours pass because the maximum is inclusive.
  std::vector<PilihanGroup> groups = {group("u", "Ukuran", 1, 1, {{"s", 0}, {"l", 0}}),
                                      group("r", "Rasa", 2, 3, {{"a", 0}, {"b", 0}, {"c", 0}, {"d", 0}}),
                                      group("t", "Tambahan", 0, 1, {{"x", 0}, {"y", 0}})};
  struct Case {
    std::vector<std::string> picks;
    std::optional<std::string> problem;
  };
  for (const Case& c : std::vector<Case>{
           {{}, "Pilih Ukuran dulu"},
           {{"s", "a"}, "Pilih 2 opsi di Rasa dulu"},
           {{"s", "a", "b", "x", "y"}, "Pilih paling banyak 1 opsi di Tambahan"},
           {{"l", "a", "b", "c"}, std::nullopt},
       })
    EXPECT_EQ(validatePicks(groups, c.picks), c.problem);
}

TEST(Cart, TotalIsBuiltInOrderPromotionsDiscountRoundingThenTax) {
  KasirPrefs kasir;
  kasir.rounding = "RIBU";
  kasir.ppnEnabled = true;
  kasir.ppnRate = 11;
  kasir.ppnMode = "EKSKLUSIF";
  // Traced: 100000 less 10000 is 90000, and 12.5% of that is 11250, leaving 78750. With 11% tax on
  // top this would be 87412.5, which rounds down to 87000. The rounding is taken before tax as a
  // discount of 372, so the base is 78378, the tax 8622 and their sum exactly 87000. saleDiscount
  // adds up 10000, 11250 and 372.
  CartTotals t = cartTotals(100000, 10000, {"PERSEN", 12.5}, true, kasir);
  EXPECT_EQ(toJson(t), Json::parse(R"({"subtotal":100000,"promoTotal":10000,"manualDiscount":11250,
      "afterDiscount":78750,"roundingDiscount":372,"total":87000,"ppn":8622,"saleDiscount":21622})"));

  KasirPrefs plain;
  EXPECT_EQ(cartTotals(50000, 80000, {"RUPIAH", 0}, true, plain).total, 0);  // promotions capped at the subtotal
  // The manual discount is limited to what promotions leave, here 50000 less 10000, and a negative
  // one counts as 0, so neither can push the total below zero or raise it.
  EXPECT_EQ(cartTotals(50000, 10000, {"RUPIAH", 99999}, true, plain).manualDiscount, 40000);
  EXPECT_EQ(cartTotals(50000, 0, {"RUPIAH", -500}, true, plain).manualDiscount, 0);
  EXPECT_EQ(cartTotals(50000, 0, {"RUPIAH", 5000}, false, plain).manualDiscount, 0);  // no right to give it
}

TEST(Cart, ViewShowsLineFiguresStockWarningsAndTheSummary) {
  Shelf shelf;
  CartState cart;
  ASSERT_TRUE(addToCart(cart, shelf["teh"], "dus", std::nullopt));
  ASSERT_TRUE(addToCart(cart, shelf["teh"], "dus", std::nullopt));
  ASSERT_TRUE(addToCart(cart, shelf["kopi"], "", std::vector<std::string>{"reg", "boba"}));
  // The key lists boba before reg although reg was picked first. Three cups exceed the 2 that can
  // be made, while the box line exceeds its stock in base units: 2 × 24 = 48 against 30.
  ASSERT_TRUE(setLineQty(cart, "kopi:gelas:boba+reg", 3));
  cart.discount = {"PERSEN", 10};
  KasirPrefs kasir;
  kasir.ppnEnabled = true;
  kasir.ppnMode = "EKSKLUSIF";
  // Two boxes at 110000 and three cups at 18000 + 3000 give 283000. Ten percent off leaves 254700,
  // 11% tax adds 28017 and the total is 282717. The unit count adds the quantities as sold, 2 + 3,
  // not base units.
  CartView view = cartViewOf(cart, shelf.inputs(kasir));

  ASSERT_EQ(view.lines.size(), 2u);
  EXPECT_EQ(view.lines[0].baseQtyText, "· 48 satuan dasar");
  EXPECT_EQ(view.lines[0].stockWarning, "Melebihi stok — tersisa 30 botol menurut catatan.");
  EXPECT_EQ(view.lines[1].unitPrice, 21000);
  EXPECT_EQ(view.lines[1].optionsText, "opsi reg, opsi boba +Rp 3.000");
  EXPECT_EQ(view.lines[1].stockWarning, "Melebihi stok — tersisa 2 gelas menurut catatan.");
  EXPECT_EQ(view.unitCount, 5);

  std::vector<std::string> summary;
  for (const auto& line : view.summary) summary.push_back(line.label + " " + line.amountText);
  EXPECT_EQ(summary, (std::vector<std::string>{"Subtotal Rp 283.000", "Diskon 10% = \u2212Rp 28.300",
                                               "PPN 11% +Rp 28.017", "Total Rp 282.717"}));
}

TEST(Cart, PromotionsTakenOffStayOffForThatCustomerThroughABill) {
  Shelf shelf;
  Promo gold;
  gold.id = "gold";
  gold.name = "Member emas";
  gold.type = promo_type::BASKET_DISCOUNT;
  gold.isActive = true;
  gold.memberOnly = true;
  gold.customerCategoryId = "emas";
  gold.discountAmount = 2000;
  CartState cart;
  ASSERT_TRUE(addToCart(cart, shelf["teh"], "", std::nullopt));
  // The promotion asks for a member of category "emas", so it applies only once this customer is
  // on the cart.
  setCartCustomer(cart, CartCustomer{"existing", "c1", "Bu Sari", std::nullopt, "emas"});
  CartInputs in = shelf.inputs();
  in.promos = {gold};
  EXPECT_EQ(cartViewOf(cart, in).totals.promoTotal, 2000);  // added on its own

  removePromo(cart, "gold");
  EXPECT_EQ(cartViewOf(cart, in).totals.promoTotal, 0);
  // The bill stores the declined promotion ids but only the customer's id, not the name or
  // category.
  Json stored = openBillJson(billFromCart(cart, 0));
  EXPECT_EQ(stored["declinedPromoIds"], Json({"gold"}));
  EXPECT_EQ(stored["customer"], Json::parse(R"({"mode":"existing","customerId":"c1"})"));
  Rehydrated back = rehydrateOpenBill(*fromJson<OpenBill>(stored), in.row);
  // Without the category the promotion would not match at all, and the zero below would no longer
  // prove that the refusal survived the bill.
  back.cart.customer->categoryId = "emas";  // reloaded from the customer's row
  EXPECT_EQ(cartViewOf(back.cart, in).totals.promoTotal, 0);

  // Another customer of the same category gets it again.
  setCartCustomer(back.cart, CartCustomer{"existing", "c2", "Pak Budi", std::nullopt, "emas"});
  EXPECT_EQ(cartViewOf(back.cart, in).totals.promoTotal, 2000);
}

TEST(Cart, ReopenedBillsDropWhatIsGoneAndMergeWhatNowMatches) {
  Shelf shelf;
  OpenBill bill;
  bill.id = "b1";
  // The first two lines share a key and merge to 3.5, keeping the memo of the one that has it. An
  // unknown item and an unknown unit each drop their line, whereas an unknown option is only taken
  // off and its line stays. The overridden 17000 survives instead of today's 18000 + 5000.
  bill.lines = {{"teh", "botol", 2, 5000, std::nullopt, std::nullopt, "dingin"},
                {"teh", "botol", 1.5, 5000, std::nullopt, std::nullopt, std::nullopt},
                {"hilang", "x", 1, 100, std::nullopt, std::nullopt, std::nullopt},
                {"teh", "renteng", 1, 100, std::nullopt, std::nullopt, std::nullopt},
                {"kopi", "gelas", 1, 17000, true, std::vector<std::string>{"large", "lama"}, std::nullopt}};
  // A bill holds its discount as a plain amount, so it comes back in RUPIAH mode.
  bill.discount = 1500;
  Rehydrated back = rehydrateOpenBill(bill, shelf.inputs().row);
  EXPECT_EQ(back.droppedLines, 2);
  EXPECT_EQ(back.droppedOptions, 1);
  EXPECT_EQ(keys(back.cart), (std::vector<std::string>{"teh:botol ×3.500", "kopi:gelas:large ×1.000"}));
  EXPECT_EQ(back.cart.lines[0].memo, "dingin");
  EXPECT_EQ(back.cart.lines[1].price, 17000);
  EXPECT_TRUE(back.cart.lines[1].priceOverridden);
  EXPECT_EQ(back.cart.discount.mode, "RUPIAH");
  EXPECT_EQ(back.cart.discount.value, 1500);
}

TEST(Cart, BillLabelsAndWhenTheyWereSaved) {
  // Outer blanks are trimmed and inner runs of spaces and tabs become one space; the label is then
  // held to 40 characters.
  EXPECT_EQ(openBillLabel("  Meja   7 \t teras "), "Meja 7 teras");
  EXPECT_EQ(openBillLabel(std::string(50, 'x')), std::string(40, 'x'));
  Instant now = *parseInstant("2026-12-16T05:00:00.000Z");
  // The device's zone decides the day; compare against the same zone's clock.
  Instant earlier = now - std::chrono::hours(1);
  EXPECT_EQ(billSavedText(earlier, now).size(), 5u);  // "HH.MM"
  // 16 December 2026 is a Wednesday, so three days earlier is a Sunday, "Min". A bill two weeks
  // old shows day and month instead, since a weekday would be ambiguous.
  Instant threeDays = now - std::chrono::days(3);
  EXPECT_EQ(billSavedText(threeDays, now), "Min " + localClock(threeDays).substr(0, 5));
  Instant twoWeeks = now - std::chrono::days(14);
  EXPECT_EQ(billSavedText(twoWeeks, now), "2 Des " + localClock(twoWeeks));
}

}  // namespace
}  // namespace lumbara

namespace lumbara {
namespace {

TEST(CustomerSearch, PhoneDigitsFirstThenNames) {
  // A +62 prefix becomes the local leading 0, so both spellings of a number compare equal. The
  // short "62-12" keeps its digits unchanged.
  EXPECT_EQ(phoneDigits("+62 812-3456-7890"), "081234567890");
  EXPECT_EQ(phoneDigits("0812 3456 7890"), "081234567890");
  EXPECT_EQ(phoneDigits("62-12"), "6212");
  std::vector<CustomerPick> rows = {{"1", "Bu Sari", "0813 1111 2222"},
                                    {"2", "Pak Budi", "0812 3333 4444"},
                                    {"3", "Sarinah", std::nullopt},
                                    {"4", "Warung 812", std::nullopt}};
  auto names = [](const std::vector<CustomerPick>& found) {
    std::vector<std::string> out;
    for (const auto& row : found) out.push_back(row.name);
    return out;
  };
  EXPECT_EQ(names(searchCustomerRows(rows, "0812", std::nullopt)),
            (std::vector<std::string>{"Pak Budi", "Warung 812"}));  // the phone hit, then the name
  // Names match on any part and regardless of case. An empty query returns the rows from the
  // start, up to the limit.
  EXPECT_EQ(names(searchCustomerRows(rows, "sari", std::nullopt)), (std::vector<std::string>{"Bu Sari", "Sarinah"}));
  EXPECT_EQ(names(searchCustomerRows(rows, "", 2)), (std::vector<std::string>{"Bu Sari", "Pak Budi"}));
}

using ReferralAgents = lumbara::testing::ReplicaFixture;

// Andi has a live tier, Budi's tier is marked deleted and Citra has none. Only Andi is therefore
// found, also by part of the identity number in lower case, and searching Budi's exact name still
// gives nothing.
TEST_F(ReferralAgents, CustomersWithALiveTierByNameOrCode) {
  ASSERT_TRUE(write([](ReplicaTx& tx) {
    tx.put(tables::AGENT_TIERS, Json{{"id", "t1"}, {"name", "Perak"}, {"deletedAt", nullptr}});
    tx.put(tables::AGENT_TIERS, Json{{"id", "t0"}, {"name", "Lama"}, {"deletedAt", "2026-01-01T00:00:00.000Z"}});
    tx.put(tables::CUSTOMERS, Json{{"id", "a"}, {"name", "Andi"}, {"agentTierId", "t1"}, {"identityNumber", "AG-77"}});
    tx.put(tables::CUSTOMERS, Json{{"id", "b"}, {"name", "Budi"}, {"agentTierId", "t0"}});
    tx.put(tables::CUSTOMERS, Json{{"id", "c"}, {"name", "Citra"}});
  }));
  auto names = [&](std::string_view query) {
    std::vector<std::string> out;
    auto found = replica->read([&](ReplicaTx& tx) { return findReferralAgents(tx, query); });
    for (const auto& agent : *found) out.push_back(agent.name);
    return out;
  };
  EXPECT_EQ(names(""), (std::vector<std::string>{"Andi"}));
  EXPECT_EQ(names("ag-7"), (std::vector<std::string>{"Andi"}));
  EXPECT_EQ(names("budi"), std::vector<std::string>{});
}

}  // namespace
}  // namespace lumbara
