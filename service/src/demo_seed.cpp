#include "demo_seed.hpp"

#include <fmt/format.h>

#include "credentials.hpp"
#include "store_model.hpp"

namespace lumbara::service {

namespace {
struct Item {
  const char* name;
  const char* code;
  const char* barcode;
  long price, cost, stock;
};
}  // namespace

Result<std::optional<std::string>> seedDemo(pg::Connection& db, const ServiceConfig& config) {
  auto existing = db.exec("SELECT 1 FROM accounts WHERE email = $1", {config.demoEmail});
  if (!existing) return std::unexpected(existing.error());
  if (!existing->empty()) return std::optional<std::string>();

  std::optional<std::string> generated;
  std::string password = config.demoPassword.value_or("");
  if (password.empty()) {
    password = newSecret().substr(0, 16);
    generated = password;
  }
  if (auto begun = db.exec("BEGIN"); !begun) return std::unexpected(begun.error());
  try {
    std::string owner = createAccount(db, config.demoEmail, "Pemilik Toko Contoh", password, "081234567890");
    db.must("UPDATE accounts SET email_verified_at = now() WHERE id = $1", {owner});
    std::string tenant = createTenant(db, "Toko Sembako Contoh", owner);
    std::string kasirRole = *roleIdByCode(db, tenant, "KASIR");
    std::string kasirEmail = "kasir@contoh.lumbara.id";
    std::string kasir = createAccount(db, kasirEmail, "Kasir Contoh", password);
    db.must("INSERT INTO memberships (tenant_id, account_id, role_id, status) VALUES ($1, $2, $3, 'AKTIF')",
            {tenant, kasir, kasirRole});
    Json settings = {{"tenantId", tenant}, {"tokoName", "Toko Sembako Contoh"}, {"notaPrefix", "TSC"},
                     {"address", "Jl. Melati No. 7, Yogyakarta"}, {"phone", "0274 123456"},
                     {"openDays", {"sen", "sel", "rab", "kam", "jum", "sab"}}, {"openTime", "07:00"},
                     {"closeTime", "21:00"}, {"receiptFooter", "Terima kasih, selamat berbelanja kembali!"},
                     {"replicaEpoch", 1}};
    db.must("UPDATE tenant_settings SET row = $2::jsonb WHERE tenant_id = $1", {tenant, settings.dump()});

    auto put = [&](const char* table, const Json& row) {
      db.must("INSERT INTO replicated_rows (tenant_id, table_name, id, row) VALUES ($1, $2, $3, $4::jsonb)",
              {tenant, table, row["id"].get<std::string>(), row.dump()});
    };
    std::string category = newUuid();
    put("categories", {{"id", category}, {"name", "Sembako"}});
    const Item items[] = {
        {"Beras Pandan Wangi 5 kg", "BRS5", "8991001000011", 78000, 70000, 20},
        {"Minyak Goreng 2 L", "MYK2", "8991001000028", 36000, 32500, 30},
        {"Gula Pasir 1 kg", "GLA1", "8991001000035", 17500, 15500, 40},
        {"Telur Ayam 1 kg", "TLR1", "8991001000042", 29000, 26000, 15},
        {"Kopi Bubuk 200 g", "KPI2", "8991001000059", 22000, 18000, 25},
        {"Mi Instan Goreng", "MIG1", "8991001000066", 3500, 2900, 120},
    };
    for (const auto& item : items) {
      std::string itemId = newUuid(), unitId = newUuid();
      put("items", {{"id", itemId}, {"name", item.name}, {"code", item.code}, {"categoryId", category},
                    {"price", item.price}, {"costPrice", item.cost}, {"stock", item.stock}, {"tracked", true}});
      put("itemUnits", {{"id", unitId}, {"itemId", itemId}, {"name", "pcs"}, {"packSize", 1},
                        {"barcode", item.barcode}, {"price", item.price}});
      put("stockMovements", {{"id", newUuid()}, {"itemId", itemId}, {"kind", "AWAL"}, {"delta", item.stock},
                             {"unitCost", item.cost}, {"occurredAt", "2026-01-01T00:00:00.000Z"}});
    }
    for (const auto& [name, phone] : {std::pair{"Bu Sari", "081311112222"}, std::pair{"Pak Budi", "081233334444"},
                                      std::pair{"Warung Bu Tini", "085655556666"}})
      put("customers", {{"id", newUuid()}, {"name", name}, {"phone", phone}});
    if (auto committed = db.exec("COMMIT"); !committed) throw std::runtime_error(committed.error().message);
  } catch (const std::exception& e) {
    db.exec("ROLLBACK");
    return fail(fmt::format("the sample shop could not be created: {}", e.what()));
  }
  return generated;
}

}  // namespace lumbara::service
