#pragma once
// Business days as text (YYYY-MM-DD) and the arithmetic shops need on them: a day some days away,
// the Monday of its week, whole days between two days.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumbara {

std::optional<std::chrono::sys_days> parseIsoDay(std::string_view day);
std::string isoDay(std::chrono::sys_days day);
// The day `days` later (earlier when negative); an unreadable day comes back unchanged.
std::string addDays(const std::string& day, std::int64_t days);
std::string mondayOf(const std::string& day);
// Whole days from one day to another (negative when `to` is earlier); 0 when either is unreadable.
std::int64_t daysBetween(const std::string& from, const std::string& to);
// "Jan" … "Des" for months 1 to 12; empty otherwise.
std::string_view shortMonthName(unsigned month);

}  // namespace lumbara
