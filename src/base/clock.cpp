/*
 * Turns instants into text and back, at millisecond precision. isoInstant and parseInstant work in
 * UTC, with any offset in the text removed on reading. businessDate, localClock and localDayStart
 * use the time zone of the process instead, so their answers depend on the device's setting.
 * Unreadable text gives an empty optional.
 */
#include "base/clock.hpp"

#include <ctime>

#include <fmt/format.h>

namespace lumbara {

using namespace std::chrono;

Instant nowInstant() { return time_point_cast<milliseconds>(system_clock::now()); }

std::string isoInstant(Instant instant) {
  // floor, not a plain cast, so an instant before 1970 still falls on the day it belongs to and
  // its time of day is not negative.
  auto day = floor<days>(instant);
  year_month_day ymd{day};
  hh_mm_ss<milliseconds> tod{instant - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), tod.hours().count(),
                     tod.minutes().count(), tod.seconds().count(), tod.subseconds().count());
}

std::string nowIso() { return isoInstant(nowInstant()); }

namespace {
bool readDigits(std::string_view text, std::size_t pos, std::size_t count, int& out) {
  // Checked first, so callers may ask for digits past the end of the text and simply get false.
  if (pos + count > text.size()) return false;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  // Written only on success; after a false answer the caller's variable is untouched and must not
  // be read.
  out = value;
  return true;
}

std::optional<year_month_day> readDate(std::string_view text) {
  int y, m, d;
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  if (!readDigits(text, 0, 4, y) || !readDigits(text, 5, 2, m) || !readDigits(text, 8, 2, d)) return std::nullopt;
  year_month_day ymd{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
  if (!ymd.ok()) return std::nullopt;
  return ymd;
}
}  // namespace

bool isIsoDate(std::string_view text) { return text.size() == 10 && readDate(text).has_value(); }

std::optional<Instant> parseInstant(std::string_view text) {
  auto date = readDate(text);
  // Nineteen characters cover the date, a separator and hh:mm:ss, so the fixed positions read
  // below exist.
  if (!date || text.size() < 19 || (text[10] != 'T' && text[10] != 't' && text[10] != ' ')) return std::nullopt;
  int h, mi, s;
  // Second 60 is accepted for leap seconds; the sum below carries it into the next minute.
  if (!readDigits(text, 11, 2, h) || text[13] != ':' || !readDigits(text, 14, 2, mi) || text[16] != ':' ||
      !readDigits(text, 17, 2, s) || h > 23 || mi > 59 || s > 60)
    return std::nullopt;
  std::size_t pos = 19;
  int millis = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    std::size_t digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Digits after the third are checked but dropped, so ".1239" gives 123 ms.
      if (digits < 3) millis = millis * 10 + (text[pos] - '0');
      ++digits;
      ++pos;
    }
    if (digits == 0) return std::nullopt;
    // Shorter fractions are scaled up: ".5" is read as 5 and becomes 500 ms.
    for (std::size_t i = digits; i < 3; ++i) millis *= 10;
  }
  minutes offset{0};
  if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    int oh, om;
    if (!readDigits(text, pos + 1, 2, oh) || pos + 3 >= text.size() || text[pos + 3] != ':' ||
        !readDigits(text, pos + 4, 2, om))
      return std::nullopt;
    offset = hours{oh} + minutes{om};
    if (text[pos] == '-') offset = -offset;
    pos += 6;
  } else {
    // A time without "Z" or an offset is refused, because it does not name one instant.
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;
  Instant local = sys_days{*date} + hours{h} + minutes{mi} + seconds{s} + milliseconds{millis};
  // The offset is how far local time is ahead of UTC, so it is subtracted: 06:30 at +07:00 is
  // 23:30Z on the day before.
  return local - offset;
}

// The calendar day on the device's clock, which can differ from the UTC day: 2026-04-30T23:30Z is
// 2026-05-01 in a zone seven hours ahead.
std::string businessDate(Instant instant) {
  std::time_t seconds = system_clock::to_time_t(time_point_cast<system_clock::duration>(instant));
  std::tm local{};
  localtime_r(&seconds, &local);
  return fmt::format("{:04}-{:02}-{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::string todayISO() { return businessDate(nowInstant()); }

std::optional<Instant> localDayStart(std::string_view day) {
  // The strict check guarantees digits at the positions read below, so stoi cannot throw.
  if (!isIsoDate(day)) return std::nullopt;
  std::tm local{};
  // tm counts years from 1900 and months from 0; the hours stay zero, which asks mktime for local
  // midnight.
  local.tm_year = std::stoi(std::string(day.substr(0, 4))) - 1900;
  local.tm_mon = std::stoi(std::string(day.substr(5, 2))) - 1;
  local.tm_mday = std::stoi(std::string(day.substr(8, 2)));
  local.tm_isdst = -1;  // let the zone decide
  std::time_t seconds = std::mktime(&local);
  if (seconds == -1) return std::nullopt;
  return time_point_cast<milliseconds>(system_clock::from_time_t(seconds));
}

std::string localClock(Instant instant) {
  std::time_t seconds = system_clock::to_time_t(time_point_cast<system_clock::duration>(instant));
  std::tm local{};
  localtime_r(&seconds, &local);
  // Hours and minutes are joined with a dot, as in "09.05".
  return fmt::format("{:02}.{:02}", local.tm_hour, local.tm_min);
}

}  // namespace lumbara
