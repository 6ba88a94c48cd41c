/*
 * Checks parseTypedNumber against two tables of texts, one with the number each must give and one
 * that must give no number.
 */
#include "base/typed_number.hpp"

#include <gtest/gtest.h>

namespace lumbara {
namespace {

TEST(TypedNumber, DotsGroupThousandsAndACommaStartsTheDecimals) {
  const std::pair<const char*, double> cases[] = {
      {"1.500", 1500},
      {"1500", 1500},
      {"1,5", 1.5},
      {"0,25", 0.25},
      {",5", 0.5},
      {"1.500,25", 1500.25},
      {"12.345.678", 12345678},
      {"Rp 15.000", 15000},
      {"rp15.000", 15000},
      {" 2 ", 2},
      {"-3", -3},
      {"-1,5", -1.5},
      {"0", 0},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parseTypedNumber(text), want) << text;
}

TEST(TypedNumber, WhatCannotBeReadForCertainIsRefused) {
  // A text with both marks can fail on either side: "1.500,5.0" has a good whole part, but a dot
  // among its decimals.
  for (const char* text : {"", " ", "-", ",", "1.5", "1.50", "1.5000", "1234.567", "1,5,0", "1,", "1.500.", ".500",
                           "abc", "1e3", "12a", "1.500,5.0"})
    EXPECT_EQ(parseTypedNumber(text), std::nullopt) << '"' << text << '"';
}

}  // namespace
}  // namespace lumbara
