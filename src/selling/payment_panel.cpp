/*
 * Computes the whole payment panel afresh from the total and the cashier's input, and separately
 * judges a chosen receipt date. Payments already set aside come off the total first, the amount
 * being entered is then capped at what remains, and the flags, message and save button follow from
 * those figures. The order matters, since each step reads results of the one before.
 */
#include "selling/payment_panel.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/number_format.hpp"

namespace lumbara {

PaymentPanel paymentPanelOf(Rupiah total, const PaymentInput& input, bool hasCustomer, bool cartEmpty,
                            std::int64_t minDpPercent) {
  PaymentPanel p;
  p.total = total;
  // A negative split counts as 0, so it cannot increase what is left to pay.
  for (const auto& split : input.splits) p.splitsTotal += std::max<Rupiah>(split.amount, 0);
  if (p.splitsTotal > total) p.error = "Pembayaran terbagi melebihi total — hapus salah satu.";
  p.remaining = std::max<Rupiah>(total - p.splitsTotal, 0);
  p.fullyPaidBySplits = !input.splits.empty() && p.remaining == 0;
  bool cash = input.method == "CASH";
  p.amountLabel = cash ? "Uang diterima" : "Dibayar";
  bool untouched = !input.typed.has_value();
  // Untouched cash starts at 0 because it has to be counted; any other method is assumed to pay
  // all that remains.
  if (untouched)
    p.amount = cash ? 0 : p.remaining;
  else
    p.amount = std::isfinite(*input.typed) ? std::max<Rupiah>(static_cast<Rupiah>(roundHalfUp(*input.typed)), 0) : 0;
  p.payingNow = std::min(p.amount, p.remaining);
  p.canSplit = p.payingNow > 0 && p.payingNow < p.remaining;
  p.isOrder = input.pickupLater;
  p.shortfall = p.splitsTotal + p.payingNow < total;
  p.dp = p.shortfall && p.isOrder;
  if (cash && p.remaining > 0 && !p.shortfall) p.change = p.amount - p.payingNow;

  // The first matching case wins, so an order without a customer asks for one before anything is
  // said about money.
  Rupiah missing = total - p.splitsTotal - p.payingNow;
  if (p.isOrder && !hasCustomer)
    p.message = "Pesanan butuh nama pelanggan agar bisa diambil — pilih atau tambah di kartu Pelanggan.";
  else if (p.shortfall && cash && untouched && !p.isOrder)
    p.message = "Hitung uang yang diterima — tap pecahannya, atau Uang pas.";
  else if (p.shortfall && p.isOrder)
    p.message = fmt::format("DP — sisa {} dilunasi saat diambil.", formatIDR(missing));
  else if (p.shortfall && p.canSplit)
    p.message =
        fmt::format("Kurang {}. Sisanya dibayar dengan metode lain? Tekan Bagi ke metode lain.", formatIDR(missing));
  else if (p.shortfall)
    p.message = fmt::format("Kurang {}. Barang yang dibawa dibayar penuh — nyalakan Ambil nanti untuk mencatat DP.",
                            formatIDR(missing));

  if (minDpPercent > 0 && p.isOrder) {
    // Rounded up to a whole rupiah: 30% of 10,001 gives (300,030 + 99) / 100 = 3,001. Falling
    // below it only warns and does not block saving.
    Rupiah minimum = (total * minDpPercent + 99) / 100;
    if (p.splitsTotal + p.payingNow < minimum)
      p.warning = fmt::format("DP minimum toko {} ({}%).", formatIDR(minimum), minDpPercent);
  }
  p.saveLabel = fmt::format("{} · {}", p.isOrder ? "Simpan Pesanan" : "Simpan Transaksi", formatIDR(total));
  // A shortfall can be saved only as an order, and an order only with a customer.
  p.saveDisabled = cartEmpty || (p.shortfall && !p.isOrder) || (p.isOrder && !hasCustomer) || p.error.has_value();
  return p;
}

BackdateNote backdateNoteOf(const std::optional<std::string>& day, const std::string& today) {
  BackdateNote note;
  // Dates are compared as text, which needs year-first, zero-padded dates on both sides.
  if (day && !day->empty() && *day > today) {
    note.error = "Tanggal nota tidak boleh melewati hari ini";
    return note;
  }
  note.backdated = day && !day->empty() && *day < today;
  note.hint = note.backdated ? "Nota, pembayaran dan stok tercatat pada tanggal ini."
                             : "Hari ini. Ubah hanya untuk nota yang terlewat dicatat.";
  return note;
}

}  // namespace lumbara
