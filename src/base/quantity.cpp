/*
 * Converts quantities to whole thousandths and prices them in 128-bit integers.
 */
#include "base/quantity.hpp"

namespace lumbara {

std::int64_t qtyMilli(double qty) {
  return static_cast<std::int64_t>(roundHalfUp(qty * static_cast<double>(QTY_SCALE)));
}

double qtyRound(double qty) { return static_cast<double>(qtyMilli(qty)) / static_cast<double>(QTY_SCALE); }

Rupiah qtyMilliTimesIDR(std::int64_t qtyThousandths, Rupiah price) {
  __int128 n = static_cast<__int128>(qtyThousandths) * price;
  if (n >= 0) return static_cast<Rupiah>((n + 500) / 1000);
  // Division truncates, so rounding the magnitude and restoring the sign moves halves away from
  // zero: -499500 gives -500.
  return -static_cast<Rupiah>((-n + 500) / 1000);
}

Rupiah qtyTimesIDR(double qty, Rupiah price) { return qtyMilliTimesIDR(qtyMilli(qty), price); }

}  // namespace lumbara
