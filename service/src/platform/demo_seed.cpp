/*
 * Builds a sample grocery for trying things out, and can fill an existing store with the same
 * goods. The demo entry point checks whether the demo account exists, then in one transaction
 * creates the accounts and the tenant and passes the tenant on to the goods builder. That builder
 * replaces the settings, walks a constant table to create categories, brands, items, units and
 * opening stock, and remembers their ids by name. The drink's recipe, its options and the
 * promotions look those ids up, so they must come after the walk.
 */
#include "platform/demo_seed.hpp"

#include <map>

#include <fmt/format.h>

#include "base/id.hpp"
#include "platform/credentials.hpp"
#include "platform/store_model.hpp"
#include "stock/stock_ledger.hpp"
#include "sync/replicated_rows.hpp"

namespace lumbara::service {

namespace {

// One row of the sample table. kind decides about the barcode: BAHAN gets none on its base unit,
// the others do. A row whose stock is 0, as both JASA rows have, gets no opening layer.
struct SampleItem {
  const char* category;
  const char* brand;
  const char* name;
  const char* kind;
  const char* unit;
  // Money is per base unit and stock counts base units: coffee beans cost 180 a gram and start
  // with 2000 grams.
  long price, cost, stock;
  const char* bigUnit;  // a larger unit, or null
  // Base units in the larger one, which has its own price: a dus of Minyak Goreng 2 L holds 6
  // pouches for 210000, against 6 x 36000 = 216000 singly. Both numbers stay unread when bigUnit
  // is null.
  int bigPack;
  long bigPrice;
};

// A small grocery with a coffee corner: everyday goods with boxes and strips, ingredients that are
// only used in drinks, and a service.
constexpr SampleItem SAMPLE_ITEMS[] = {
    {"Sembako", "Aneka Sembako", "Beras Pandan Wangi 5 kg", "BARANG", "karung", 78000, 70000, 20, nullptr, 0, 0},
    {"Sembako", "Aneka Sembako", "Beras Rojolele 5 kg", "BARANG", "karung", 82000, 74000, 12, nullptr, 0, 0},
    {"Sembako", "Bimoli", "Minyak Goreng 2 L", "BARANG", "pouch", 36000, 32500, 30, "dus", 6, 210000},
    {"Sembako", "Bimoli", "Minyak Goreng 1 L", "BARANG", "pouch", 19000, 17000, 24, "dus", 12, 222000},
    {"Sembako", "Gulaku", "Gula Pasir 1 kg", "BARANG", "bungkus", 17500, 15500, 40, "karton", 20, 345000},
    {"Sembako", "Aneka Sembako", "Telur Ayam 1 kg", "BARANG", "kg", 29000, 26000, 15, nullptr, 0, 0},
    {"Sembako", "Segitiga Biru", "Tepung Terigu 1 kg", "BARANG", "bungkus", 13000, 11000, 18, nullptr, 0, 0},
    {"Sembako", "Refina", "Garam Halus 250 g", "BARANG", "bungkus", 4000, 3000, 35, nullptr, 0, 0},
    {"Sembako", "Bango", "Kecap Manis 520 ml", "BARANG", "botol", 24000, 21000, 14, nullptr, 0, 0},
    {"Sembako", "ABC", "Saus Sambal 335 ml", "BARANG", "botol", 15000, 12800, 16, nullptr, 0, 0},
    {"Sembako", "Indomie", "Mi Instan Goreng", "BARANG", "pcs", 3500, 2900, 120, "dus", 40, 132000},
    {"Sembako", "Indomie", "Mi Instan Soto", "BARANG", "pcs", 3300, 2750, 80, "dus", 40, 126000},
    {"Sembako", "Sedaap", "Mi Sedaap Goreng", "BARANG", "pcs", 3400, 2800, 60, "dus", 40, 128000},
    {"Sembako", "Frisian Flag", "Susu Kental Manis 370 g", "BARANG", "kaleng", 13500, 11800, 24, nullptr, 0, 0},
    {"Minuman", "Aqua", "Air Mineral 600 ml", "BARANG", "botol", 4000, 2800, 96, "dus", 24, 80000},
    {"Minuman", "Aqua", "Air Mineral 1500 ml", "BARANG", "botol", 7000, 5200, 36, "dus", 12, 75000},
    {"Minuman", "Teh Botol", "Teh Botol Sosro 450 ml", "BARANG", "botol", 6000, 4500, 48, "dus", 24, 130000},
    {"Minuman", "Teh Pucuk", "Teh Pucuk Harum 350 ml", "BARANG", "botol", 4000, 3000, 72, "dus", 24, 86000},
    {"Minuman", "Kapal Api", "Kopi Bubuk 165 g", "BARANG", "bungkus", 15000, 12500, 25, nullptr, 0, 0},
    {"Minuman", "Kapal Api", "Kopi Sachet Special Mix", "BARANG", "sachet", 1500, 1150, 200, "renteng", 10, 14000},
    {"Minuman", "Good Day", "Good Day Cappuccino", "BARANG", "sachet", 2000, 1550, 150, "renteng", 10, 18500},
    {"Minuman", "Sariwangi", "Teh Celup Sariwangi isi 25", "BARANG", "kotak", 7500, 6200, 20, nullptr, 0, 0},
    {"Minuman", "Ultra", "Susu UHT Coklat 250 ml", "BARANG", "kotak", 6500, 5300, 48, "dus", 24, 150000},
    {"Minuman", "Ultra", "Susu UHT Full Cream 1 L", "BARANG", "kotak", 19500, 17000, 12, nullptr, 0, 0},
    {"Minuman", "Pocari", "Pocari Sweat 500 ml", "BARANG", "botol", 8000, 6400, 24, nullptr, 0, 0},
    {"Minuman", "Coca-Cola", "Coca-Cola 390 ml", "BARANG", "botol", 6500, 5000, 30, nullptr, 0, 0},
    {"Makanan Ringan", "Chitato", "Chitato Sapi Panggang 68 g", "BARANG", "bungkus", 11000, 9200, 20, nullptr, 0, 0},
    {"Makanan Ringan", "Qtela", "Qtela Singkong Balado 60 g", "BARANG", "bungkus", 7500, 6000, 18, nullptr, 0, 0},
    {"Makanan Ringan", "Roma", "Roma Kelapa 300 g", "BARANG", "bungkus", 10500, 8900, 15, nullptr, 0, 0},
    {"Makanan Ringan", "Oreo", "Oreo Vanila 133 g", "BARANG", "bungkus", 9500, 8000, 22, nullptr, 0, 0},
    {"Makanan Ringan", "Tango", "Tango Wafer Coklat 130 g", "BARANG", "bungkus", 8500, 7000, 4, nullptr, 0, 0},
    {"Makanan Ringan", "Beng-Beng", "Beng-Beng", "BARANG", "pcs", 2500, 1900, 60, "kotak", 20, 46000},
    {"Makanan Ringan", "Kopiko", "Permen Kopiko", "BARANG", "bungkus", 6000, 4800, 25, nullptr, 0, 0},
    {"Makanan Ringan", "Sari Roti", "Roti Tawar Kupas", "BARANG", "bungkus", 17000, 14500, 0, nullptr, 0, 0},
    {"Makanan Ringan", "Sari Roti", "Roti Sobek Coklat", "BARANG", "bungkus", 15000, 12800, 6, nullptr, 0, 0},
    {"Kebutuhan Rumah", "Lifebuoy", "Sabun Mandi Batang 110 g", "BARANG", "pcs", 4500, 3600, 40, "pak", 4, 17000},
    {"Kebutuhan Rumah", "Lifebuoy", "Sabun Cair Isi Ulang 450 ml", "BARANG", "pouch", 23000, 19500, 10, nullptr, 0, 0},
    {"Kebutuhan Rumah", "Pepsodent", "Pasta Gigi 190 g", "BARANG", "tube", 14000, 11800, 20, nullptr, 0, 0},
    {"Kebutuhan Rumah", "Formula", "Sikat Gigi Soft", "BARANG", "pcs", 8000, 6000, 15, nullptr, 0, 0},
    {"Kebutuhan Rumah", "Sunsilk", "Sampo Sachet", "BARANG", "sachet", 1000, 750, 120, "renteng", 12, 11000},
    {"Kebutuhan Rumah", "Rinso", "Deterjen Bubuk 770 g", "BARANG", "bungkus", 24000, 21000, 12, nullptr, 0, 0},
    {"Kebutuhan Rumah", "Molto", "Pewangi Pakaian 820 ml", "BARANG", "pouch", 19000, 16500, 9, nullptr, 0, 0},
    {"Kebutuhan Rumah", "Sunlight", "Sabun Cuci Piring 755 ml", "BARANG", "pouch", 17500, 15000, 14, nullptr, 0, 0},
    {"Kebutuhan Rumah", "Paseo", "Tisu Wajah 250 lembar", "BARANG", "pak", 16000, 13500, 8, nullptr, 0, 0},
    {"Kebutuhan Rumah", "Baygon", "Obat Nyamuk Bakar", "BARANG", "kotak", 6000, 4800, 3, nullptr, 0, 0},
    {"Kebutuhan Rumah", "ABC Alkaline", "Baterai AA isi 2", "BARANG", "pak", 9000, 7200, 16, nullptr, 0, 0},
    {"Kebutuhan Rumah", "Aneka Rumah", "Gas LPG 3 kg (isi ulang)", "BARANG", "tabung", 22000, 19000, 10, nullptr, 0, 0},
    {"Kebutuhan Rumah", "Aneka Rumah", "Kantong Plastik Besar", "BARANG", "pak", 5000, 3500, 30, nullptr, 0, 0},
    {"Rokok", "Gudang Garam", "Gudang Garam Filter 12", "BARANG", "bungkus", 25000, 23000, 30, "slop", 10, 245000},
    {"Rokok", "Sampoerna", "Sampoerna Mild 16", "BARANG", "bungkus", 33000, 30500, 25, "slop", 10, 325000},
    {"Rokok", "Djarum", "Djarum Super 12", "BARANG", "bungkus", 24000, 22000, 20, "slop", 10, 235000},
    {"Kopi Racik", "Bahan Kopi", "Biji Kopi Robusta", "BAHAN", "gram", 0, 180, 2000, nullptr, 0, 0},
    {"Kopi Racik", "Bahan Kopi", "Susu Segar", "BAHAN", "ml", 0, 22, 5000, nullptr, 0, 0},
    {"Kopi Racik", "Bahan Kopi", "Gula Aren Cair", "BAHAN", "ml", 0, 60, 1500, nullptr, 0, 0},
    {"Kopi Racik", "Bahan Kopi", "Es Batu", "BAHAN", "gram", 0, 1, 10000, nullptr, 0, 0},
    {"Kopi Racik", "Bahan Kopi", "Gelas Plastik 16 oz", "BAHAN", "pcs", 0, 700, 300, nullptr, 0, 0},
    {"Kopi Racik", "Bahan Kopi", "Boba", "BAHAN", "gram", 0, 40, 1000, nullptr, 0, 0},
    {"Jasa", "Layanan Toko", "Ongkos Antar", "JASA", "kali", 5000, 0, 0, nullptr, 0, 0},
    {"Jasa", "Layanan Toko", "Isi Ulang Galon", "JASA", "galon", 6000, 0, 0, nullptr, 0, 0},
};

}  // namespace

namespace {
// Creates the people and the tenant, then leaves the goods to seedSampleGoods. It opens no
// transaction, so seedDemo calls it inside one; both accounts get the same password.
Result<void> seedRows(pg::Connection& db, const ServiceConfig& config, const std::string& password) {
  ASSIGN_OR_RETURN(std::string owner,
                   createAccount(db, config.demoEmail, "Pemilik Toko Contoh", password, "081234567890"));
  RETURN_IF_ERROR(db.exec("UPDATE accounts SET email_verified_at = now() WHERE id = $1", {owner}));
  ASSIGN_OR_RETURN(std::string tenant, createTenant(db, "Toko Sembako Contoh", owner));
  // Roles are looked up per tenant, so this has to follow createTenant.
  ASSIGN_OR_RETURN(auto kasirRole, roleIdByCode(db, tenant, "KASIR"));
  ASSIGN_OR_RETURN(std::string kasir, createAccount(db, "kasir@contoh.lumbara.id", "Kasir Contoh", password));
  RETURN_IF_ERROR(
      db.exec("INSERT INTO memberships (tenant_id, account_id, role_id, status) VALUES ($1, $2, $3, 'AKTIF')",
              {tenant, kasir, *kasirRole}));
  // The sample shop is for trying things at once: its people have seen the product tour.
  RETURN_IF_ERROR(db.exec("UPDATE accounts SET tour_seen_at = now() WHERE id IN ($1, $2)", {owner, kasir}));
  return seedSampleGoods(db, tenant, "Toko Sembako Contoh");
}
}  // namespace

// Fills a tenant that already exists and begins no transaction: a failure half way returns at once
// and leaves the rows written so far to the caller's rollback. Nothing here looks for earlier
// sample rows, and each id is new, so a second call adds a second set of goods.
Result<void> seedSampleGoods(pg::Connection& db, const std::string& tenant, const std::string& tokoName) {
  ASSIGN_OR_RETURN(auto store, db.exec("SELECT owner_id FROM tenants WHERE id = $1", {tenant}));
  if (store.empty()) return fail(ErrorCategory::NotFound, "Toko tidak ditemukan.");
  const std::string owner = store.text(0, "owner_id");  // who put the opening stock on the shelf
  // The whole settings row is replaced, not merged, so whatever the tenant had there is lost; of
  // these values just the tenant id and the name come from the caller.
  Json settings = {{"tenantId", tenant},
                   {"tokoName", tokoName},
                   {"notaPrefix", "TSC"},
                   {"address", "Jl. Melati No. 7, Yogyakarta"},
                   {"phone", "0274 123456"},
                   {"openDays", {"sen", "sel", "rab", "kam", "jum", "sab"}},
                   {"openTime", "07:00"},
                   {"closeTime", "21:00"},
                   {"receiptFooter", "Terima kasih, selamat berbelanja kembali!"},
                   {"replicaEpoch", 1}};
  RETURN_IF_ERROR(
      db.exec("UPDATE tenant_settings SET row = $2::jsonb WHERE tenant_id = $1", {tenant, settings.dump()}));

  auto put = [&](const char* table, const Json& row) { return saveRow(db, tenant, table, row); };
  // Catalog and opening stock in the shapes devices read: the category → brand → item tree, the sell
  // price on the units, and the opening stock as a correction layer with its cost.
  std::map<std::string, std::string> categories, brands, itemIds, baseUnits;
  // One fixed time for the items, the opening layers and the promotions, so these do not depend on
  // when the seeding runs.
  const std::string opened = "2026-01-01T00:00:00.000Z";
  int barcode = 0;
  // One pass is enough: a category or brand is created at the first row naming it and reused by
  // later ones.
  for (const auto& sample : SAMPLE_ITEMS) {
    if (!categories.contains(sample.category)) {
      categories[sample.category] = newId();
      RETURN_IF_ERROR(
          put("categories", {{"id", categories[sample.category]}, {"name", sample.category}, {"deletedAt", nullptr}}));
    }
    // Brands are keyed by name alone and keep the category of their first row, so a brand must
    // stay within one category in the table.
    if (!brands.contains(sample.brand)) {
      brands[sample.brand] = newId();
      RETURN_IF_ERROR(put("brands", {{"id", brands[sample.brand]},
                                     {"categoryId", categories[sample.category]},
                                     {"name", sample.brand},
                                     {"deletedAt", nullptr}}));
    }
    std::string itemId = newId();
    // Kept for the recipe and the package promotion, which name their goods by this exact text;
    // item names must therefore be unique in the table.
    itemIds[sample.name] = itemId;
    // False for ingredients, whose base unit then has a null barcode and uses up no number.
    bool sold = std::string_view(sample.kind) != "BAHAN";
    RETURN_IF_ERROR(put("items", {{"id", itemId},
                                  {"kind", sample.kind},
                                  {"brandId", brands[sample.brand]},
                                  {"name", sample.name},
                                  {"code", nullptr},
                                  {"reorderPoint", nullptr},
                                  {"images", Json::array()},
                                  {"deletedAt", nullptr},
                                  {"updatedAt", opened}}));
    std::string unitId = newId();
    baseUnits[sample.name] = unitId;
    // The base unit has packSize 1. Barcodes are nine fixed digits and a four-digit counter, 13 in
    // all: the first rice gets 8991001000001.
    RETURN_IF_ERROR(put("itemUnits", {{"id", unitId},
                                      {"itemId", itemId},
                                      {"name", sample.unit},
                                      {"packSize", 1},
                                      {"sellPrice", sample.price},
                                      {"barcode", sold ? Json(fmt::format("899100100{:04}", ++barcode)) : Json()},
                                      {"deletedAt", nullptr}}));
    // A second unit of the same item takes the next barcode: Minyak Goreng 2 L is the third row,
    // so its pouch gets 8991001000003 and its dus 8991001000004.
    if (sample.bigUnit)
      RETURN_IF_ERROR(put("itemUnits", {{"id", newId()},
                                        {"itemId", itemId},
                                        {"name", sample.bigUnit},
                                        {"packSize", sample.bigPack},
                                        {"sellPrice", sample.bigPrice},
                                        {"barcode", fmt::format("899100100{:04}", ++barcode)},
                                        {"deletedAt", nullptr}}));
    // Services and Roti Tawar Kupas have 0 here, so no layer is recorded for them.
    if (sample.stock > 0) {
      // deltaMilli is in thousandths of a base unit: 30 pouches of oil become 30000, at 32500
      // each.
      IncomingLayer opening{.id = newId(),
                            .itemId = itemId,
                            .deltaMilli = sample.stock * 1000,
                            .unitCost = sample.cost,
                            .reason = "Stok awal",
                            .userId = owner,
                            .occurredAt = opened};
      RETURN_IF_ERROR(recordLayer(db, tenant, opening));
    }
  }
  // The coffee corner: a drink made from ingredients, with a size to choose and toppings to add.
  std::string drink = newId(), drinkUnit = newId();
  // The drink is a JASA item with no stock layer of its own; what goes into it is described by the
  // recipe lines. The loop has filled brands["Bahan Kopi"], which puts the drink under the Kopi
  // Racik category.
  RETURN_IF_ERROR(put("items", {{"id", drink},
                                {"kind", "JASA"},
                                {"brandId", brands["Bahan Kopi"]},
                                {"name", "Es Kopi Susu Gula Aren"},
                                {"code", "EKS"},
                                {"reorderPoint", nullptr},
                                {"images", Json::array()},
                                {"deletedAt", nullptr},
                                {"updatedAt", opened}}));
  RETURN_IF_ERROR(put("itemUnits", {{"id", drinkUnit},
                                    {"itemId", drink},
                                    {"name", "gelas"},
                                    {"packSize", 1},
                                    {"sellPrice", 18000},
                                    {"barcode", nullptr},
                                    {"deletedAt", nullptr}}));
  // Shared by the drink's lines and the options' lines: the five ingredients take 0 to 4, and
  // Large, Extra Shot and Boba take 5 to 7.
  int position = 0;
  // Adds one ingredient line. `owner` is a small object with either itemId or optionId, not the
  // account id of the outer scope. The ingredient must be spelled as in the table, because
  // operator[] on the maps would otherwise create an empty id.
  auto recipeLine = [&](const Json& owner, const char* ingredient, double qty) {
    Json line = {{"id", newId()},
                 {"itemId", nullptr},
                 {"optionId", nullptr},
                 {"ingredientId", itemIds[ingredient]},
                 {"qty", qty},
                 {"unitId", baseUnits[ingredient]},
                 {"position", position++},
                 {"deletedAt", nullptr}};
    // Overwrites one of the two nulls above, so a line belongs to the drink or to an option, never
    // both.
    line.update(owner);
    return put("recipeLines", line);
  };
  // Quantities are in each ingredient's base unit. At the opening costs one cup takes 18 x 180 +
  // 150 x 22 + 25 x 60 + 120 x 1 + 1 x 700 = 8860, against a price of 18000.
  for (const auto& [ingredient, qty] :
       {std::pair{"Biji Kopi Robusta", 18.0}, std::pair{"Susu Segar", 150.0}, std::pair{"Gula Aren Cair", 25.0},
        std::pair{"Es Batu", 120.0}, std::pair{"Gelas Plastik 16 oz", 1.0}})
    RETURN_IF_ERROR(recipeLine({{"itemId", drink}}, ingredient, qty));
  std::string size = newId(), toppings = newId();
  // minPick and maxPick of 1 ask for exactly one size. itemId is null here; a link row further
  // down ties the group to the drink.
  RETURN_IF_ERROR(put(
      "modifierGroups",
      {{"id", size}, {"name", "Ukuran"}, {"minPick", 1}, {"maxPick", 1}, {"itemId", nullptr}, {"deletedAt", nullptr}}));
  RETURN_IF_ERROR(put("modifierGroups", {{"id", toppings},
                                         {"name", "Tambahan"},
                                         {"minPick", 0},
                                         {"maxPick", 2},
                                         {"itemId", nullptr},
                                         {"deletedAt", nullptr}}));
  // One choice within a group. delta is stored as priceDelta, and a null ingredient means the
  // choice brings no recipe line.
  struct Option {
    std::string group;
    const char* name;
    long delta;
    const char* ingredient;
    double qty;
  };
  int optionPosition = 0;
  // Large costs 5000 more and has a line of its own for 60 ml of milk beside the recipe's 150;
  // Regular changes neither price nor recipe.
  for (const auto& option :
       {Option{size, "Regular", 0, nullptr, 0}, Option{size, "Large", 5000, "Susu Segar", 60},
        Option{toppings, "Extra Shot", 4000, "Biji Kopi Robusta", 9}, Option{toppings, "Boba", 3000, "Boba", 40}}) {
    std::string optionId = newId();
    // Positions restart per group because each has exactly two options listed together: 0, 1, 2, 3
    // become 0, 1, 0, 1. A third option in a group would break this.
    RETURN_IF_ERROR(put("modifierOptions", {{"id", optionId},
                                            {"groupId", option.group},
                                            {"name", option.name},
                                            {"priceDelta", option.delta},
                                            {"position", optionPosition++ % 2},
                                            {"deletedAt", nullptr}}));
    if (option.ingredient) RETURN_IF_ERROR(recipeLine({{"optionId", optionId}}, option.ingredient, option.qty));
  }
  // The two link rows attach the groups to the drink, the size at position 0 and the toppings at
  // 1.
  RETURN_IF_ERROR(
      put("itemModifierGroups",
          {{"id", newId()}, {"itemId", drink}, {"groupId", size}, {"position", 0}, {"deletedAt", nullptr}}));
  RETURN_IF_ERROR(
      put("itemModifierGroups",
          {{"id", newId()}, {"itemId", drink}, {"groupId", toppings}, {"position", 1}, {"deletedAt", nullptr}}));
  for (const auto& [name, phone] : {std::pair{"Bu Sari", "081311112222"}, std::pair{"Pak Budi", "081233334444"},
                                    std::pair{"Warung Bu Tini", "085655556666"}})
    RETURN_IF_ERROR(put("customers", {{"id", newId()}, {"name", name}, {"phone", phone}, {"deletedAt", nullptr}}));
  // Where non-cash money arrives: a bank account printed on receipts, and a QRIS merchant.
  RETURN_IF_ERROR(put("paymentAccounts", {{"id", newId()},
                                          {"method", "TRANSFER"},
                                          {"name", "BCA Toko"},
                                          {"detail", "BCA 123-456-7890 a.n. " + tokoName},
                                          {"active", true},
                                          {"deletedAt", nullptr}}));
  RETURN_IF_ERROR(put("paymentAccounts", {{"id", newId()},
                                          {"method", "QRIS"},
                                          {"name", "QRIS Toko"},
                                          {"detail", nullptr},
                                          {"active", true},
                                          {"deletedAt", nullptr}}));

  // Three promotions the cashier can offer: one on the basket, one on drinks, one package.
  auto promo = [&](const char* name, const char* type, Json benefit, Json rules) {
    // The defaults of a promotion, with the discount fields null until the benefit fills in its
    // own. The period covers whole days at UTC+7: 17:00Z on 31 December 2025 is the start of 1
    // January 2026 there, and 16:59:59.999Z on 31 December 2027 is the last millisecond of that
    // day.
    Json row = {{"id", newId()},
                {"name", name},
                {"description", nullptr},
                {"type", type},
                {"discountPercent", nullptr},
                {"discountAmount", nullptr},
                {"bundlePrice", nullptr},
                {"minTotal", nullptr},
                {"startsAt", "2025-12-31T17:00:00.000Z"},
                {"endsAt", "2027-12-31T16:59:59.999Z"},
                {"isActive", true},
                {"memberOnly", false},
                {"customerCategoryId", nullptr},
                {"rules", std::move(rules)},
                {"deletedAt", nullptr},
                {"updatedAt", opened}};
    row.update(benefit);
    return put("promos", row);
  };
  // Builds one rule that names no goods until the scope fills in a category or a list of items.
  auto rule = [](Json scope, int minQty) {
    Json out = {{"id", newId()},         {"minQty", minQty},   {"isFree", false},
                {"categoryId", nullptr}, {"brandId", nullptr}, {"itemIds", Json::array()}};
    out.update(scope);
    return out;
  };
  RETURN_IF_ERROR(
      promo("Hemat Belanja", "BASKET_DISCOUNT", {{"discountAmount", 5000}, {"minTotal", 100000}}, Json::array()));
  // The rule names the Minuman category; the coffee drink lies in Kopi Racik and so is outside it.
  RETURN_IF_ERROR(promo("Diskon Minuman 10%", "ITEM_DISCOUNT", {{"discountPercent", 10}},
                        Json::array({rule({{"categoryId", categories["Minuman"]}}, 1)})));
  // Five sachets at 1500 come to 7500, so the package price of 6500 saves 1000.
  RETURN_IF_ERROR(promo("Paket Kopi Sachet 5", "BUNDLE", {{"bundlePrice", 6500}},
                        Json::array({rule({{"itemIds", Json::array({itemIds["Kopi Sachet Special Mix"]})}}, 5)})));
  return {};
}

// Returns a password only when it was generated here and the commit went through; an existing demo
// account or a configured password gives an empty optional.
Result<std::optional<std::string>> seedDemo(pg::Connection& db, const ServiceConfig& config) {
  // The owner account stands for the whole shop, which holds because both are committed together.
  ASSIGN_OR_RETURN(auto existing, db.exec("SELECT 1 FROM accounts WHERE email = $1", {config.demoEmail}));
  if (!existing.empty()) return std::optional<std::string>();

  std::optional<std::string> generated;
  std::string password = config.demoPassword.value_or("");
  if (password.empty()) {
    // Sixteen of the 43 characters, 6 random bits each, make 96 bits.
    password = newSecret().substr(0, 16);
    generated = password;
  }
  ASSIGN_OR_RETURN(auto transaction, pg::Transaction::begin(db));
  // Leaving here skips the commit below, so no half-built shop is committed.
  if (auto seeded = seedRows(db, config, password); !seeded)
    return fail(ErrorCategory::Storage,
                fmt::format("the sample shop could not be created: {}", seeded.error().message));
  RETURN_IF_ERROR(transaction.commit());
  return generated;
}

}  // namespace lumbara::service
