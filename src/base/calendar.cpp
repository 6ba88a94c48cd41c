/*
 * Calculates with days kept as text by turning them into day counts and back. parseIsoDay is the
 * one way in and isoDay the one way out, so month lengths and leap years are left to the chrono
 * calendar. Unreadable text raises no error: addDays and mondayOf return it unchanged and
 * daysBetween answers 0.
 */
#include "base/calendar.hpp"

#include <cstdio>

#include <fmt/format.h>

namespace lumbara {

std::optional<std::chrono::sys_days> parseIsoDay(std::string_view day) {
  int y = 0;
  unsigned m = 0, d = 0;
  // Only the first ten characters are read, so a full timestamp gives its date part.
  std::string text(day.substr(0, 10));
  if (text.size() != 10 || std::sscanf(text.c_str(), "%d-%u-%u", &y, &m, &d) != 3) return std::nullopt;
  std::chrono::year_month_day date{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
  // Refuses dates that do not exist, such as 2026-02-30.
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days{date};
}

std::string isoDay(std::chrono::sys_days day) {
  std::chrono::year_month_day date{day};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()));
}

std::string addDays(const std::string& day, std::int64_t days) {
  auto date = parseIsoDay(day);
  return date ? isoDay(*date + std::chrono::days{days}) : day;
}

std::string mondayOf(const std::string& day) {
  auto date = parseIsoDay(day);
  if (!date) return day;
  std::chrono::weekday weekday{*date};
  // c_encoding counts from Sunday = 0, so the shift gives the days since Monday: Wednesday (3 + 6)
  // % 7 = 2, Sunday (0 + 6) % 7 = 6.
  return isoDay(*date - std::chrono::days{(weekday.c_encoding() + 6) % 7});
}

std::string_view shortMonthName(unsigned month) {
  static constexpr std::string_view MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "Mei", "Jun",
                                                "Jul", "Agu", "Sep", "Okt", "Nov", "Des"};
  return month >= 1 && month <= 12 ? MONTHS[month - 1] : std::string_view();
}

std::int64_t daysBetween(const std::string& from, const std::string& to) {
  auto a = parseIsoDay(from);
  auto b = parseIsoDay(to);
  return a && b ? (*b - *a).count() : 0;
}

}  // namespace lumbara
