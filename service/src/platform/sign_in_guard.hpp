#pragma once
// What stands between a guessed password and the hash check. Failed sign-ins are counted per
// account and address together, per account and per address; past a few free failures each kind
// must wait a delay that doubles with every failure, up to a ceiling, so a wrong guess costs the
// guesser more and more while the account's holder is never locked out for long. Concurrent sign-ins
// of one account (and of one address) take turns, so every attempt sees the failures before it, and
// only a few password hashes run at once, so a burst of attempts cannot exhaust memory.
#include <optional>
#include <string>

#include "base/error.hpp"
#include "db/pg.hpp"
#include "platform/service_config.hpp"

namespace lumbara::service {

struct SignInKeys {
  std::string account, address;
};

// Takes the turn of this account and address for the rest of the transaction, then answers the
// refusal to give (RateLimited, with the wait) when an attempt must wait, else nothing.
Result<void> admitSignIn(pg::Connection& db, const ServiceConfig& config, const SignInKeys& keys);
// After a wrong password: counts it for all three keys.
Result<void> noteFailedSignIn(pg::Connection& db, const SignInKeys& keys);
// After a right one: the account's failures are forgotten.
Result<void> noteSuccessfulSignIn(pg::Connection& db, const SignInKeys& keys);

// Runs a password hash check while holding one of the few hashing slots (Busy when none frees up).
Result<bool> checkPassword(const std::string& hash, const std::string& password);

}  // namespace lumbara::service
