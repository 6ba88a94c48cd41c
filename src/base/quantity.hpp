#pragma once
// Quantities carry at most three decimals and are compared and summed in thousandths.
#include <cstdint>

#include "base/money.hpp"

namespace lumbara {

inline constexpr std::int64_t QTY_SCALE = 1000;

// round(q × 1000), halves towards +infinity.
std::int64_t qtyMilli(double qty);

// round(q × 1000) / 1000.
double qtyRound(double qty);

// Quantity × price rounded to whole rupiah, halves away from zero, on integers.
Rupiah qtyTimesIDR(double qty, Rupiah price);
Rupiah qtyMilliTimesIDR(std::int64_t qtyThousandths, Rupiah price);

}  // namespace lumbara
