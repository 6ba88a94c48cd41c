/*
 * Fills the database with a ready sample shop. The entry point looks for the demo account by email
 * and stops if it exists; otherwise it settles the password, opens a transaction and has the row
 * builder create accounts, tenant, membership, settings, catalog, opening stock and customers. The
 * steps follow the ids: the owner comes before the tenant, the tenant before its role lookup and
 * rows, and an item before its unit and stock layer. A failure while the rows are built rolls them
 * back together.
 */
#include "demo_seed.hpp"

#include <fmt/format.h>

#include "base/id.hpp"
#include "credentials.hpp"
#include "stock_ledger.hpp"
#include "store_model.hpp"

namespace lumbara::service {

namespace {
// One sample good. price and cost are per base unit, and stock is a whole number of those units.
struct Item {
  const char* name;
  const char* code;
  const char* barcode;
  long price, cost, stock;
};
}  // namespace

namespace {
// Writes the shop's rows with no transaction of its own, so the caller must have one open. The
// owner and the cashier both get the password passed in.
Result<void> seedRows(pg::Connection& db, const ServiceConfig& config, const std::string& password) {
  ASSIGN_OR_RETURN(std::string owner,
                   createAccount(db, config.demoEmail, "Pemilik Toko Contoh", password, "081234567890"));
  RETURN_IF_ERROR(db.exec("UPDATE accounts SET email_verified_at = now() WHERE id = $1", {owner}));
  ASSIGN_OR_RETURN(std::string tenant, createTenant(db, "Toko Sembako Contoh", owner));
  ASSIGN_OR_RETURN(auto kasirRole, roleIdByCode(db, tenant, "KASIR"));
  ASSIGN_OR_RETURN(std::string kasir, createAccount(db, "kasir@contoh.lumbara.id", "Kasir Contoh", password));
  RETURN_IF_ERROR(
      db.exec("INSERT INTO memberships (tenant_id, account_id, role_id, status) VALUES ($1, $2, $3, 'AKTIF')",
              {tenant, kasir, *kasirRole}));
  Json settings = {{"tenantId", tenant},
                   {"tokoName", "Toko Sembako Contoh"},
                   {"notaPrefix", "TSC"},
                   {"address", "Jl. Melati No. 7, Yogyakarta"},
                   {"phone", "0274 123456"},
                   {"openDays", {"sen", "sel", "rab", "kam", "jum", "sab"}},
                   {"openTime", "07:00"},
                   {"closeTime", "21:00"},
                   {"receiptFooter", "Terima kasih, selamat berbelanja kembali!"},
                   {"replicaEpoch", 1}};
  // This is an UPDATE, so it relies on the tenant's settings row being there once createTenant has
  // run.
  RETURN_IF_ERROR(
      db.exec("UPDATE tenant_settings SET row = $2::jsonb WHERE tenant_id = $1", {tenant, settings.dump()}));

  // The id is stored twice, as a column and inside the JSON; taking it from the row keeps the two
  // equal, so each row passed must hold a text id.
  auto put = [&](const char* table, const Json& row) {
    return db.exec("INSERT INTO replicated_rows (tenant_id, table_name, id, row) VALUES ($1, $2, $3, $4::jsonb)",
                   {tenant, table, row["id"].get<std::string>(), row.dump()});
  };
  // Catalog and opening stock in the shapes devices read: the category → brand → item tree, the sell
  // price on the base unit, and the opening stock as a correction layer with its cost.
  std::string category = newId(), brand = newId();
  RETURN_IF_ERROR(put("categories", {{"id", category}, {"name", "Sembako"}, {"deletedAt", nullptr}}));
  RETURN_IF_ERROR(
      put("brands", {{"id", brand}, {"categoryId", category}, {"name", "Aneka Sembako"}, {"deletedAt", nullptr}}));
  const Item items[] = {
      {"Beras Pandan Wangi 5 kg", "BRS5", "8991001000011", 78000, 70000, 20},
      {"Minyak Goreng 2 L", "MYK2", "8991001000028", 36000, 32500, 30},
      {"Gula Pasir 1 kg", "GLA1", "8991001000035", 17500, 15500, 40},
      {"Telur Ayam 1 kg", "TLR1", "8991001000042", 29000, 26000, 15},
      {"Kopi Bubuk 200 g", "KPI2", "8991001000059", 22000, 18000, 25},
      {"Mi Instan Goreng", "MIG1", "8991001000066", 3500, 2900, 120},
  };
  const std::string opened = "2026-01-01T00:00:00.000Z";
  for (const auto& item : items) {
    std::string itemId = newId();
    RETURN_IF_ERROR(put("items", {{"id", itemId},
                                  {"kind", "BARANG"},
                                  {"brandId", brand},
                                  {"name", item.name},
                                  {"code", item.code},
                                  {"reorderPoint", nullptr},
                                  {"images", Json::array()},
                                  {"deletedAt", nullptr},
                                  {"updatedAt", opened}}));
    RETURN_IF_ERROR(put("itemUnits", {{"id", newId()},
                                      {"itemId", itemId},
                                      {"name", "pcs"},
                                      {"packSize", 1},
                                      {"sellPrice", item.price},
                                      {"barcode", item.barcode},
                                      {"deletedAt", nullptr}}));
    // Quantities are kept in thousandths of a unit: 20 bags of rice become a deltaMilli of 20000,
    // at a unitCost of 70000 each.
    IncomingLayer opening{.id = newId(),
                          .itemId = itemId,
                          .deltaMilli = item.stock * 1000,
                          .unitCost = item.cost,
                          .reason = "Stok awal",
                          .userId = owner,
                          .occurredAt = opened};
    RETURN_IF_ERROR(recordLayer(db, tenant, opening));
  }
  for (const auto& [name, phone] : {std::pair{"Bu Sari", "081311112222"}, std::pair{"Pak Budi", "081233334444"},
                                    std::pair{"Warung Bu Tini", "085655556666"}})
    RETURN_IF_ERROR(put("customers", {{"id", newId()}, {"name", name}, {"phone", phone}, {"deletedAt", nullptr}}));
  return {};
}
}  // namespace

Result<std::optional<std::string>> seedDemo(pg::Connection& db, const ServiceConfig& config) {
  ASSIGN_OR_RETURN(auto existing, db.exec("SELECT 1 FROM accounts WHERE email = $1", {config.demoEmail}));
  // An empty optional means there is no new password to print, here because the demo account was
  // made before.
  if (!existing.empty()) return std::optional<std::string>();

  // Stays empty when the password comes from the configuration, so that one is never answered for
  // printing.
  std::optional<std::string> generated;
  std::string password = config.demoPassword.value_or("");
  if (password.empty()) {
    // newSecret() gives 43 URL-safe characters; the first 16 carry 96 random bits.
    password = newSecret().substr(0, 16);
    generated = password;
  }
  RETURN_IF_ERROR(db.exec("BEGIN"));
  // The rollback's own result is dropped so that the seeding error is the one reported.
  if (auto seeded = seedRows(db, config, password); !seeded) {
    (void)db.exec("ROLLBACK");
    return fail(ErrorCategory::Storage,
                fmt::format("the sample shop could not be created: {}", seeded.error().message));
  }
  RETURN_IF_ERROR(db.exec("COMMIT"));
  return generated;
}

}  // namespace lumbara::service
