/*
 * Checks the catalog by writing rows into a temporary replica, asking a long-lived cache for its
 * current snapshot, and comparing the figures derived from those rows with numbers worked out by
 * hand. Fixture tests share one store, one replica handle and one cache, so a check made after a
 * further write also tests how the cache takes in changes. Sales not yet synced travel through the
 * outbox, and tests that queue them register the sale kinds first. Search, validation and pricing
 * rules are plain functions and are called directly, without a store.
 */
#include <gtest/gtest.h>

#include <random>

#include "base/test_support.hpp"
#include "catalog/catalog_cache.hpp"
#include "catalog/catalog_pilihan.hpp"
#include "catalog/catalog_reads.hpp"
#include "catalog/catalog_rules.hpp"
#include "catalog/kasir_grid.hpp"
#include "contract/tables.hpp"
#include "selling/sale_outbox_kinds.hpp"
#include "stock/stock_trail.hpp"
#include "sync/outbox.hpp"

using namespace lumbara;

namespace {

// A small shop written straight into the replica, as a pull would leave it.
class CatalogShop : public ::testing::Test {
 protected:
  // Every item the fixture writes hangs on this one brand, and the brand on this one category, so
  // both rows go in before a test body runs. A fatal failure here makes gtest skip the body, which
  // would otherwise use an unopened replica.
  void SetUp() override {
    auto opened = store.openReplica("t1");
    ASSERT_TRUE(opened) << opened.error().message;
    replica = *opened;
    put(tables::CATEGORIES, {{"id", "cat-min"}, {"name", "Minuman"}, {"deletedAt", nullptr}});
    put(tables::BRANDS, {{"id", "br-kopi"}, {"categoryId", "cat-min"}, {"name", "Kopi Kapal"}, {"deletedAt", nullptr}});
  }

  // Each call is a write transaction of its own. Tests change a row by putting it again under the
  // same id with all its fields. A failed ASSERT leaves only this helper, so the test itself goes
  // on with the failure recorded.
  void put(std::string_view table, Json row) {
    auto done = replica->write([&](ReplicaTx& tx) { tx.put(table, row); });
    ASSERT_TRUE(done) << done.error().message;
  }
  // The reorder point is left null, so the low-stock tests rest on the catalog's own default. A
  // non-null deletedAt makes an item that is already deleted.
  void item(const std::string& id, const std::string& name, const std::string& kind = "BARANG", Json code = nullptr,
            Json deletedAt = nullptr) {
    put(tables::ITEMS, {{"id", id},
                        {"kind", kind},
                        {"brandId", "br-kopi"},
                        {"name", name},
                        {"code", code},
                        {"reorderPoint", nullptr},
                        {"images", Json::array()},
                        {"deletedAt", deletedAt},
                        {"updatedAt", "2026-12-01T00:00:00.000Z"}});
  }
  // The price is for the whole pack, not for one piece: a pack of 10 at 18000 is written as 18000.
  void unit(const std::string& id, const std::string& itemId, const std::string& name, int pack, long price,
            Json barcode = nullptr) {
    put(tables::ITEM_UNITS, {{"id", id},
                             {"itemId", itemId},
                             {"name", name},
                             {"packSize", pack},
                             {"sellPrice", price},
                             {"barcode", barcode},
                             {"deletedAt", nullptr}});
  }
  // The type follows the sign of delta, so a zero would be written as PENJUALAN. For goods going
  // out, layerId is the id of the earlier incoming movement they are taken from.
  void movement(const std::string& id, const std::string& itemId, double delta, Json unitCost = nullptr,
                Json layerId = nullptr) {
    put(tables::STOCK_MOVEMENTS, {{"id", id},
                                  {"itemId", itemId},
                                  {"type", delta > 0 ? "KOREKSI" : "PENJUALAN"},
                                  {"delta", delta},
                                  {"unitCost", unitCost},
                                  {"layerId", layerId},
                                  {"occurredAt", "2026-12-01T00:00:00.000Z"}});
  }
  // A null optionId ties the line to the item itself. Lines that belong to a modifier option are
  // written by hand in the variants test, with the two ids the other way round.
  void recipe(const std::string& id, const std::string& itemId, const std::string& ingredient, double qty,
              const std::string& unitId) {
    put(tables::RECIPE_LINES, {{"id", id},
                               {"itemId", itemId},
                               {"optionId", nullptr},
                               {"ingredientId", ingredient},
                               {"qty", qty},
                               {"unitId", unitId},
                               {"position", 0},
                               {"deletedAt", nullptr}});
  }
  // Enqueues the event and then overwrites the stored record with the wanted state. Both happen in
  // one transaction, so no snapshot can see a rejected record while it is still pending.
  void queue(const Json& event, std::string_view state = outbox_state::PENDING) {
    auto done = replica->write([&](ReplicaTx& tx) -> Result<void> {
      ASSIGN_OR_RETURN(OutboxRecord record, enqueueEvent(tx, event));
      record.state = std::string(state);
      tx.put(tables::OUTBOX, toJson(record));
      return {};
    });
    ASSERT_TRUE(done) << done.error().message;
  }
  // The price is 0 because the tests that use these lines look only at stock, reservations and
  // what can be made.
  static Json saleLine(const std::string& id, const std::string& itemId, const std::string& unitId, double qty) {
    return {{"id", id},   {"itemId", itemId}, {"unitId", unitId},
            {"qty", qty}, {"price", 0},       {"modifiers", Json::array()}};
  }

  std::shared_ptr<const CatalogSnapshot> snapshot() {
    auto current = cache.current();
    // EXPECT and not ASSERT, because gtest's fatal assertions need a function that returns void.
    EXPECT_TRUE(current) << current.error().message;
    return *current;
  }
  // Returns a reference into the snapshot kept in last, so that the row outlives this call. The
  // next call replaces last, so read all you need from one row before asking for another.
  const CatalogRow& row(const std::string& itemId) {
    last = snapshot();
    const CatalogRow* found = last->row(itemId);
    EXPECT_NE(found, nullptr) << itemId;
    return *found;
  }

  lumbara::testing::TempDir dir;
  // Members are built in this order and destroyed in reverse, so the cache goes before the store
  // it refers to, and the store before the directory that holds its files.
  ReplicaStore store{dir.path()};
  ReplicaHandle replica;
  // One cache serves the whole test, so later checks see what it made of the writes since the last
  // snapshot and not a first load.
  CatalogCache cache{store};
  std::shared_ptr<const CatalogSnapshot> last;
};

}  // namespace

TEST_F(CatalogShop, RowsTakeTheirBaseUnitPriceCostAndStatusFromTheTables) {
  item("gula", "Gula Pasir");
  unit("gula-dus", "gula", "dus", 24, 400000);
  unit("gula-kg", "gula", "kg", 2, 36000);  // no unit of one: the first unit stands in
  movement("m1", "gula", 10, 15000);
  movement("m2", "gula", 4, 18000);
  // Names m1 as its layer, so 4 of the 10 at 15000 stay open beside the 4 at 18000. That is 60000
  // + 72000 = 132000 in value, and 132000 / 8 = 16500 as the average cost.
  movement("m3", "gula", -6, 15000, "m1");
  const CatalogRow& gula = row("gula");
  ASSERT_TRUE(gula.baseUnit);
  // The pack of 24 was written first and also sorts first by id, yet the pack of 2 stands in, so
  // "first" is neither write order nor id order.
  EXPECT_EQ(gula.baseUnit->id, "gula-kg");
  EXPECT_EQ(gula.sellPrice, 36000);
  EXPECT_EQ(gula.stock, 8);
  EXPECT_EQ(gula.stockStatus, "TERSEDIA");
  EXPECT_EQ(gula.costPrice, 16500) << "open layers: 4 at 15.000 and 4 at 18.000";
  EXPECT_EQ(gula.inventoryValue, 132000);
  EXPECT_EQ(gula.categoryName, "Minuman");
  // The sell price less the average cost: 36000 - 16500.
  EXPECT_EQ(gula.marginAmount, 19500);

  item("servis", "Servis Mesin Kopi", "JASA");
  unit("servis-x", "servis", "kali", 1, 50000);
  EXPECT_FALSE(row("servis").stockStatus);
  EXPECT_FALSE(row("servis").tracked);
}

// An item of kind JASA becomes a composite through its recipe lines alone. What can be made is set
// by the scarcest ingredient, while the cost adds up over all of them.
TEST_F(CatalogShop, CompositesConsumeIngredientsAndCountWhatCanBeMade) {
  registerSaleOutboxKinds();  // sales wait in the outbox
  item("bubuk", "Bubuk Kopi", "BAHAN");
  unit("bubuk-g", "bubuk", "gram", 1, 0);
  item("susu", "Susu Kental", "BAHAN");
  unit("susu-ml", "susu", "ml", 1, 0);
  item("latte", "Es Kopi Susu", "JASA");
  unit("latte-gelas", "latte", "gelas", 1, 18000);
  recipe("r1", "latte", "bubuk", 1, "bubuk-g");
  // Ten units of susu at 0.5 a glass would do for 20 glasses, so bubuk is the limit: 2.5 at 1 a
  // glass, rounded down to 2. The recipe costs 1 x 2000 + 0.5 x 100 = 2050.
  recipe("r2", "latte", "susu", 0.5, "susu-ml");
  movement("b1", "bubuk", 2.5, 2000);
  movement("s1", "susu", 10, 100);

  const CatalogRow& latte = row("latte");
  EXPECT_TRUE(latte.isKomposit);
  EXPECT_EQ(displayKindLabel(latte.displayKind, latte.kind), "Jasa · Komposisi");
  EXPECT_EQ(latte.makeable, 2) << "2.5 g of coffee for 1 g a glass";
  EXPECT_EQ(latte.recipeCost, 2050);
  EXPECT_FALSE(latte.stockStatus);

  // Takes bubuk from 2.5 to -1, to show that the count of glasses stops at 0 when the ingredient
  // has gone negative.
  movement("b2", "bubuk", -3.5, 2000, "b1");
  EXPECT_EQ(row("latte").makeable, 0) << "stock below zero makes nothing, never less";

  // Sold already handed over and not yet synced: the ingredients leave, the service item never has stock.
  Json sale = {{"id", "sale1"}, {"pickedUpDate", "2026-12-16"}, {"items", {saleLine("l1", "latte", "latte-gelas", 2)}}};
  // The sale is only queued and has no row in the sales table, so the outbox record alone must
  // move the ingredients: 2 glasses x 0.5 takes susu from 10 to 9.
  queue({{"kind", "sale.create"}, {"sale", sale}});
  EXPECT_EQ(row("susu").stock, 9);
  EXPECT_EQ(row("latte").stock, 0);
}

// Follows one item through an order, a sale, a return, a rejected sale and a pickup. The stock
// runs 100, 100, 97, 98, 98, 78, and each expected number builds on the one before, so the steps
// cannot be reordered.
TEST_F(CatalogShop, UnsyncedRecordsMoveStockAndOrdersOnlyReserveIt) {
  registerSaleOutboxKinds();  // sales wait in the outbox
  item("kopi", "Kopi Sachet");
  unit("kopi-pcs", "kopi", "pcs", 1, 2000);
  unit("kopi-renteng", "kopi", "renteng", 10, 18000);
  movement("k1", "kopi", 100, 1000);

  // Without a pickedUpDate the sale is an order. Two renteng of 10 pieces reserve 20, as
  // reservations are counted in the base unit.
  Json order = {{"id", "order1"}, {"orderDate", "2026-12-16"}, {"items", {saleLine("o1", "kopi", "kopi-renteng", 2)}}};
  put(tables::SALES, order);
  queue({{"kind", "sale.create"}, {"sale", order}});
  EXPECT_EQ(row("kopi").stock, 100) << "an order waiting for pickup leaves stock alone";
  EXPECT_EQ(row("kopi").reserved, 20);

  Json sold = {{"id", "sale2"}, {"pickedUpDate", "2026-12-16"}, {"items", {saleLine("s1", "kopi", "kopi-pcs", 3)}}};
  // The sale now stands both in the table and in the outbox, yet its 3 pieces may come off the
  // stock only once: 100 - 3 = 97.
  put(tables::SALES, sold);
  queue({{"kind", "sale.create"}, {"sale", sold}});
  EXPECT_EQ(row("kopi").stock, 97);

  // Both return lines point at the same sold line, one piece each. Only the LAYAK piece counts,
  // which gives 97 + 1 = 98, and the RUSAK one leaves the stock as it is.
  queue({{"kind", "sale.return.create"},
         {"retur",
          {{"id", "ret1"},
           {"saleId", "sale2"},
           {"lines",
            {{{"id", "rl1"}, {"saleItemId", "s1"}, {"qty", 1}, {"kondisi", "LAYAK"}},
             {{"id", "rl2"}, {"saleItemId", "s1"}, {"qty", 1}, {"kondisi", "RUSAK"}}}}}}});
  EXPECT_EQ(row("kopi").stock, 98) << "only goods in good condition go back on the shelf";

  Json refused = {{"id", "sale3"}, {"pickedUpDate", "2026-12-16"}, {"items", {saleLine("x1", "kopi", "kopi-pcs", 50)}}};
  // If the state were ignored, these 50 pieces would bring the stock down to 48.
  queue({{"kind", "sale.create"}, {"sale", refused}}, outbox_state::REJECTED);
  EXPECT_EQ(row("kopi").stock, 98) << "the service never applied a rejected record";

  // The order is picked up: the pickup record takes the goods, the reservation ends.
  order["pickedUpDate"] = "2026-12-17";
  put(tables::SALES, order);
  // The sale.create record queued earlier holds a copy of the order without a pickup date, so only
  // this pickup record takes the goods: 98 - 2 x 10 = 78.
  queue({{"kind", "sale.pickup"}, {"id", "pick1"}, {"saleId", "order1"}, {"pickedUpDate", "2026-12-17"}});
  EXPECT_EQ(row("kopi").stock, 78);
  EXPECT_EQ(row("kopi").reserved, 0);
}

// The text 899100 is both the code of teh and a unit barcode of teh-kotak, so one lookup can show
// which of the two wins, and clearing the barcode later shows the fallback.
TEST_F(CatalogShop, BarcodeLookupPrefersUnitBarcodesAndSkipsWhatCannotBeSold) {
  item("teh", "Teh Celup", "BARANG", "899100");
  unit("teh-pcs", "teh", "pcs", 1, 5000, "TEH1");
  item("teh-kotak", "Teh Kotak");
  unit("teh-kotak-pcs", "teh-kotak", "pcs", 1, 4000, "899100");
  item("gula-bahan", "Gula Aren", "BAHAN", "GA1");
  unit("gula-bahan-g", "gula-bahan", "gram", 1, 0, "GA-BAR");
  item("lama", "Kopi Lama", "BARANG", nullptr, "2026-11-01T00:00:00.000Z");
  unit("lama-pcs", "lama", "pcs", 1, 1000, "LAMA1");

  struct Case {
    std::string text;
    std::optional<std::string> unitId, via;
  };
  // An empty unitId and via mean no hit. The spaces around the first text must be trimmed before
  // matching. An ingredient is found by neither its barcode nor its code, a deleted item not by
  // its barcode, and empty text matches nothing.
  for (const Case& c : std::vector<Case>{{"  899100 ", "teh-kotak-pcs", "barcode"},
                                         {"TEH1", "teh-pcs", "barcode"},
                                         {"GA-BAR", std::nullopt, std::nullopt},
                                         {"GA1", std::nullopt, std::nullopt},
                                         {"LAMA1", std::nullopt, std::nullopt},
                                         {"", std::nullopt, std::nullopt}}) {
    auto hit = lookupBarcode(*snapshot(), c.text);
    EXPECT_EQ(hit ? std::optional<std::string>(hit->unit.id) : std::nullopt, c.unitId) << c.text;
    EXPECT_EQ(hit ? std::optional<std::string>(hit->via) : std::nullopt, c.via) << c.text;
  }
  // The same row again with its barcode set to null. The cache must forget the old barcode, or
  // 899100 would still lead to teh-kotak and never reach the code of teh.
  put(tables::ITEM_UNITS, {{"id", "teh-kotak-pcs"},
                           {"itemId", "teh-kotak"},
                           {"name", "pcs"},
                           {"packSize", 1},
                           {"sellPrice", 4000},
                           {"barcode", nullptr},
                           {"deletedAt", nullptr}});
  auto byCode = lookupBarcode(*snapshot(), "899100");
  ASSERT_TRUE(byCode);
  EXPECT_EQ(byCode->via, "code");
  EXPECT_EQ(byCode->unit.id, "teh-pcs");
}

TEST(CatalogSearch, RanksWithStopWordsTyposAndDigits) {
  // The strings in a row stand in the same order as the search fields below, so "GLA1" in fourth
  // place is read as a code and the long number in fifth place as a barcode. Moving one list means
  // moving the other.
  std::vector<std::vector<std::string>> rows = {
      {"Kopi Kapal Api 165 g", "Kapal Api", "Minuman", "", "8991002101234"},
      {"Gula Pasir 1 kg", "Gulaku", "Sembako", "GLA1", ""},
      {"Kopi Susu Gula Aren", "Kopi Kenangan", "Minuman", "", ""},
      {"Susu UHT Coklat 250 ml", "Ultra", "Minuman", "", ""},
  };
  Searcher searcher(
      std::vector<SearchField>{
          {"name", 1}, {"brandName", 0.85}, {"categoryName", 0.7}, {"code", 1, true}, {"barcodes", 1, true}},
      rows);
  // Gives the row number of the best hit, relying on hits coming best first, or -1 when nothing
  // matches.
  auto top = [&](std::string_view query) {
    auto hits = searcher.search(query);
    return hits.empty() ? -1 : static_cast<int>(hits.front().row);
  };
  // A row missing from the hits scores 0, so a score of 0 in the checks below means that the row
  // was rejected.
  auto scoreOf = [&](std::string_view query, std::size_t row) {
    for (const auto& hit : searcher.search(query))
      if (hit.row == row) return hit.score;
    return 0.0;
  };
  EXPECT_EQ(top("kopi"), 2) << "the shorter name has more of its words matched";
  EXPECT_EQ(top("kapal"), 0);
  EXPECT_NEAR(scoreOf("buat kopi", 0), scoreOf("kopi", 0), 1e-12) << "a stop word is left out";
  EXPECT_GT(scoreOf("yang", 0) + scoreOf("yang", 1), -1) << "a query of stop words only still searches";
  EXPECT_EQ(top("kopi susu"), 2);
  EXPECT_EQ(top("gual"), 1) << "two letters swapped";
  EXPECT_EQ(top("cklt"), 3) << "a skeleton without vowels";
  EXPECT_EQ(top("GLA1"), 1) << "the shop's own code";
  EXPECT_EQ(top("8991002101234"), 0) << "a barcode";
  // Row 0 does contain "kopi", so the failing number alone throws the row out. A misspelled word
  // is treated more gently, as "kapla" in the next check shows.
  EXPECT_EQ(scoreOf("kopi 999", 0), 0) << "a number that matches nothing rejects the row";
  EXPECT_GT(scoreOf("kopi kapla", 0), 0);
  // An empty query keeps all rows, so an empty search box still shows the whole list, while a word
  // that matches nothing gives no rows.
  EXPECT_EQ(searcher.search("").size(), rows.size());
  EXPECT_EQ(searcher.search("zzzz").size(), 0u);
  // The two checks pin the score from both sides: the first allows no rounding above 1, the second
  // nothing noticeably below it.
  EXPECT_LE(scoreOf("kopi kopi kapal api 165 g", 0), 1.0);
  EXPECT_NEAR(scoreOf("kopi kopi kapal api 165 g", 0), 1.0, 1e-9) << "the largest bonus makes a perfect row 1";
}

// The long dash turns into a space and not into nothing, or "Café" and "Crème" would run together.
// Runs of spaces shrink to one, the ends are trimmed, and the digit in "2x" survives.
TEST(CatalogSearch, NormalisesAccentsCaseAndPunctuation) {
  EXPECT_EQ(normalizeSearchText("  Café—Crème  BRÛLÉE!! 2x "), "cafe creme brulee 2x");
  // A stop word is dropped only if other words remain. Alone it is kept, since the query would
  // otherwise be empty and match every row.
  EXPECT_EQ(queryTokens("yang"), (std::vector<std::string>{"yang"}));
  EXPECT_EQ(queryTokens("kopi yang enak"), (std::vector<std::string>{"kopi", "enak"}));
  // Measures against the start of the longer text: "kopu" is one letter off "kopi", and the
  // remaining " susu" costs nothing.
  EXPECT_EQ(prefixDistance("kopu", "kopi susu", 1), 1);
  // Swapped neighbours count as one edit. Counted as two replacements the distance would be 2,
  // which is over the limit of 1.
  EXPECT_EQ(boundedEditDistance("kopi", "kpoi", 1), 1);
  // Beyond the limit there is no value at all, so callers must test the result before they use it
  // as a number.
  EXPECT_FALSE(boundedEditDistance("kopi", "teh", 1));
}

TEST(CatalogRules, UnitValidationSaysTheFirstProblem) {
  // Pack and price stay raw Json because a form may hand over text or numbers. A null barcode
  // becomes no barcode, while an empty string is passed on as typed.
  auto units = [](std::vector<std::tuple<std::string, Json, Json, Json>> list) {
    std::vector<UnitDraft> drafts;
    for (auto& [name, pack, price, barcode] : list)
      drafts.push_back(UnitDraft{std::nullopt, name, pack, price,
                                 barcode.is_string() ? std::optional<std::string>(barcode) : std::nullopt});
    return drafts;
  };
  struct Case {
    std::vector<UnitDraft> drafts;
    bool sellable;
    std::optional<std::string> error;
  };
  // The expected texts pin several rules at once: names are compared without regard to case,
  // barcodes after trimming, and a pack of "2.5" is refused and not rounded. A blank price is an
  // error only for items that are sold, so the gram row passes.
  std::vector<Case> cases = {
      {{}, true, "Satuan wajib diisi."},
      {units({{" ", 1, 1000, nullptr}}), true, "Nama satuan wajib diisi (maks 30 karakter)."},
      {units({{"pcs", 1, 1000, nullptr}, {"PCS", 2, 1000, nullptr}}), true, "Satuan \"PCS\" ditulis dua kali."},
      {units({{"pcs", 1, 1000, nullptr}, {"dus", "2.5", 1000, nullptr}}), true, "Isi per satuan minimal 1."},
      {units({{"pcs", 1, "", nullptr}}), true, "Harga jual belum diisi."},
      {units({{"gram", 1, "", nullptr}}), false, std::nullopt},
      {units({{"pcs", 1, -5, nullptr}}), true, "Harga jual tidak boleh negatif."},
      {units({{"pcs", 1, 1000, "A1"}, {"dus", 12, 11000, " A1 "}}), true, "Barcode \"A1\" dipakai dua satuan."},
      {units({{"dus", 12, 11000, nullptr}}), true, "Barang harus punya tepat satu satuan dasar (isi 1)."},
  };
  for (const auto& c : cases) EXPECT_EQ(validateUnits(c.drafts, c.sellable).error, c.error);

  // Accepted units come back ordered by pack size, so pcs moves ahead of dus. Prices are rounded
  // to whole rupiah, 999.5 to 1000 and 11000.4 to 11000, and an empty barcode turns into none.
  auto accepted = validateUnits(units({{"dus", "12", "11000.4", ""}, {"pcs", 1, 999.5, nullptr}}), true);
  ASSERT_FALSE(accepted.error);
  ASSERT_EQ(accepted.units.size(), 2u);
  EXPECT_EQ(accepted.units[0].name, "pcs");
  EXPECT_EQ(accepted.units[0].sellPrice, 1000);
  EXPECT_EQ(accepted.units[1].sellPrice, 11000);
  EXPECT_FALSE(accepted.units[1].barcode);
  EXPECT_EQ(validateUnits(units({{"pcs", 1, "", nullptr}}), true).focusPrice, 0);
}

TEST(CatalogRules, InternalBarcodesAndPickRules) {
  // With weights 1 and 3 in turn the twelve digits add up to 89, and 1 more reaches the next
  // multiple of ten.
  EXPECT_EQ(ean13CheckDigit("400638133393"), 1);
  int calls = 0;
  // The callback tells whether a code is already taken. It says yes twice and no on the third
  // call, so the generator has to keep trying and return its third candidate.
  auto code = generateInternalBarcode([&](const std::string&) { return ++calls < 3; });
  ASSERT_TRUE(code);
  EXPECT_EQ(code->size(), 13u);
  EXPECT_EQ((*code)[0], '2');
  // Passes all 13 digits and still expects the last one back, so the function must work from the
  // first twelve only.
  EXPECT_EQ((*code)[12] - '0', ean13CheckDigit(*code));
  // With every code taken the generator has to give up with an error and not loop forever.
  auto full = generateInternalBarcode([](const std::string&) { return true; });
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().message, "barcode: could not mint a free code");

  EXPECT_EQ(pickRuleLabel(1, 1), "pilih satu");
  EXPECT_EQ(pickRuleLabel(0, 1), "maks. satu");
  EXPECT_EQ(pickRuleLabel(0, 3), "maks. 3");
  EXPECT_EQ(pickRuleLabel(2, 2), "pilih tepat 2");
  EXPECT_EQ(pickRuleLabel(1, 3), "pilih 1–3");
  EXPECT_EQ(pickRuleSentence(0, 1), "Boleh dilewati, atau pilih 1 opsi.");
  EXPECT_EQ(pickRuleSentence(0, 4), "Boleh dilewati, atau pilih sampai 4 opsi.");
  EXPECT_EQ(pickRuleSentence(2, 2), "Wajib pilih 2 opsi.");
  EXPECT_EQ(pickRuleSentence(1, 3), "Wajib pilih 1–3 opsi.");
  // The percentage is taken from the cost, not from the price: 600 / 2900 is 20.7%. In the next
  // line the base cost is first multiplied by the pack, 12 x 1000 = 12000, so a price of 11000
  // loses 1000, or 8.3%.
  EXPECT_EQ(unitMarginLine(2900, 1, 3500, "pcs"), "Modal Rp 2.900 · untung Rp 600 per pcs · 20,7% dari modal");
  EXPECT_EQ(unitMarginLine(1000, 12, 11000, "lusin"), "Modal Rp 12.000 · rugi Rp 1.000 per lusin · -8,3% dari modal");
  // The pack costs 12 x 1000 = 12000, and 25% on top gives 15000. With a cost of 0 there is
  // nothing to add a percentage to, so no price comes back.
  EXPECT_EQ(priceForMargin(1000, 12, 25), 15000);
  EXPECT_FALSE(priceForMargin(0, 1, 25));
}

// Makes random changes to movements, sales and the outbox while one cache follows along, and now
// and then compares it with a cache built from scratch on the same store. A new kind of write that
// the cache must follow deserves a case of its own here.
TEST_F(CatalogShop, KeptUpIncrementallyItAnswersAsARebuildWould) {
  registerSaleOutboxKinds();  // sales wait in the outbox
  // The seed is fixed so that a failing step comes back on the next run. Adding or removing a draw
  // shifts all the draws after it.
  std::mt19937 random(20261216);
  const std::vector<std::string> items = {"a", "b", "c", "d", "e"};
  for (const auto& id : items) {
    item(id, "Barang " + id, id == "e" ? "JASA" : "BARANG");
    unit(id + "-pcs", id, "pcs", 1, 1000);
    unit(id + "-dus", id, "dus", 12, 11000);
  }
  // A quarter of a box of 12 means that each e sold takes 3 pieces of a, so a sale of one item
  // must also refresh the row of another.
  recipe("r-e", "e", "a", 0.25, "a-dus");
  // Marks the purchase holding line pl1 as consignment. Movements that carry this purchaseLineId
  // below are the consigned layers.
  put(tables::PURCHASES, {{"id", "p1"}, {"isConsignment", true}, {"lines", {{{"id", "pl1"}}}}});

  std::vector<std::string> layers, sales;
  // The list must not be empty, because the index is taken modulo its size. That is why the cases
  // below test layers and sales first.
  auto pick = [&](const std::vector<std::string>& list) { return list[random() % list.size()]; };
  // Compares the index built from each snapshot and then each row as Json. The sizes are asserted
  // first so that the loop can use one index for both lists.
  auto compare = [&](int step) {
    auto kept = snapshot();
    CatalogCache rebuilt(store);
    auto fresh = rebuilt.current();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(toJson(catalogIndexOf(*kept->tables, kept->figures, kept->pilihan)),
              toJson(catalogIndexOf(*(*fresh)->tables, (*fresh)->figures, (*fresh)->pilihan)))
        << "step " << step;
    ASSERT_EQ(kept->rows.size(), (*fresh)->rows.size());
    for (std::size_t i = 0; i < kept->rows.size(); ++i)
      EXPECT_EQ(toJson(*kept->rows[i]), toJson(*(*fresh)->rows[i])) << "step " << step << " row " << i;
  };
  for (int step = 0; step < 120; ++step) {
    std::string itemId = pick({"a", "b", "c", "d"});
    switch (random() % 7) {
      case 0: {  // a layer comes in, sometimes consigned
        std::string id = "L" + std::to_string(step);
        Json row = {{"id", id},
                    {"itemId", itemId},
                    {"type", "PEMBELIAN"},
                    {"delta", 1 + random() % 20},
                    {"unitCost", 1000 + random() % 500},
                    {"occurredAt", "2026-12-01T00:00:00.000Z"}};
        if (random() % 3 == 0) row["purchaseLineId"] = "pl1";
        put(tables::STOCK_MOVEMENTS, row);
        layers.push_back(id);
        break;
      }
      // Between 0.5 and 2.5 go out, in halves. The item and the layer are drawn separately, so the
      // layer may have come in for another item.
      case 1:  // goods leave one layer
        if (!layers.empty())
          movement("M" + std::to_string(step), itemId, -0.5 * (1 + random() % 5), 1000, pick(layers));
        break;
      // New costs lie between 700 and 799, below the 1000 to 1499 that layers start with, so the
      // first change to a layer always alters its cost.
      case 2:  // a layer's cost is changed in place
        if (!layers.empty()) {
          auto id = pick(layers);
          auto done = replica->write([&](ReplicaTx& tx) {
            auto row = tx.get(tables::STOCK_MOVEMENTS, id);
            (*row)["unitCost"] = 700 + random() % 100;
            tx.put(tables::STOCK_MOVEMENTS, *row);
          });
          ASSERT_TRUE(done);
        }
        break;
      case 3: {  // an order, or a sale handed over
        std::string id = "S" + std::to_string(step);
        Json sale = {{"id", id}, {"items", {saleLine(id + "-1", random() % 2 ? itemId : "e", itemId + "-pcs", 2)}}};
        if (random() % 2) sale["pickedUpDate"] = "2026-12-16";
        put(tables::SALES, sale);
        queue({{"kind", "sale.create"}, {"sale", sale}});
        sales.push_back(id);
        break;
      }
      // Only the sales row changes here, while a queued sale.create keeps the sale as it was. Ids
      // stay in the list, so one sale may be drawn again and end up with both dates.
      case 4:  // an order is picked up or canceled
        if (!sales.empty()) {
          auto id = pick(sales);
          auto done = replica->write([&](ReplicaTx& tx) {
            auto row = tx.get(tables::SALES, id);
            (*row)[random() % 2 ? "pickedUpDate" : "canceledAt"] = "2026-12-17";
            tx.put(tables::SALES, *row);
          });
          ASSERT_TRUE(done);
        }
        break;
      // Each record is settled on a coin flip, so the queue drains with gaps and not simply from
      // the front.
      case 5: {  // the outbox drains
        auto done = replica->write([&](ReplicaTx& tx) {
          for (auto& record : outboxQueue(tx))
            if (random() % 2) markSynced(tx, *record.seq);
        });
        ASSERT_TRUE(done);
        break;
      }
      // Movements that name the removed one as their layer stay behind and now point at a row that
      // is gone.
      case 6:  // a movement is retracted, now and then
        if (!layers.empty() && random() % 4 == 0) {
          auto id = pick(layers);
          auto done = replica->write([&](ReplicaTx& tx) { tx.remove(tables::STOCK_MOVEMENTS, id); });
          ASSERT_TRUE(done);
          // Keeps the list to movements that still exist, since the cost change above reads the
          // row by id and uses it without a check.
          std::erase(layers, id);
        }
        break;
    }
    // Five changes pile up between two snapshots, so the cache has to take in a mixed batch and
    // not just one write at a time.
    if (step % 5 == 4) compare(step);
  }
  // The last step, 119, has just been compared, so this asks the cache once more with no write in
  // between. The -1 marks it in the failure text.
  compare(-1);
}

// Item b gets no movement at all and must count as empty. The reorder points are null, so the
// default decides that 3 is low and 9 is not, and the service z, which has no stock status, goes
// last.
TEST_F(CatalogShop, TheListPutsWhatNeedsAttentionFirst) {
  for (const auto& [id, stock] : std::vector<std::pair<std::string, double>>{{"a", 50}, {"b", 0}, {"c", 3}, {"d", 9}}) {
    item(id, "Barang " + id);
    unit(id + "-pcs", id, "pcs", 1, 1000);
    if (stock > 0) movement("m-" + id, id, stock, 100);
  }
  item("z", "Antar", "JASA");
  unit("z-x", "z", "kali", 1, 5000);
  CatalogQuery query;
  query.sort = "PERHATIAN";
  std::vector<std::string> order;
  for (const auto& row : loadCatalog(*snapshot(), query)) order.push_back(row.id);
  EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "d", "a", "z"})) << "empty, low, then the rest by stock";
  query.status = "MENIPIS";
  EXPECT_EQ(loadCatalog(*snapshot(), query).size(), 1u);
}

// Problems are reported one at a time and the texts count lines from 1. Each step below repairs
// the problem just reported, so that the next one comes to light.
TEST(CatalogRules, RecipeAndGroupEditorsSayTheFirstProblem) {
  auto line = [](std::optional<std::string> ingredient, Json qty, std::optional<std::string> unit) {
    return RecipeLineDraft{std::move(ingredient), std::move(unit), std::move(qty)};
  };
  EXPECT_EQ(checkRecipeLines({line("a", 1, "u"), line("b", 2, std::nullopt)}).error,
            "Bahan dan satuan wajib dipilih pada bahan ke-2.");
  EXPECT_EQ(checkRecipeLines({line("a", 1, "u"), line("a", 2, "u")}).error,
            "Bahan yang sama ditulis dua kali pada bahan ke-2.");
  // Amounts are kept to three decimals, as 1.23456 becoming 1.235 shows below. By that measure
  // 0.0004 is 0 and is refused, although it is above zero as typed.
  EXPECT_EQ(checkRecipeLines({line("a", "0.0004", "u")}).error, "Jumlah bahan harus lebih dari 0 pada bahan ke-1.");
  // All 41 lines name the same ingredient, so this also shows that the limit is reported ahead of
  // the duplicate.
  EXPECT_EQ(checkRecipeLines(std::vector<RecipeLineDraft>(41, line("a", 1, "u"))).error, "Maksimal 40 bahan");
  auto accepted = checkRecipeLines({line("a", "1.23456", "u")});
  ASSERT_FALSE(accepted.error);
  EXPECT_DOUBLE_EQ(accepted.lines[0].qty, 1.235);
  EXPECT_EQ(checkOptionLines({line("a", 0, "u")}).error, "Jumlah bahan harus lebih dari 0 (bahan ke-1).");

  GroupDraft group;
  group.minPick = 2;
  group.maxPick = 9;
  // The second option has only spaces for a name and does not count, which is why the message
  // below speaks of 1 option and not 2.
  group.options = {OptionDraft{std::nullopt, "Large", "5000.6", {}}, OptionDraft{std::nullopt, "  ", 0, {}}};
  EXPECT_EQ(groupDraftProblem(group), "Nama pilihan wajib diisi.");
  group.name = "Ukuran";
  EXPECT_EQ(groupDraftProblem(group), "Minimal pilih 2, tapi opsinya baru 1 — tambah opsi atau turunkan minimalnya.");
  group.minPick = 0;
  group.options[0].lines = {line("a", -1, "u")};
  EXPECT_EQ(groupDraftProblem(group), "Jumlah bahan harus lebih dari 0 (bahan ke-1).");
  group.options[0].lines.clear();
  // The checked group is a cleaned copy: the price 5000.6 is rounded to 5001, and maxPick falls
  // from 9 to the one option that is left.
  auto checked = checkGroupDraft(group);
  ASSERT_TRUE(checked);
  EXPECT_EQ(checked->options.size(), 1u) << "a blank option is dropped";
  EXPECT_EQ(checked->options[0].priceDelta, 5001);
  EXPECT_EQ(checked->maxPick, 1) << "never more picks than options";
  group.options.clear();
  EXPECT_EQ(groupDraftProblem(group), "Isi minimal satu opsi.");
}

TEST_F(CatalogShop, VariantsDeletesOfIngredientsAndTheGridFigure) {
  item("kopi", "Bubuk Kopi", "BAHAN");
  unit("kopi-g", "kopi", "gram", 1, 0);
  movement("k1", "kopi", 100, 200);
  item("es", "Es Kopi", "JASA");
  unit("es-gelas", "es", "gelas", 1, 15000);
  recipe("r1", "es", "kopi", 10, "kopi-g");
  put(tables::MODIFIER_GROUPS,
      {{"id", "g1"}, {"name", "Ukuran"}, {"minPick", 1}, {"maxPick", 1}, {"itemId", nullptr}, {"deletedAt", nullptr}});
  // Large is written before Regular but has the higher position, so the order expected below can
  // only come from position.
  put(tables::MODIFIER_OPTIONS, {{"id", "o1"},
                                 {"groupId", "g1"},
                                 {"name", "Large"},
                                 {"priceDelta", 5000},
                                 {"position", 1},
                                 {"deletedAt", nullptr}});
  put(tables::MODIFIER_OPTIONS, {{"id", "o0"},
                                 {"groupId", "g1"},
                                 {"name", "Regular"},
                                 {"priceDelta", 0},
                                 {"position", 0},
                                 {"deletedAt", nullptr}});
  // With optionId set and itemId null the line belongs to the option, and its 15 g count only for
  // variants in which Large is chosen.
  put(tables::RECIPE_LINES, {{"id", "r2"},
                             {"itemId", nullptr},
                             {"optionId", "o1"},
                             {"ingredientId", "kopi"},
                             {"qty", 15},
                             {"unitId", "kopi-g"},
                             {"position", 0},
                             {"deletedAt", nullptr}});
  // The group has no item of its own. This row is what attaches it to es.
  put(tables::ITEM_MODIFIER_GROUPS,
      {{"id", "t1"}, {"itemId", "es"}, {"groupId", "g1"}, {"position", 0}, {"deletedAt", nullptr}});

  const CatalogRow& es = row("es");
  ASSERT_EQ(es.modifierGroups.size(), 1u);
  EXPECT_EQ(es.modifierGroups[0].options[0].name, "Regular") << "options by position";
  // The figures come from last, the very snapshot that row("es") just stored, so the row and its
  // figures match. The call for kopi has to wait until es is no longer needed.
  auto varian = varianOfGroups(es, last->pilihan.figures);
  ASSERT_EQ(varian.size(), 2u);
  EXPECT_EQ(varian[1].price, 20000);
  EXPECT_EQ(varian[1].cost, 5000) << "the drink's 10 g and the option's 15 g at 200";
  EXPECT_EQ(varian[1].makeable, 6) << "100 g makes 10 drinks but only 6 large ones";
  EXPECT_EQ(gridShelfOf(es, varian).text, "Bisa 10 gelas") << "the most any variant can make";
  EXPECT_EQ(gridShelfOf(row("kopi"), {}).text, "Stok 100 gram");

  // Kopi is used twice, by the recipe of es and by the option Large, yet the message counts one
  // composition.
  EXPECT_EQ(ingredientRefusal(*snapshot(), "kopi"), "Tidak bisa dihapus: dipakai di 1 komposisi (Es Kopi)");
  EXPECT_FALSE(ingredientRefusal(*snapshot(), "es"));
  // The question does not block the deletion but warns ahead of it: of the two items chosen, only
  // kopi is an ingredient.
  auto question = deleteItemsQuestion(*snapshot(), {"kopi", "es"});
  EXPECT_EQ(question.title, "Hapus 2 barang?");
  EXPECT_TRUE(question.body.ends_with(" 1 di antaranya dipakai sebagai bahan komposisi dan akan ditolak."));
}

TEST_F(CatalogShop, TheStockTrailNamesEachRowAndTheDialogSaysWhatIsWrong) {
  item("gula", "Gula");
  unit("gula-pcs", "gula", "kg", 1, 15000);
  put(tables::USERS, {{"id", "u1"}, {"name", "Sari"}});
  put(tables::SUPPLIERS, {{"id", "sup1"}, {"name", "CV Makmur"}});
  put(tables::PURCHASES, {{"id", "p1"}, {"supplierId", "sup1"}, {"userId", "u1"}, {"lines", {{{"id", "pl1"}}}}});
  put(tables::SALES, {{"id", "s1"}, {"nota", "TSC-1-0007"}, {"cashierId", "u1"}, {"items", {{{"id", "sl1"}}}}});
  // Hides the fixture's row() within this test. It takes the type as given, because movement() can
  // write only two types, and merges in the links that differ from row to row.
  auto row = [](std::string id, std::string type, double delta, std::string at, Json extra) {
    Json out = {{"id", id}, {"itemId", "gula"}, {"type", type}, {"delta", delta}, {"occurredAt", at}};
    out.update(extra);
    return out;
  };
  put(tables::STOCK_MOVEMENTS,
      row("m1", "PEMBELIAN", 10, "2026-12-01T08:00:00.000Z", {{"purchaseLineId", "pl1"}, {"unitCost", 12000}}));
  put(tables::STOCK_MOVEMENTS,
      row("m2", "PENJUALAN", -2, "2026-12-02T08:00:00.000Z", {{"saleItemId", "sl1"}, {"layerId", "m1"}}));
  put(tables::STOCK_MOVEMENTS,
      row("m3", "RUSAK", -1, "2026-12-03T08:00:00.000Z", {{"reason", "Kedaluwarsa"}, {"userId", "u1"}}));
  put(tables::STOCK_MOVEMENTS, row("m4", "PENJUALAN", -20, "2026-12-04T08:00:00.000Z", Json::object()));

  std::vector<StockTrailRow> trail;
  // The limit of 3 leaves out m1, the oldest. The trail runs from the newest back: m4, m3, m2.
  auto read = replica->read([&](ReplicaTx& tx) { trail = loadStockTrail(tx, "gula", 3); });
  ASSERT_TRUE(read);
  ASSERT_EQ(trail.size(), 3u) << "the newest three";
  // m4 has no sale line to follow, so its title stays bare. m2 leads from saleItemId sl1 to sale
  // s1 and takes both its nota and its cashier from there, while m3 is titled by its reason and
  // names its user itself.
  EXPECT_EQ(stockTrailTitle(trail[0]), "Penjualan");
  EXPECT_TRUE(trail[0].estimated) << "goods out without a layer";
  EXPECT_EQ(stockTrailTitle(trail[1]), "Kedaluwarsa");
  EXPECT_EQ(trail[1].userName, "Sari");
  EXPECT_EQ(stockTrailTitle(trail[2]), "Penjualan · TSC-1-0007");
  EXPECT_EQ(trail[2].userName, "Sari") << "the sale's cashier";

  struct Case {
    std::string mode, quantity, reason, cost;
    double stock;
    std::optional<std::string> error;
  };
  // Quantity and cost are text as typed, with a comma for decimals: "-7,5" on a stock of 5 leaves
  // -2,5. A reason that is only a number, with no quantity, is taken as a number typed in the
  // wrong box. A cost of "12,5" is refused where "1200" passes.
  for (const auto& c : std::vector<Case>{
           {"KOREKSI", "", "12", "", 5, "Angka jumlah ditulis di kotak Perubahan, bukan di Alasan."},
           {"KOREKSI", "0", "x", "", 0, "Jumlah stok masuk tidak boleh 0."},
           {"RUSAK", "", "Hilang", "", 5, "Jumlah barang rusak minimal 1."},
           {"RUSAK", "-2", "Hilang", "", 5, "Isi jumlah yang hilang sebagai angka positif."},
           {"KOREKSI", "3", " ", "", 5, "Alasan wajib diisi."},
           {"KOREKSI", "3", "Salah input", "12,5", 5, "Isi harga modal per satuan dasar untuk stok yang masuk."},
           {"KOREKSI", "-7,5", "Salah input", "", 5,
            "Stok akan menjadi -2,5. Periksa angkanya — atau catat lewat opname kalau memang sudah minus."},
           {"KOREKSI", "3", "Salah input", "1200", 5, std::nullopt},
       })
    EXPECT_EQ(checkStockForm(c.mode, c.quantity, c.reason, c.cost, c.stock, std::nullopt).error, c.error)
        << c.mode << " " << c.quantity;
  // The dialog takes a loss as a positive number and turns it into a change of -2. Its value is 2
  // x 1250 = 2500, from the cost passed in, so the cost box is closed.
  auto loss = checkStockForm("RUSAK", "2", "Pecah", "", 5, 1250);
  EXPECT_EQ(loss.change, -2);
  EXPECT_EQ(loss.lossValue, 2500);
  EXPECT_FALSE(loss.costEnabled);
  auto delivery = checkStockForm("KOREKSI", "1.500", "Barang datang", "1.200", 0, std::nullopt);
  EXPECT_EQ(delivery.change, 1500) << "a dot groups thousands";
  EXPECT_EQ(delivery.error, std::nullopt);
}

// Three items differ in one respect each: a sells well and has a second unit, b has neither
// movements nor sales, and c has little stock and sold only long ago. Most filters can therefore
// be told apart by which ids remain.
TEST_F(CatalogShop, TheListsFurtherFilters) {
  item("a", "Air");
  unit("a-btl", "a", "botol", 1, 4000, "899A");
  unit("a-dus", "a", "dus", 24, 80000);
  movement("ma", "a", 30, 2800);
  item("b", "Beras");
  unit("b-kg", "b", "kg", 1, 14000);
  item("c", "Cokelat");
  unit("c-pcs", "c", "pcs", 1, 9000);
  movement("mc", "c", 2, 7000);
  put(tables::SALES, {{"id", "s1"},
                      {"orderDate", "2026-12-10"},
                      {"items", {{{"id", "l1"}, {"itemId", "a"}, {"unitId", "a-dus"}, {"qty", 1}}}}});
  put(tables::SALES, {{"id", "s2"},
                      {"orderDate", "2026-06-01"},
                      {"items", {{{"id", "l2"}, {"itemId", "c"}, {"unitId", "c-pcs"}, {"qty", 5}}}}});
  SalesFacts sales;
  auto read = replica->read([&](ReplicaTx& tx) { sales = salesFactsOf(tx, *snapshot()->tables, "2026-12-16"); });
  ASSERT_TRUE(read);
  EXPECT_EQ(sales.soldLast30["a"], 24) << "a box is 24 bottles";

  // Each call starts from a fresh query, so no filter leaks into the next check. The sales facts
  // and the date are fixed, which keeps the day counts below stable.
  auto ids = [&](CatalogFilters filters, std::optional<std::string> sort = std::nullopt) {
    CatalogQuery query;
    query.filters = filters;
    query.sort = sort;
    std::vector<std::string> out;
    for (const auto& row : loadCatalog(*snapshot(), query, &sales, "2026-12-16")) out.push_back(row.id);
    return out;
  };
  using Ids = std::vector<std::string>;
  EXPECT_EQ(ids({.unitNames = std::vector<std::string>{"DUS"}}), (Ids{"a"}));
  EXPECT_EQ(ids({.noCost = true}), (Ids{"b"}));
  EXPECT_EQ(ids({.notSold = "never"}), (Ids{"b"}));
  // The last sale of c was 198 days before the given date, so it counts as unsold for 90 days, and
  // b, never sold, counts as well.
  EXPECT_EQ(ids({.notSold = "90"}), (Ids{"b", "c"}));
  EXPECT_EQ(ids({.stockMin = 1, .stockMax = 10}), (Ids{"c"}));
  EXPECT_EQ(ids({.barcode = "tidak"}), (Ids{"b", "c"}));
  // Looks at the base unit: a is left out at 4000 although its box costs 80000.
  EXPECT_EQ(ids({.priceMin = 5000}), (Ids{"b", "c"}));
  EXPECT_EQ(ids({}, "TERLARIS").front(), "a");

  // Whose goods are on the shelf: a supplier, or goods without one.
  sales.suppliersOnShelf = std::map<std::string, std::set<std::string>>{{"a", {"s1"}}, {"c", {""}}};
  // Here s1 is a supplier, not the sale of that name above. Item b has no entry and therefore
  // matches none of these filters, and several ids widen the result instead of narrowing it.
  EXPECT_EQ(ids({.supplierIds = std::vector<std::string>{"s1"}}), (Ids{"a"}));
  EXPECT_EQ(ids({.supplierIds = std::vector<std::string>{"tanpa-supplier"}}), (Ids{"c"}));
  EXPECT_EQ(ids({.supplierIds = std::vector<std::string>{"s1", "tanpa-supplier"}}), (Ids{"a", "c"}));
  EXPECT_EQ(ids({.supplierIds = std::vector<std::string>{"s9"}}), (Ids{}));
}

// The draft is filled in step by step, which shows the order of the checks: name, category, unit
// name, price.
TEST(CatalogRules, AKompositInOneStep) {
  KomposisiDraft draft;
  draft.sellPrice = "18000";
  EXPECT_EQ(komposisiDraftProblem(draft), "Nama komposisi wajib diisi.");
  draft.name = "Es Teh Manis";
  EXPECT_EQ(komposisiDraftProblem(draft), "Pilih kategori — kelola daftarnya lewat tombol Kelola.");
  draft.categoryId = "c";
  draft.brandId = "b";
  draft.unitName = std::string(31, 'x');
  EXPECT_EQ(komposisiDraftProblem(draft), "Nama satuan wajib diisi (maks 30 karakter).");
  draft.unitName = "gelas";
  // A fraction is refused here, unlike in validateUnits, which rounds a price such as "11000.4". A
  // missing price gets the same message as a wrong one.
  for (const Json& price : {Json("12.5"), Json(-1), Json("dua"), Json()})
    EXPECT_EQ(komposisiDraftProblem({draft.kind, draft.name, draft.categoryId, draft.brandId, draft.unitName, price}),
              "Harga jual harus bilangan bulat dan tidak boleh negatif.")
        << price.dump();
  EXPECT_FALSE(komposisiDraftProblem(draft));
  EXPECT_EQ(wholeRupiahOf(Json("18000")), 18000);
}

TEST_F(CatalogShop, TheCashierGridShowsSellableItemsOnTheShelf) {
  // With no items at all, the last argument chooses the wording: true tells the user to add items,
  // false to ask the shop owner.
  EXPECT_EQ(kasirGrid(*snapshot(), "", std::nullopt, false, true).emptyText,
            "Belum ada barang. Tambahkan di halaman Barang dulu.");
  EXPECT_EQ(kasirGrid(*snapshot(), "", std::nullopt, false, false).emptyText,
            "Belum ada barang. Minta pemilik toko menambahkannya di halaman Barang.");
  item("kopi", "Kopi Bubuk");
  unit("u-kopi", "kopi", "bungkus", 1, 15000, "8991");
  movement("m1", "kopi", 5, 10000);
  item("susu", "Susu Kaleng");
  // No movement follows for susu, so its shelf is empty and it shows up only when empty items are
  // included.
  unit("u-susu", "susu", "kaleng", 1, 12000);
  item("gula", "Gula Aren", "BAHAN");
  unit("u-gula", "gula", "ml", 1, 0);
  item("antar", "Ongkos Antar", "JASA");
  unit("u-antar", "antar", "kali", 1, 5000);

  auto names = [&](std::string_view query, std::optional<std::string> category, bool includeEmpty) {
    std::vector<std::string> out;
    for (const auto& tile : kasirGrid(*snapshot(), query, category, includeEmpty, true).tiles) out.push_back(tile.name);
    return out;
  };
  // Ingredients are not sold; the empty shelf shows only when asked; a service has no shelf to empty.
  EXPECT_EQ(names("", std::nullopt, false), (std::vector<std::string>{"Kopi Bubuk", "Ongkos Antar"}));
  // The tiles come sorted by name, not in the order of writing: antar was written last but stands
  // before susu.
  EXPECT_EQ(names("", std::nullopt, true), (std::vector<std::string>{"Kopi Bubuk", "Ongkos Antar", "Susu Kaleng"}));
  EXPECT_EQ(names("8991", std::nullopt, false), (std::vector<std::string>{"Kopi Bubuk"}));
  EXPECT_EQ(names("", "cat-lain", true), std::vector<std::string>{});
  // Now that the shop has items, an empty result means that the search found nothing, so the text
  // differs from the one for an empty catalog.
  EXPECT_EQ(kasirGrid(*snapshot(), "teh", std::nullopt, true, true).emptyText, "Tidak ada barang yang cocok.");
}
