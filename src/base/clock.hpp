#pragma once
// Calendar days are YYYY-MM-DD in the device's local time; instants are ISO-8601 UTC texts with
// milliseconds ("2026-12-15T04:05:06.789Z").
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace lumbara {

using Instant = std::chrono::sys_time<std::chrono::milliseconds>;

Instant nowInstant();
std::string isoInstant(Instant instant);
std::string nowIso();

// Reads "YYYY-MM-DDTHH:MM:SS[.fff…](Z|±HH:MM)"; anything else answers nullopt.
std::optional<Instant> parseInstant(std::string_view text);

// The local calendar day of an instant.
std::string businessDate(Instant instant);
std::string todayISO();
// The local time of day of an instant as receipts write it: "09.05".
std::string localClock(Instant instant);

// The first instant of a local calendar day ("YYYY-MM-DD"); nullopt for anything else.
std::optional<Instant> localDayStart(std::string_view day);

// True for a well-formed "YYYY-MM-DD" that names a real day.
bool isIsoDate(std::string_view text);

}  // namespace lumbara
