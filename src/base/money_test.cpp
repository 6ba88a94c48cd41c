/*
 * Pins down the two rounding rules with tables of cases: money and thousandths send halves towards
 * positive infinity, while quantity times price sends them away from zero.
 */
#include <gtest/gtest.h>

#include "base/money.hpp"
#include "base/quantity.hpp"

using namespace lumbara;

TEST(Money, RoundHalfUpGoesTowardsPositiveInfinity) {
  struct Case {
    double in, out;
  };
  // Doubles near 1e15 are spaced 0.125 apart, so 1e15 + 0.5 is exact and still a true half.
  for (auto [in, out] : std::initializer_list<Case>{
           {2.5, 3}, {-2.5, -2}, {2.4999, 2}, {-2.5001, -3}, {0.5, 1}, {-0.5, 0}, {1e15 + 0.5, 1e15 + 1}, {7, 7}})
    EXPECT_EQ(roundHalfUp(in), out) << in;
}

TEST(Money, IntegerDivisionRoundsHalfUpWithoutOverflow) {
  struct Case {
    std::int64_t n, d, out;
  };
  // The negative inexact rows exercise the floor correction, and {5, -2} the sign flip. For {-1,
  // 2} the sum is floorDiv(0, 4), so the half rounds up to 0.
  for (auto [n, d, out] : std::initializer_list<Case>{
           {5, 2, 3}, {-5, 2, -2}, {7, 3, 2}, {-7, 3, -2}, {5, -2, -2}, {1, 3, 0}, {-1, 2, 0}, {-3, 2, -1}})
    EXPECT_EQ(divRoundHalfUp(n, d), out) << n << "/" << d;
  // 9e18 × 3 overflows 64 bits on the way; the result does not.
  EXPECT_EQ(mulDivRoundHalfUp(9'000'000'000'000'000'000, 3, 6), 4'500'000'000'000'000'000);
  EXPECT_THROW(divRoundHalfUp(1, 0), std::invalid_argument);
}

TEST(Quantity, MilliAndRoundKeepThreeDecimals) {
  EXPECT_EQ(QTY_SCALE, 1000);
  EXPECT_EQ(qtyMilli(1.2345), 1235);    // 1234.5 rounds up
  EXPECT_EQ(qtyMilli(-1.2345), -1234);  // halves go towards +infinity
  // The sum 0.1 + 0.2 is slightly above 0.3 as a double; scaling and rounding remove the excess.
  EXPECT_EQ(qtyMilli(0.1 + 0.2), 300);
  EXPECT_DOUBLE_EQ(qtyRound(0.1 + 0.2), 0.3);
  EXPECT_DOUBLE_EQ(qtyRound(2.0004), 2.0);
}

TEST(Quantity, TimesRupiahRoundsHalvesAwayFromZero) {
  struct Case {
    double qty;
    Rupiah price, out;
  };
  // A row and its negation must give opposite results, as a returned line has to cancel the sold
  // one. In the second row -333 × 1500 = -499500; its magnitude plus 500, divided by 1000, is 500,
  // and the sign is put back.
  for (auto [qty, price, out] : std::initializer_list<Case>{{0.333, 1500, 500},    // 499.5 → 500
                                                            {-0.333, 1500, -500},  // −499.5 → −500
                                                            {1, 12500, 12500},
                                                            {2.5, 3333, 8333},  // 8332.5 → 8333
                                                            {0.001, 499, 0},    // 0.499 → 0
                                                            {0.001, 500, 1},    // 0.5 → 1
                                                            {-0.001, 500, -1},
                                                            {1.5, -3, -5},  // −4.5 → −5
                                                            {0, 99999, 0},
                                                            {1000000, 9'000'000'000, 9'000'000'000'000'000}})
    EXPECT_EQ(qtyTimesIDR(qty, price), out) << qty << " × " << price;
}
