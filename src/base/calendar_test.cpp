/*
 * Checks the day arithmetic where it crosses a year, a leap day and the end of a week, and its
 * fallbacks for text that is no day.
 */
#include <gtest/gtest.h>

#include "base/calendar.hpp"

using namespace lumbara;

TEST(Calendar, DaysAwayMondaysAndTheDaysBetween) {
  EXPECT_EQ(addDays("2026-12-30", 3), "2027-01-02");
  EXPECT_EQ(addDays("2024-03-01", -1), "2024-02-29");
  EXPECT_EQ(addDays("kemarin", 1), "kemarin");
  EXPECT_EQ(mondayOf("2026-12-16"), "2026-12-14") << "a Wednesday";
  EXPECT_EQ(mondayOf("2026-12-20"), "2026-12-14") << "Sunday closes the week";
  EXPECT_EQ(mondayOf("2026-12-14"), "2026-12-14");
  EXPECT_EQ(daysBetween("2026-11-15", "2026-12-16"), 31);
  EXPECT_EQ(daysBetween("2026-12-16", "2026-12-06"), -10);
  EXPECT_EQ(daysBetween("2026-02-30", "2026-03-01"), 0) << "no such day";
}
