#include "platform/sign_in_guard.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <semaphore>

#include <fmt/format.h>

#include "platform/credentials.hpp"

namespace lumbara::service {

namespace {

// How long an attempt waits for the turn of its account and address.
constexpr int TURN_WAIT_SECONDS = 2;

std::string pairKey(const SignInKeys& keys) { return "pair:" + keys.account + "|" + keys.address; }
std::string accountKey(const SignInKeys& keys) { return "account:" + keys.account; }
std::string addressKey(const SignInKeys& keys) { return "address:" + keys.address; }

// Seconds still to wait after `failures` failures, the last `sinceLast` seconds ago.
double waitFor(std::int64_t failures, int free, int longest, double sinceLast) {
  if (failures < free) return 0;
  double delay = std::min<double>(longest, std::pow(2.0, static_cast<double>(failures - free)));
  return std::max(0.0, delay - sinceLast);
}

std::string waitText(double seconds) {
  auto whole = static_cast<long>(std::ceil(seconds));
  if (whole < 60) return fmt::format("{} detik", whole);
  return fmt::format("{} menit", (whole + 59) / 60);
}

// Argon2id takes 64 MiB per hash: a few at a time, by the machine's memory.
std::counting_semaphore<>& hashingSlots() {
  static std::counting_semaphore<> slots([] {
    long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    double memory = pages > 0 && size > 0 ? static_cast<double>(pages) * static_cast<double>(size) : 1e9;
    return static_cast<std::ptrdiff_t>(std::clamp(memory / (512.0 * 1024 * 1024), 1.0, 4.0));
  }());
  return slots;
}

}  // namespace

Result<void> admitSignIn(pg::Connection& db, const ServiceConfig& config, const SignInKeys& keys) {
  // Turns: one attempt per account, then per address, at a time (always in this order). A burst of
  // attempts must not hold every worker waiting in line: past a short wait, the attempt is told to retry.
  RETURN_IF_ERROR(db.exec(fmt::format("SET LOCAL lock_timeout = '{}s'", TURN_WAIT_SECONDS)));
  auto turn = db.exec("SELECT pg_advisory_xact_lock(hashtext($1)), pg_advisory_xact_lock(hashtext($2))",
                      {accountKey(keys), addressKey(keys)});
  if (!turn && textField(turn.error().detail, "sqlState") == "55P03")
    return fail(ErrorCategory::RateLimited,
                fmt::format("Terlalu banyak percobaan masuk. Coba lagi dalam {}.", waitText(TURN_WAIT_SECONDS)),
                Json{{"code", "rate_limited"}, {"retryAfter", TURN_WAIT_SECONDS}});
  RETURN_IF_ERROR(turn);
  RETURN_IF_ERROR(db.exec("SET LOCAL lock_timeout TO DEFAULT"));
  ASSIGN_OR_RETURN(
      auto rows,
      db.exec("SELECT key, count(*) AS failures, extract(epoch FROM now() - max(at)) AS since FROM failed_sign_ins "
              "WHERE key IN ($1, $2, $3) AND at > now() - interval '1 day' GROUP BY key",
              {pairKey(keys), accountKey(keys), addressKey(keys)}));
  double wait = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::string key = rows.text(i, "key");
    std::int64_t failures = rows.integer(i, "failures");
    double since = std::stod(rows.text(i, "since"));
    if (key == pairKey(keys))
      wait = std::max(wait, waitFor(failures, config.freeFailuresPerAccountAndAddress,
                                    config.longestWaitPerAccountAndAddress, since));
    else if (key == accountKey(keys))
      wait = std::max(wait, waitFor(failures, config.freeFailuresPerAccount, config.longestWaitPerAccount, since));
    else
      wait = std::max(wait, waitFor(failures, config.freeFailuresPerAddress, config.longestWaitPerAddress, since));
  }
  if (wait > 0)
    return fail(ErrorCategory::RateLimited,
                fmt::format("Terlalu banyak percobaan masuk. Coba lagi dalam {}.", waitText(wait)),
                Json{{"code", "rate_limited"}, {"retryAfter", std::ceil(wait)}});
  return {};
}

Result<void> noteFailedSignIn(pg::Connection& db, const SignInKeys& keys) {
  RETURN_IF_ERROR(db.exec("INSERT INTO failed_sign_ins (key) VALUES ($1), ($2), ($3)",
                          {pairKey(keys), accountKey(keys), addressKey(keys)}));
  // Old failures no longer count; keep the table small.
  RETURN_IF_ERROR(db.exec("DELETE FROM failed_sign_ins WHERE at < now() - interval '1 day'"));
  return {};
}

Result<void> noteSuccessfulSignIn(pg::Connection& db, const SignInKeys& keys) {
  RETURN_IF_ERROR(db.exec("DELETE FROM failed_sign_ins WHERE key IN ($1, $2)", {pairKey(keys), accountKey(keys)}));
  return {};
}

Result<bool> checkPassword(const std::string& hash, const std::string& password) {
  auto& slots = hashingSlots();
  if (!slots.try_acquire_for(std::chrono::seconds(10)))
    return fail(ErrorCategory::Busy, "Layanan sedang sibuk. Coba lagi sebentar lagi.");
  bool ok = verifyPassword(hash, password);
  slots.release();
  return ok;
}

}  // namespace lumbara::service
