/*
 * Exercises the clock functions end to end: current time as text, parsing and formatting of
 * instants, and the local day an instant falls on. The last depends on the process time zone, so
 * that test pins the zone for its own scope.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>

#include "base/clock.hpp"

using namespace lumbara;

namespace {
// Runs a block with the process time zone set, restoring it afterwards.
struct ZoneScope {
  std::string previous;
  bool had;
  explicit ZoneScope(const char* zone) {
    const char* old = std::getenv("TZ");
    had = old != nullptr;
    // Copied before setenv, which may invalidate the pointer getenv returned.
    if (had) previous = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneScope() {
    if (had)
      setenv("TZ", previous.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
};
}  // namespace

TEST(Clock, NowIsUtcWithMilliseconds) {
  EXPECT_TRUE(std::regex_match(nowIso(), std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z)")));
  auto parsed = parseInstant(nowIso());
  ASSERT_TRUE(parsed);
  EXPECT_LT(std::chrono::abs(nowInstant() - *parsed), std::chrono::seconds(5));
}

TEST(Clock, ParsesIsoInstantsAndRejectsOthers) {
  auto at = parseInstant("2026-12-15T04:05:06.789Z");
  ASSERT_TRUE(at);
  EXPECT_EQ(isoInstant(*at), "2026-12-15T04:05:06.789Z");
  // The offset is taken off to reach UTC: 11:05:06 minus 7 hours is 04:05:06.
  EXPECT_EQ(isoInstant(*parseInstant("2026-12-15T11:05:06+07:00")), "2026-12-15T04:05:06.000Z");
  // The digits are a decimal fraction, so ".5" is 500 ms, not 5.
  EXPECT_EQ(isoInstant(*parseInstant("2026-12-15T04:05:06.5Z")), "2026-12-15T04:05:06.500Z");
  for (const char* bad : {"2026-12-15", "2026-13-01T00:00:00Z", "2026-02-30T00:00:00Z", "2026-12-15T04:05:06",
                          "2026-12-15T04:05:06.Z", "2026-12-15T04:05:06Zjunk", ""})
    EXPECT_FALSE(parseInstant(bad)) << bad;
}

TEST(Clock, BusinessDateIsTheLocalCalendarDay) {
  ZoneScope jakarta("Asia/Jakarta");  // UTC+7, no daylight saving
  // One millisecond apart around local midnight: 23:59:59.999 on the 15th, then 00:00 on the 16th.
  EXPECT_EQ(businessDate(*parseInstant("2026-12-15T16:59:59.999Z")), "2026-12-15");
  EXPECT_EQ(businessDate(*parseInstant("2026-12-15T17:00:00.000Z")), "2026-12-16");
  EXPECT_TRUE(isIsoDate(todayISO()));
  EXPECT_FALSE(isIsoDate("2026-02-29"));
  EXPECT_TRUE(isIsoDate("2028-02-29"));
}
