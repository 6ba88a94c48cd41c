/*
 * Rounds doubles and integer quotients to whole numbers, the integers through one 128-bit floor
 * division.
 */
#include "base/money.hpp"

#include <cmath>
#include <stdexcept>

namespace lumbara {

double roundHalfUp(double value) {
  // NaN and infinities come back unchanged.
  if (!std::isfinite(value)) return value;
  double floorValue = std::floor(value);
  return (value - floorValue >= 0.5) ? floorValue + 1.0 : floorValue;
}

namespace {
std::int64_t floorDiv(__int128 a, __int128 b) {
  __int128 q = a / b;
  // C++ division truncates towards zero, so an inexact quotient of operands with opposite signs is
  // one above the floor: -11 / 6 gives -1, the floor is -2.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return static_cast<std::int64_t>(q);
}

std::int64_t roundedQuotient(__int128 numerator, __int128 denominator) {
  if (denominator == 0) throw std::invalid_argument("division by zero");
  // The formula below needs a positive denominator: 5 / -2 becomes -5 / 2, then floorDiv(-8, 4) =
  // -2.
  if (denominator < 0) {
    numerator = -numerator;
    denominator = -denominator;
  }
  // floor(n/d + 1/2) = floor((2n + d) / 2d)
  return floorDiv(2 * numerator + denominator, 2 * denominator);
}
}  // namespace

std::int64_t divRoundHalfUp(std::int64_t numerator, std::int64_t denominator) {
  return roundedQuotient(numerator, denominator);
}

std::int64_t mulDivRoundHalfUp(std::int64_t value, std::int64_t numerator, std::int64_t denominator) {
  return roundedQuotient(static_cast<__int128>(value) * numerator, denominator);
}

}  // namespace lumbara
