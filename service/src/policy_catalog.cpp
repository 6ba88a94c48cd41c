/*
 * Holds two fixed tables, the policy catalog and the ready-made role templates, and answers
 * lookups against them. Each table is a function-local static, built on its first use and then
 * shared by const reference, so callers in several threads can read it without a lock. Templates
 * name policies by the same strings the catalog uses, but nothing checks one table against the
 * other, so renaming a policy means changing both.
 */
#include "policy_catalog.hpp"

#include <algorithm>

namespace lumbara::service {

// The first text of an entry is the key that isKnownPolicy compares; the second is an Indonesian
// label for people. A longer key is an entry of its own, not a part of the shorter one: the KASIR
// template lists `sale:list:create` without `sale:list:create:discount`.
const std::vector<PolicyInfo>& policyCatalog() {
  // Entries are grouped by the part before the first colon, and callers that walk the list meet
  // them in this order. Keep each key unique: isKnownPolicy would not notice a second copy, but a
  // caller listing the catalog would show it twice.
  static const std::vector<PolicyInfo> catalog = {
      {"dashboard:main:read", "Lihat Dashboard"},
      {"sale:list:create", "Buka Kasir & Catat Penjualan"},
      {"sale:list:create:discount", "Beri Diskon di Kasir"},
      {"sale:list:create:discount-password", "Beri Diskon dengan Kata Sandi"},
      {"sale:list:create:backdate", "Catat Penjualan Tanggal Lalu"},
      {"sale:line:update:price", "Ubah Harga Barang di Kasir"},
      {"sale:list:read", "Lihat Penjualan"},
      {"sale:list:update", "Ubah Penjualan"},
      {"sale:list:update:lines", "Ubah Barang Pesanan"},
      {"sale:list:update:cancel-sale", "Batalkan Penjualan"},
      {"sale:list:update:fulfillment-unpaid", "Serahkan Pesanan Belum Lunas"},
      {"sale:list:delete", "Hapus Nota"},
      {"sale:payment:create", "Terima Pembayaran"},
      {"sale:pickup:create", "Serahkan Pesanan"},
      {"sale:return:create", "Catat Retur"},
      {"sale:drawer:open", "Buka Laci Kas"},
      {"item:list:read", "Lihat Barang & Stok"},
      {"item:list:create", "Tambah Barang"},
      {"item:list:update", "Ubah Barang"},
      {"item:list:delete", "Hapus Barang"},
      {"item:category:manage", "Kelola Kategori"},
      {"item:brand:manage", "Kelola Merek"},
      {"item:komposisi:manage", "Kelola Komposisi"},
      {"item:cost:read", "Lihat Harga Modal & HPP"},
      {"item:stock-adjustment:create", "Koreksi Stok"},
      {"item:stock-writeoff:create", "Catat Barang Rusak"},
      {"item:barcode:print", "Cetak Label Barcode"},
      {"member:list:read", "Lihat Pelanggan"},
      {"member:list:create", "Tambah Pelanggan"},
      {"member:list:update", "Ubah Pelanggan"},
      {"member:list:delete", "Hapus Pelanggan"},
      {"member:category:manage", "Kelola Kategori Pelanggan"},
      {"kas:list:read", "Lihat Kas"},
      {"kas:list:create", "Catat Kas"},
      {"kas:list:update", "Ubah Catatan Kas"},
      {"kas:list:delete", "Hapus Catatan Kas"},
      {"kas:count:create", "Hitung Laci Kas"},
      {"kas:category:manage", "Kelola Kategori Kas"},
      {"purchase:list:read", "Lihat Pembelian"},
      {"purchase:list:create", "Catat Pembelian"},
      {"purchase:list:update", "Ubah Pembelian"},
      {"purchase:list:delete", "Hapus Pembelian"},
      {"purchase:list:post:backdate", "Posting Pembelian Tanggal Lalu"},
      {"purchase:return:create", "Retur ke Supplier"},
      {"purchase:supplier:manage", "Kelola Supplier"},
      {"stock-opname:list:read", "Lihat Stok Opname"},
      {"stock-opname:list:create", "Buat Stok Opname"},
      {"stock-opname:list:update", "Ubah Stok Opname"},
      {"stock-opname:list:delete", "Hapus Stok Opname"},
      {"promo:list:read", "Lihat Promo"},
      {"promo:list:write", "Kelola Promo"},
      {"komisi:list:read", "Lihat Komisi"},
      {"komisi:list:write", "Kelola Komisi"},
      {"komisi:payout:cancel", "Batalkan Pembayaran Komisi"},
      {"komisi:setting:update", "Ubah Pengaturan Komisi"},
      {"report:sale:read", "Laporan Penjualan"},
      {"report:kasir:read", "Laporan Kasir"},
      {"report:kas:read", "Laporan Kas"},
      {"report:stock:read", "Laporan Stok"},
      {"setting:store:update", "Ubah Pengaturan Toko"},
      {"setting:rekening:manage", "Kelola Rekening"},
      {"setting:whatsapp:manage", "Kelola WhatsApp"},
      {"setting:user:list", "Lihat Pengguna"},
      {"setting:user:invite", "Tambah Pengguna"},
      {"setting:user:update", "Ubah Pengguna"},
      {"setting:device:list", "Lihat Perangkat"},
      {"setting:device:update", "Kelola Perangkat"},
      {"admin:role:list", "Lihat Role"},
      {"admin:role:create", "Buat Role"},
      {"admin:role:delete", "Hapus Role"},
      {"admin:role:update:policy", "Ubah Izin Role"},
  };
  return catalog;
}

// Each template spells out its whole set, and none builds on another. All twelve KASIR policies
// also appear in MANAJER, yet GUDANG is not a subset of it: `item:category:manage` and
// `item:brand:manage` are in GUDANG alone. A policy meant for several templates has to be added to
// each one.
const std::vector<RoleTemplate>& roleTemplates() {
  // Every policy named below is a key of the catalog. These are plain strings, so a misspelt one
  // would still compile and would simply match no catalog entry. No template holds a `:delete` or
  // an `admin:role` policy.
  static const std::vector<RoleTemplate> templates = {
      {"KASIR",
       "Kasir",
       "Mencatat penjualan, menerima pembayaran dan menyerahkan pesanan.",
       {"dashboard:main:read", "sale:list:create", "sale:list:read", "sale:payment:create", "sale:pickup:create",
        "sale:drawer:open", "item:list:read", "member:list:read", "member:list:create", "kas:list:read",
        "kas:list:create", "kas:count:create"}},
      {"GUDANG",
       "Gudang",
       "Mengurus barang, stok, pembelian dan stok opname.",
       {"dashboard:main:read", "item:list:read", "item:list:create", "item:list:update", "item:category:manage",
        "item:brand:manage", "item:stock-adjustment:create", "item:stock-writeoff:create", "item:barcode:print",
        "purchase:list:read", "purchase:list:create", "purchase:list:update", "purchase:return:create",
        "purchase:supplier:manage", "stock-opname:list:read", "stock-opname:list:create", "stock-opname:list:update",
        "report:stock:read"}},
      {"MANAJER",
       "Manajer",
       "Semua pekerjaan toko sehari-hari beserta laporannya, tanpa mengatur role.",
       {"dashboard:main:read",       "sale:list:create",       "sale:list:create:discount",
        "sale:list:create:backdate", "sale:line:update:price", "sale:list:read",
        "sale:list:update",          "sale:list:update:lines", "sale:list:update:cancel-sale",
        "sale:payment:create",       "sale:pickup:create",     "sale:return:create",
        "sale:drawer:open",          "item:list:read",         "item:list:create",
        "item:list:update",          "item:cost:read",         "member:list:read",
        "member:list:create",        "member:list:update",     "kas:list:read",
        "kas:list:create",           "kas:count:create",       "purchase:list:read",
        "purchase:list:create",      "report:sale:read",       "report:kasir:read",
        "report:kas:read",           "report:stock:read",      "setting:user:list",
        "setting:device:list"}},
  };
  return templates;
}

// Matches the code exactly, including case: `GUDANG` finds the second template, `gudang` finds
// none. The caller must test for null before reading the result, and must not free it, since the
// static table owns it.
const RoleTemplate* findTemplate(std::string_view code) {
  // The loop variable has to stay a reference. The returned address then points into the static
  // vector; with a copy per step it would dangle once the function returned.
  for (const auto& t : roleTemplates())
    if (t.code == code) return &t;
  return nullptr;
}

// Compares whole keys, with no prefixes or wildcards: `sale:list:read` is known, while `sale:list`
// is not, although several keys begin with it.
bool isKnownPolicy(std::string_view name) {
  const auto& catalog = policyCatalog();
  return std::any_of(catalog.begin(), catalog.end(), [&](const PolicyInfo& p) { return p.name == name; });
}

}  // namespace lumbara::service
