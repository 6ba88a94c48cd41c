/*
 * Pins down the promotion rules at three levels: evaluating a cart, the editor's texts and
 * payloads, and the list read from a replica. Small builders make promotions, rules and cart lines
 * that are valid by default, so each test sets only the fields it is about. Results are mostly
 * compared as JSON or as whole lists, which checks order and absence as well as amounts. Time is
 * always passed in as a fixed instant, so no result depends on the day the tests run.
 */
#include <gtest/gtest.h>

#include "base/clock.hpp"
#include "contract/tables.hpp"
#include "promo/promo_editor.hpp"
#include "promo/promo_engine.hpp"
#include "promo/promo_store.hpp"
#include "store/replica_fixture.hpp"

namespace lumbara {
namespace {

// Lies inside the validity period that promo() gives, so a promotion is active unless a test
// changes its dates or its switch.
const Instant NOW = *parseInstant("2026-12-16T05:00:00.000Z");

// The result is switched on but carries no discount, price or minimum, so it gives nothing until
// the test sets one.
Promo promo(std::string id, std::string_view type, std::vector<PromoRule> rules = {}) {
  Promo p;
  p.id = id;
  p.name = "Promo " + id;
  p.type = type;
  p.isActive = true;
  p.startsAt = "2026-12-01T00:00:00.000Z";
  p.endsAt = "2026-12-31T16:59:59.999Z";
  p.rules = std::move(rules);
  return p;
}
// With no category the rule matches every item, until the test adds item ids or a brand.
PromoRule slot(std::int64_t minQty, std::optional<std::string> categoryId, bool isFree = false) {
  PromoRule rule;
  rule.minQty = minQty;
  rule.categoryId = std::move(categoryId);
  rule.isFree = isFree;
  return rule;
}
// The item id doubles as the name, and the line has no brand. The values are positional and must
// follow the field order of PromoEntry.
PromoEntry entry(std::string itemId, std::string categoryId, Rupiah harga, double qty) {
  return {itemId, itemId, categoryId, std::nullopt, harga, qty};
}
PromoContext walkIn() { return {false, std::nullopt, NOW}; }

// As JSON, one expectation covers the ids, names, types, amounts and order of everything applied.
Json applied(const PromoEvaluation& e) { return toJson(e.applied); }

TEST(Promotions, StatusFollowsTheSwitchAndTheDays) {
  Promo p = promo("a", promo_type::BASKET_DISCOUNT);
  EXPECT_EQ(promoStatus(p, NOW), "AKTIF");
  EXPECT_EQ(promoStatus(p, *parseInstant("2026-11-30T23:59:59.999Z")), "TERJADWAL");
  // The end is exclusive: at the very instant of endsAt the promotion is already over. The check
  // above it sits one millisecond before the start.
  EXPECT_EQ(promoStatus(p, *parseInstant("2026-12-31T16:59:59.999Z")), "BERAKHIR");
  // The switch wins over the dates: NOW is still within the period.
  p.isActive = false;
  EXPECT_EQ(promoStatus(p, NOW), "NONAKTIF");
}

// The cart has 2.5 units. The bundle is chosen first but needs 3 whole units, so it claims nothing
// and leaves the line to the item promotion, which takes 10 % of 2.5 × 10,000 = 25,000, that is
// 2,500.
TEST(Promotions, FractionsAreValuedButNeverFillABundleSlot) {
  Promo bundle = promo("b", promo_type::BUNDLE, {slot(3, "minum")});
  bundle.discountPercent = 50;
  Promo item = promo("i", promo_type::ITEM_DISCOUNT, {slot(1, "minum")});
  item.discountPercent = 10;
  std::vector<PromoEntry> cart{entry("teh", "minum", 10000, 2.5)};
  auto e = evaluateWithKategori({bundle, item}, cart, {"b", "i"}, {}, walkIn());
  EXPECT_EQ(applied(e), Json::parse(R"([{"promoId":"i","name":"Promo i","type":"ITEM_DISCOUNT","amount":2500}])"));
  EXPECT_TRUE(e.offered.empty());  // the bundle cannot be filled from 2 whole units
}

// The choice lists both basket promotions before the item one, yet the item promotion is worked
// out first. It takes 1,000 once for its scope, not once per unit, and claims both teas. The first
// basket promotion then gets 10 % of the remaining 20,000. The second is neither applied nor
// offered, since one basket promotion is already in use.
TEST(Promotions, OneBasketPromotionAndItBuildsOnWhatItemPromotionsLeft) {
  Promo item = promo("i", promo_type::ITEM_DISCOUNT, {slot(1, "minum")});
  item.discountAmount = 1000;
  Promo basket1 = promo("k1", promo_type::BASKET_DISCOUNT);
  basket1.discountPercent = 10;
  Promo basket2 = promo("k2", promo_type::BASKET_DISCOUNT);
  basket2.discountAmount = 5000;
  std::vector<PromoEntry> cart{entry("teh", "minum", 5000, 2), entry("roti", "makan", 20000, 1)};
  auto e = evaluateWithKategori({item, basket1, basket2}, cart, {"k1", "k2", "i"}, {}, walkIn());
  // The basket's base is the bread alone: the drinks went to the item discount.
  EXPECT_EQ(applied(e), Json::parse(R"([{"promoId":"i","name":"Promo i","type":"ITEM_DISCOUNT","amount":1000},
                                        {"promoId":"k1","name":"Promo k1","type":"BASKET_DISCOUNT","amount":2000}])"));
  EXPECT_TRUE(e.offered.empty());
  EXPECT_EQ(promoTotal(e.applied), 3000);
}

// The cart is worth 12,000 + 2 × 5,000 + 20,000 = 42,000. The package fills its drink slot with
// the two teas rather than the coffee, so its saving is 30,000 − 25,000 = 5,000; with the coffee
// and one tea it would have been 12,000.
TEST(Promotions, BundlesTakeTheCheapestUnitsPerSlot) {
  std::vector<PromoEntry> cart{entry("kopi", "minum", 12000, 1), entry("teh", "minum", 5000, 2),
                               entry("roti", "makan", 20000, 1)};
  Promo paket = promo("p", promo_type::BUNDLE, {slot(2, "minum"), slot(1, "makan")});
  paket.bundlePrice = 25000;  // two teas and the bread: 30,000
  Promo gratis = promo("g", promo_type::BUNDLE, {slot(1, "makan"), slot(1, "minum", true)});
  Promo freeOnly = promo("f", promo_type::BUNDLE, {slot(1, "minum", true)});
  freeOnly.minTotal = 40000;  // 42,000 − the free tea 5,000 = 37,000 misses it
  auto e = evaluateWithKategori({paket, gratis, freeOnly}, cart, {"p"}, {}, walkIn());
  EXPECT_EQ(applied(e)[0]["amount"], 5000);
  // After the package only the coffee is left: the free-item bundle has no bread for its paid slot.
  EXPECT_TRUE(e.offered.empty());

  // Now the other bundle is chosen on the full cart: the bread fills the paid slot, and the free
  // slot takes a tea at 5,000 instead of the coffee at 12,000.
  e = evaluateWithKategori({paket, gratis, freeOnly}, cart, {"g"}, {}, walkIn());
  EXPECT_EQ(applied(e)[0]["amount"], 5000);  // the cheaper drink is free
  // The minimum is inclusive: the 37,000 left after the free tea meets it exactly.
  freeOnly.minTotal = 37000;
  e = evaluateWithKategori({freeOnly}, cart, {"f"}, {}, walkIn());
  EXPECT_EQ(applied(e)[0]["amount"], 5000);
  // With neither a paid slot nor a minimum spend, nothing triggers the free item, so the bundle
  // does not apply even when chosen.
  freeOnly.minTotal.reset();
  EXPECT_TRUE(evaluateWithKategori({freeOnly}, cart, {"f"}, {}, walkIn()).applied.empty());
}

// Runs the same cart and promotions past a walk-in, a gold customer and a silver one, to separate
// what is blocked, what is added on its own and what is not shown at all.
TEST(Promotions, CustomerGatesOffersAndTheCategoryPromotionsAddedOnTheirOwn) {
  Promo member = promo("m", promo_type::BASKET_DISCOUNT);
  member.memberOnly = true;
  member.discountAmount = 2000;
  Promo gold = promo("g", promo_type::ITEM_DISCOUNT, {slot(1, "makan")});
  gold.memberOnly = true;
  gold.customerCategoryId = "gold";
  gold.discountPercent = 5;
  Promo expired = promo("x", promo_type::BASKET_DISCOUNT);
  expired.discountAmount = 9000;
  // One millisecond before NOW, so this promotion must be neither applied nor offered, even when
  // chosen.
  expired.endsAt = "2026-12-16T04:59:59.999Z";
  std::vector<PromoEntry> cart{entry("roti", "makan", 20000, 1), entry("teh", "minum", 5000, 2)};
  std::vector<Promo> all{member, gold, expired};

  // A walk-in cannot use member promotions, but still sees them as blocked offers with the amount
  // they would give: 2,000, and 5 % of the 20,000 bread.
  auto e = evaluateWithKategori(all, cart, {"m", "x"}, {}, walkIn());
  EXPECT_TRUE(e.applied.empty());
  EXPECT_EQ(toJson(e.offered), Json::parse(R"([{"promoId":"m","amount":2000,"blocked":true},
                                               {"promoId":"g","amount":1000,"blocked":true}])"));

  PromoContext goldCustomer{true, "gold", NOW};
  e = evaluateWithKategori(all, cart, {"m"}, {}, goldCustomer);
  // The category promotion is appended after the cashier's own choices, although as an item
  // promotion it is worked out before the basket one.
  EXPECT_EQ(e.chosenIds, (std::vector<std::string>{"m", "g"}));
  EXPECT_EQ(promoTotal(e.applied), 1000 + 2000);  // 5 % of the bread, then 2,000 off the teas

  // Declining keeps the category promotion from being added again. It returns as an offer that is
  // not blocked, so the cashier can still pick it.
  e = evaluateWithKategori(all, cart, {"m"}, {"g"}, goldCustomer);  // taken off by hand
  EXPECT_EQ(e.chosenIds, (std::vector<std::string>{"m"}));
  EXPECT_EQ(toJson(e.offered), Json::parse(R"([{"promoId":"g","amount":1000,"blocked":false}])"));

  // A known customer of another category does not see the gold promotion at all, not even as
  // blocked, unlike the walk-in above. The plain member promotion is offered and unblocked, but
  // not added on its own.
  PromoContext silver{true, "silver", NOW};
  e = evaluateWithKategori(all, cart, {}, {}, silver);
  EXPECT_EQ(toJson(e.offered), Json::parse(R"([{"promoId":"m","amount":2000,"blocked":false}])"));
}

// Each promotion below exercises a different sentence shape, including the two texts shown when a
// promotion is too incomplete to work.
TEST(Promotions, SummarySentences) {
  std::vector<NamedRef> categories{{"minum", "Minuman"}, {"makan", "Makanan"}}, brands{{"abc", "ABC"}},
      customerCategories{{"gold", "Emas"}};
  Promo basket = promo("a", promo_type::BASKET_DISCOUNT);
  basket.discountPercent = 10;
  basket.minTotal = 50000;
  Promo items = promo("b", promo_type::ITEM_DISCOUNT, {slot(1, "minum"), slot(1, std::nullopt)});
  // Item ids are summed up by their number, because the summary is given names for categories,
  // brands and customer categories but not for items.
  items.rules[1].itemIds = {"x", "y"};
  items.discountAmount = 2000;
  items.customerCategoryId = "gold";
  // A free slot without any scope reads as any item at all, the cheapest one.
  Promo bundle = promo("c", promo_type::BUNDLE, {slot(2, "minum"), slot(1, std::nullopt, true)});
  bundle.rules[0].brandId = "abc";
  // A quantity of 0 is worded as 1 unit, and the two item ids appear as the number of options.
  Promo paket = promo("d", promo_type::BUNDLE, {slot(0, std::nullopt)});
  paket.rules[0].itemIds = {"x", "y"};
  paket.bundlePrice = 15000;
  paket.minTotal = 20000;
  // Member-only without a category speaks of registered customers, while the gold category above
  // is called by its name.
  paket.memberOnly = true;
  Promo freeOnly = promo("e", promo_type::BUNDLE, {slot(1, "makan", true)});
  Promo empty = promo("f", promo_type::ITEM_DISCOUNT);
  struct Case {
    Promo promo;
    std::string sentence;
  };
  for (const Case& c : std::vector<Case>{
           {basket, "Belanja minimal Rp 50.000, diskon 10%."},
           {items, "Semua minuman dan 2 barang tertentu potong Rp 2.000. Khusus pelanggan Emas."},
           {bundle, "Beli 2 minuman ABC, gratis 1 barang apa saja termurah."},
           {paket,
            "Beli 1 barang tertentu (2 pilihan), bayar Rp 15.000. Minimal belanja Rp 20.000. Khusus pelanggan "
            "terdaftar."},
           {freeOnly, "Slot gratis sudah ada, tapi belum ada slot berbayar atau minimal belanja sebagai pemicu."},
           {empty, "Cakupan barang belum diisi — nilai diskon belum diisi."},
       })
    EXPECT_EQ(plainSummary(c.promo, categories, brands, customerCategories), c.sentence);
}

// Starts from a draft with every fault at once, repairs it, builds the payload, and then reads
// that payload back as a stored promotion to check the round trip.
TEST(Promotions, EditorChecksEverythingAtOnceAndSavesTheChosenMode) {
  PromoDraft draft;
  draft.type = promo_type::BUNDLE;
  draft.bundleMode = bundle_mode::GRATIS;
  draft.startDay = "2026-12-20";
  draft.endDay = "2026-12-19";
  draft.rules = {PromoRuleDraft{"ITEMS", {}, std::nullopt, std::nullopt, 0.0, false}};
  // All problems come back in one text, in a fixed order: name, dates, bundle mode, then the
  // rule's items and quantity. Changing the order or a message breaks this expectation.
  EXPECT_EQ(validatePromo(draft),
            "Nama promo wajib diisi. Tanggal berakhir tidak boleh sebelum tanggal mulai. Tandai minimal 1 slot sebagai "
            "gratis. Pilih minimal 1 barang. Jumlah unit minimal 1");

  draft.name = "  Gratis roti  ";
  draft.endDay = "2026-12-31";
  draft.discountPercent = 30;  // left over from another mode: not saved
  draft.customerCategoryId = "gold";
  // Each rule carries leftovers from another scope: the category rule has an item id, and the item
  // rule has a category. The expected JSON shows that only the scope of the rule's own kind is
  // saved.
  draft.rules = {PromoRuleDraft{"KATEGORI", {"x"}, "minum", std::nullopt, 2.0, false},
                 PromoRuleDraft{"ITEMS", {"roti"}, "makan", std::nullopt, 1.0, true}};
  ASSERT_EQ(validatePromo(draft), std::nullopt);
  PromoPayload payload = buildPromo(draft);
  EXPECT_EQ(payload.name, "Gratis roti");
  EXPECT_EQ(payload.description, std::nullopt);
  // The draft sets only a customer category here, and the payload still comes out member-only.
  EXPECT_TRUE(payload.memberOnly);
  EXPECT_EQ(payload.discountPercent, std::nullopt);
  EXPECT_EQ(toJson(payload.rules), Json::parse(R"([
      {"minQty":2,"isFree":false,"categoryId":"minum","brandId":null,"itemIds":[]},
      {"minQty":1,"isFree":true,"categoryId":null,"brandId":null,"itemIds":["roti"]}])"));
  EXPECT_EQ(businessDate(*parseInstant(payload.startsAt)), "2026-12-20");
  EXPECT_EQ(businessDate(*parseInstant(payload.endsAt)), "2026-12-31");
  // The saved end is the last millisecond of the chosen local day, so one millisecond later the
  // next local day begins.
  EXPECT_EQ(*parseInstant(payload.endsAt) + std::chrono::milliseconds(1), *localDayStart("2027-01-01"));

  // An id is all the payload needs to decode as a stored row.
  Json row = toJson(payload);
  row["id"] = "p1";
  Promo stored = *fromJson<Promo>(row);
  PromoDraft back = promoDraftOf(stored);
  // The bundle mode is worked out from the stored promotion, as Promo has no field for it.
  EXPECT_EQ(back.bundleMode, bundle_mode::GRATIS);
  EXPECT_EQ(back.startDay, "2026-12-20");
  // With 78 letters only two characters of the copy's suffix fit, which shows that the name is cut
  // at 80.
  stored.name = std::string(78, 'a');
  EXPECT_EQ(duplicatePromoDraft(stored).name, std::string(78, 'a') + " (");
}

}  // namespace
}  // namespace lumbara

namespace lumbara {
namespace {

using PromoList = lumbara::testing::ReplicaFixture;

// Fills a replica with three promotions and two sales, then runs one query per case. Only the
// first two promotions are active at this instant; the third starts in January.
TEST_F(PromoList, FiltersSortsAndUse) {
  Instant now = *parseInstant("2026-12-16T05:00:00.000Z");
  ASSERT_TRUE(write([](ReplicaTx& tx) {
    auto put = [&](Promo p) { tx.put(tables::PROMOS, toJson(p)); };
    Promo drinks = promo("a", promo_type::ITEM_DISCOUNT, {slot(1, "minum")});
    drinks.name = "Diskon Minuman";
    drinks.discountPercent = 10;
    drinks.endsAt = "2026-12-20T16:59:59.999Z";  // 4 days left
    put(drinks);
    Promo members = promo("b", promo_type::BASKET_DISCOUNT);
    members.name = "Belanja Member";
    members.memberOnly = true;
    members.discountAmount = 5000;
    put(members);
    Promo later = promo("c", promo_type::BASKET_DISCOUNT);
    later.name = "Awal Tahun";
    later.startsAt = "2027-01-01T00:00:00.000Z";
    later.endsAt = "2027-01-31T16:59:59.999Z";
    put(later);
    // This sale has no deletedAt at all and must still count. The second sale is canceled, so its
    // promotion row must not raise the count of the member promotion from 1 to 2.
    tx.put(tables::SALES, Json{{"id", "s1"}, {"orderDate", "2026-12-10"}, {"canceledAt", nullptr}});
    tx.put(tables::SALES, Json{{"id", "s2"}, {"orderDate", "2026-12-11"}, {"canceledAt", "2026-12-11T01:00:00.000Z"}});
    tx.put(tables::SALE_PROMOS, Json{{"id", "x1"}, {"saleId", "s1"}, {"promoId", "b"}, {"amount", 5000}});
    tx.put(tables::SALE_PROMOS, Json{{"id", "x2"}, {"saleId", "s2"}, {"promoId", "b"}, {"amount", 5000}});
  }));
  // Appends the use count to each name, so one comparison checks the filter, the order and the
  // usage. The period is set here for every query, since without it no use would be counted.
  auto names = [&](PromoListQuery query) {
    query.fromDay = "2026-12-01";
    query.toDay = "2026-12-31";
    std::vector<std::string> out;
    auto rows = replica->read([&](ReplicaTx& tx) { return listPromos(tx, query, now); });
    for (const auto& row : *rows) out.push_back(row.card.promo.name + " " + std::to_string(row.pakai));
    return out;
  };
  struct Case {
    const char* what;
    PromoListQuery query;
    std::vector<std::string> names;
  };
  // Designated initializers must follow the declaration order of PromoListQuery; members not named
  // keep their defaults. The text query names no sort and so runs with the default one.
  PromoListQuery byName{.sort = "NAMA"}, soon{.sort = "NAMA", .endingSoon = true},
      used{.sort = "NAMA", .usage = "USED"}, members{.sort = "NAMA", .audience = "MEMBER"},
      drinks{.sort = "NAMA", .categoryIds = {"minum"}},
      january{.sort = "NAMA", .windowFrom = "2027-01-10", .windowTo = "2027-01-12"}, ending{.sort = "BERAKHIR"},
      text{.text = "minum"};
  // The days left are 4, 15 and 46 for drinks, members and January. That is why only the drinks
  // end within a week, and why sorting by end gives the reverse of the name order.
  for (const Case& c : std::vector<Case>{
           {"by name", byName, {"Awal Tahun 0", "Belanja Member 1", "Diskon Minuman 0"}},
           {"ending within a week", soon, {"Diskon Minuman 0"}},
           {"used, canceled sales left out", used, {"Belanja Member 1"}},
           {"members", members, {"Belanja Member 1"}},
           {"touching a category", drinks, {"Diskon Minuman 0"}},
           {"valid in a window", january, {"Awal Tahun 0"}},
           {"ending soonest first", ending, {"Diskon Minuman 0", "Belanja Member 1", "Awal Tahun 0"}},
           {"text", text, {"Diskon Minuman 0"}},
       })
    EXPECT_EQ(names(c.query), c.names) << c.what;
}

}  // namespace
}  // namespace lumbara
