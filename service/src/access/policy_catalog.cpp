/*
 * Holds the fixed list of permissions with their Indonesian labels and the ready-made roles built
 * from them, and answers lookups by name or code. Both tables are built on first use and then
 * shared read-only by reference. The lookups scan from the start and each reports a miss in its
 * own way: a null pointer, false, or the name itself. The role routes depend on this: a policy
 * sent by a client must be known here, and a template's keys are compared one by one with what the
 * caller holds.
 */
#include "access/policy_catalog.hpp"
#include "contract/policies.hpp"

#include <algorithm>

namespace lumbara::service {

// A policy constant without a row here is missing from listPolicies, is refused by setRolePolicies
// as unknown, and shows its raw name as label. Add the row together with the constant. The names
// must also stay free of commas, quotes and braces, because setRolePolicies joins them unquoted
// into an array literal.
const std::vector<PolicyInfo>& policyCatalog() {
  // Built once, on the first call, and the language makes that first call thread-safe. The entries
  // are views, so the text behind them must live as long as the program, as string literals do.
  // Their order is the order in which clients receive them.
  static const std::vector<PolicyInfo> catalog = {
      {policy::DASHBOARD_MAIN_READ, "Lihat Dashboard"},
      {policy::SALE_LIST_CREATE, "Buka Kasir & Catat Penjualan"},
      {policy::SALE_LIST_CREATE_DISCOUNT, "Beri Diskon di Kasir"},
      {policy::SALE_LIST_CREATE_DISCOUNT_PASSWORD, "Beri Diskon dengan Kata Sandi"},
      {policy::SALE_LIST_CREATE_BACKDATE, "Catat Penjualan Tanggal Lalu"},
      {policy::SALE_LINE_UPDATE_PRICE, "Ubah Harga Barang di Kasir"},
      {policy::SALE_LIST_READ, "Lihat Penjualan"},
      {policy::SALE_LIST_UPDATE, "Ubah Penjualan"},
      {policy::SALE_LIST_UPDATE_LINES, "Ubah Barang Pesanan"},
      {policy::SALE_LIST_UPDATE_CANCEL_SALE, "Batalkan Penjualan"},
      {policy::SALE_LIST_UPDATE_FULFILLMENT_UNPAID, "Serahkan Pesanan Belum Lunas"},
      {policy::SALE_LIST_DELETE, "Hapus Nota"},
      {policy::SALE_PAYMENT_CREATE, "Terima Pembayaran"},
      {policy::SALE_PICKUP_CREATE, "Serahkan Pesanan"},
      {policy::SALE_RETURN_CREATE, "Catat Retur"},
      {policy::SALE_DRAWER_OPEN, "Buka Laci Kas"},
      {policy::ITEM_LIST_READ, "Lihat Barang & Stok"},
      {policy::ITEM_LIST_CREATE, "Tambah Barang"},
      {policy::ITEM_LIST_UPDATE, "Ubah Barang"},
      {policy::ITEM_LIST_DELETE, "Hapus Barang"},
      {policy::ITEM_CATEGORY_MANAGE, "Kelola Kategori"},
      {policy::ITEM_BRAND_MANAGE, "Kelola Merek"},
      {policy::ITEM_KOMPOSISI_MANAGE, "Kelola Komposisi"},
      {policy::ITEM_COST_READ, "Lihat Harga Modal & HPP"},
      {policy::ITEM_STOCK_ADJUSTMENT_CREATE, "Koreksi Stok"},
      {policy::ITEM_STOCK_WRITEOFF_CREATE, "Catat Barang Rusak"},
      {policy::ITEM_BARCODE_PRINT, "Cetak Label Barcode"},
      {policy::MEMBER_LIST_READ, "Lihat Pelanggan"},
      {policy::MEMBER_LIST_CREATE, "Tambah Pelanggan"},
      {policy::MEMBER_LIST_UPDATE, "Ubah Pelanggan"},
      {policy::MEMBER_LIST_DELETE, "Hapus Pelanggan"},
      {policy::MEMBER_CATEGORY_MANAGE, "Kelola Kategori Pelanggan"},
      {policy::KAS_LIST_READ, "Lihat Kas"},
      {policy::KAS_LIST_CREATE, "Catat Kas"},
      {policy::KAS_LIST_UPDATE, "Ubah Catatan Kas"},
      {policy::KAS_LIST_DELETE, "Hapus Catatan Kas"},
      {policy::KAS_COUNT_CREATE, "Hitung Laci Kas"},
      {policy::KAS_CATEGORY_MANAGE, "Kelola Kategori Kas"},
      {policy::PURCHASE_LIST_READ, "Lihat Pembelian"},
      {policy::PURCHASE_LIST_CREATE, "Catat Pembelian"},
      {policy::PURCHASE_LIST_UPDATE, "Ubah Pembelian"},
      {policy::PURCHASE_LIST_DELETE, "Hapus Pembelian"},
      {policy::PURCHASE_LIST_POST_BACKDATE, "Posting Pembelian Tanggal Lalu"},
      {policy::PURCHASE_RETURN_CREATE, "Retur ke Supplier"},
      {policy::PURCHASE_SUPPLIER_MANAGE, "Kelola Supplier"},
      {policy::STOCK_OPNAME_LIST_READ, "Lihat Stok Opname"},
      {policy::STOCK_OPNAME_LIST_CREATE, "Buat Stok Opname"},
      {policy::STOCK_OPNAME_LIST_UPDATE, "Ubah Stok Opname"},
      {policy::STOCK_OPNAME_LIST_DELETE, "Hapus Stok Opname"},
      {policy::PROMO_LIST_READ, "Lihat Promo"},
      {policy::PROMO_LIST_WRITE, "Kelola Promo"},
      {policy::KOMISI_LIST_READ, "Lihat Komisi"},
      {policy::KOMISI_LIST_WRITE, "Kelola Komisi"},
      {policy::KOMISI_PAYOUT_CANCEL, "Batalkan Pembayaran Komisi"},
      {policy::KOMISI_SETTING_UPDATE, "Ubah Pengaturan Komisi"},
      {policy::REPORT_SALE_READ, "Laporan Penjualan"},
      {policy::REPORT_KASIR_READ, "Laporan Kasir"},
      {policy::REPORT_KAS_READ, "Laporan Kas"},
      {policy::REPORT_STOCK_READ, "Laporan Stok"},
      {policy::SETTING_STORE_UPDATE, "Ubah Pengaturan Toko"},
      {policy::SETTING_REKENING_MANAGE, "Kelola Rekening"},
      {policy::SETTING_WHATSAPP_MANAGE, "Kelola WhatsApp"},
      {policy::SETTING_USER_LIST, "Lihat Pengguna"},
      {policy::SETTING_USER_INVITE, "Tambah Pengguna"},
      {policy::SETTING_USER_UPDATE, "Ubah Pengguna"},
      {policy::SETTING_DEVICE_LIST, "Lihat Perangkat"},
      {policy::SETTING_DEVICE_UPDATE, "Kelola Perangkat"},
      {policy::ADMIN_ROLE_LIST, "Lihat Role"},
      {policy::ADMIN_ROLE_CREATE, "Buat Role"},
      {policy::ADMIN_ROLE_DELETE, "Hapus Role"},
      {policy::ADMIN_ROLE_UPDATE_POLICY, "Ubah Izin Role"},
  };
  return catalog;
}

// The code is what createRole and applyRoleTemplate look up, while label and description are only
// shown to people. Renaming a code makes requests that still send the old one fail.
const std::vector<RoleTemplate>& roleTemplates() {
  // A staff member can use a template only when they hold all of its keys, so each added key
  // narrows who can use it: KASIR has 12, and a caller with 11 of them is refused. MANAJER is not
  // the sum of the other two: it has ITEM_COST_READ, which GUDANG lacks, but not
  // ITEM_CATEGORY_MANAGE, which GUDANG has.
  static const std::vector<RoleTemplate> templates = {
      {"KASIR",
       "Kasir",
       "Mencatat penjualan, menerima pembayaran dan menyerahkan pesanan.",
       {policy::DASHBOARD_MAIN_READ, policy::SALE_LIST_CREATE, policy::SALE_LIST_READ, policy::SALE_PAYMENT_CREATE,
        policy::SALE_PICKUP_CREATE, policy::SALE_DRAWER_OPEN, policy::ITEM_LIST_READ, policy::MEMBER_LIST_READ,
        policy::MEMBER_LIST_CREATE, policy::KAS_LIST_READ, policy::KAS_LIST_CREATE, policy::KAS_COUNT_CREATE}},
      {"GUDANG",
       "Gudang",
       "Mengurus barang, stok, pembelian dan stok opname.",
       {policy::DASHBOARD_MAIN_READ, policy::ITEM_LIST_READ, policy::ITEM_LIST_CREATE, policy::ITEM_LIST_UPDATE,
        policy::ITEM_CATEGORY_MANAGE, policy::ITEM_BRAND_MANAGE, policy::ITEM_STOCK_ADJUSTMENT_CREATE,
        policy::ITEM_STOCK_WRITEOFF_CREATE, policy::ITEM_BARCODE_PRINT, policy::PURCHASE_LIST_READ,
        policy::PURCHASE_LIST_CREATE, policy::PURCHASE_LIST_UPDATE, policy::PURCHASE_RETURN_CREATE,
        policy::PURCHASE_SUPPLIER_MANAGE, policy::STOCK_OPNAME_LIST_READ, policy::STOCK_OPNAME_LIST_CREATE,
        policy::STOCK_OPNAME_LIST_UPDATE, policy::REPORT_STOCK_READ}},
      {"MANAJER",
       "Manajer",
       "Semua pekerjaan toko sehari-hari beserta laporannya, tanpa mengatur role.",
       {policy::DASHBOARD_MAIN_READ,       policy::SALE_LIST_CREATE,       policy::SALE_LIST_CREATE_DISCOUNT,
        policy::SALE_LIST_CREATE_BACKDATE, policy::SALE_LINE_UPDATE_PRICE, policy::SALE_LIST_READ,
        policy::SALE_LIST_UPDATE,          policy::SALE_LIST_UPDATE_LINES, policy::SALE_LIST_UPDATE_CANCEL_SALE,
        policy::SALE_PAYMENT_CREATE,       policy::SALE_PICKUP_CREATE,     policy::SALE_RETURN_CREATE,
        policy::SALE_DRAWER_OPEN,          policy::ITEM_LIST_READ,         policy::ITEM_LIST_CREATE,
        policy::ITEM_LIST_UPDATE,          policy::ITEM_COST_READ,         policy::MEMBER_LIST_READ,
        policy::MEMBER_LIST_CREATE,        policy::MEMBER_LIST_UPDATE,     policy::KAS_LIST_READ,
        policy::KAS_LIST_CREATE,           policy::KAS_COUNT_CREATE,       policy::PURCHASE_LIST_READ,
        policy::PURCHASE_LIST_CREATE,      policy::REPORT_SALE_READ,       policy::REPORT_KASIR_READ,
        policy::REPORT_KAS_READ,           policy::REPORT_STOCK_READ,      policy::SETTING_USER_LIST,
        policy::SETTING_DEVICE_LIST}},
  };
  return templates;
}

// The pointer leads into the static table, so it stays valid for the whole run and must not be
// freed.
const RoleTemplate* findTemplate(std::string_view code) {
  // Matches the exact code, case included: "KASIR" is found, its label "Kasir" is not. Iterating
  // by reference matters, since the address of a loop copy would dangle.
  for (const auto& t : roleTemplates())
    if (t.code == code) return &t;
  // Callers must test for null before reading the keys.
  return nullptr;
}

std::string_view policyLabel(std::string_view name) {
  for (const auto& info : policyCatalog())
    if (info.name == name) return info.label;
  // This fallback is a view of the caller's own text, so the result must not outlive the argument.
  // A label found above has no such limit.
  return name;
}

// Compares whole names, with no prefixes or wildcards. setRolePolicies calls it for every entry
// before it writes anything.
bool isKnownPolicy(std::string_view name) {
  const auto& catalog = policyCatalog();
  return std::any_of(catalog.begin(), catalog.end(), [&](const PolicyInfo& p) { return p.name == name; });
}

}  // namespace lumbara::service
