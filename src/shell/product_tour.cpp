/*
 * Builds the tour from a fixed table of steps, keeping those the session's permissions allow, and
 * decides separately whether it opens by itself. The result depends only on the arguments: nothing
 * is stored here, and marking the tour as seen happens elsewhere, through `tourSeenAt`.
 */
#include "shell/product_tour.hpp"
#include "contract/policies.hpp"

#include "session/permissions.hpp"

namespace lumbara {

namespace {
// A step without a policy skips the permission check, so the welcome and settings steps appear for
// every role.
bool allowed(const SessionState& state, std::string_view policy) {
  return policy.empty() || can(state, PolicyGateSpec{std::nullopt, std::string(policy)});
}
}  // namespace

ProductTourView productTourViewFor(const SessionState& state, std::string_view shellView, bool updateRequired,
                                   std::string_view path) {
  ProductTourView view;
  struct Step {
    std::string_view policy, title, body, href;
  };
  // Table order is the order of the tour. The policy must be the one that guards the page in
  // `href`, or a member is sent to a page they may not use.
  static constexpr Step STEPS[] = {
      {"", "Selamat datang di Lumbara",
       "Kasir untuk toko Anda yang tetap jalan tanpa internet. Tur singkat ini menunjukkan tempat-tempat terpenting.",
       ""},
      {policy::SALE_LIST_CREATE, "Kasir",
       "Scan barcode atau ketik nama barang, lalu Bayar. Nota tersimpan di perangkat ini dan terkirim sendiri saat "
       "online.",
       "/kasir"},
      {policy::ITEM_LIST_READ, "Barang",
       "Tambahkan barang beserta satuan, harga jual dan barcode-nya. Stok dan harga modal dihitung otomatis dari "
       "setiap "
       "transaksi.",
       "/barang"},
      {policy::SALE_LIST_READ, "Penjualan",
       "Semua nota ada di sini: pesanan yang belum diambil, pembayaran susulan, retur dan pembatalan.", "/penjualan"},
      {"", "Pengaturan",
       "Profil dan logo toko, printer struk dan laci kas, staf dan perannya. Tur ini bisa dibuka lagi dari menu akun.",
       "/pengaturan"},
  };
  // Steps are filled even when `open` ends up false, so the tour can still be shown on request.
  for (const auto& step : STEPS)
    if (allowed(state, step.policy))
      view.steps.push_back(TourStep{std::string(step.title), std::string(step.body),
                                    step.href.empty() ? std::nullopt : std::optional<std::string>(step.href)});
  view.open = state.status == "authenticated" && !state.impersonating && !state.tourSeenAt && shellView == "shell" &&
              !updateRequired && !state.demo && !path.starts_with("/mulai");
  return view;
}

}  // namespace lumbara
