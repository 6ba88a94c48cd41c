#pragma once
// Money is a whole number of rupiah in a signed 64-bit integer. "Round" means to the nearest
// whole number with halves towards positive infinity.
#include <cstdint>

namespace lumbara {

using Rupiah = std::int64_t;

// Nearest integer, halves towards +infinity (2.5 → 3, −2.5 → −2), like the script Math.round.
double roundHalfUp(double value);

// round(numerator / denominator) on integers, halves towards +infinity; denominator must not be 0.
std::int64_t divRoundHalfUp(std::int64_t numerator, std::int64_t denominator);

// round(value × numerator / denominator) without intermediate overflow.
std::int64_t mulDivRoundHalfUp(std::int64_t value, std::int64_t numerator, std::int64_t denominator);

}  // namespace lumbara
