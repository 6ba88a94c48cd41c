#pragma once
// The push: events recorded on devices, applied once each. Every event gets its own result: applied
// or already held → accepted; invalid → rejected with a reason code and a message; one that depends
// on a sale this store does not hold yet → a retry status, so the device sends it again after the
// sale instead of losing it.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/json.hpp"
#include "db/pg.hpp"

namespace lumbara::service {

inline constexpr std::size_t PUSH_MAX_EVENTS = 200;

struct PushScope {
  std::string tenantId, accountId;
  std::optional<std::string> deviceId;
  // The pusher may give any discount; otherwise a sale's own discount needs the store's approval.
  bool givesDiscounts = false;
  // The pusher's role: the store's owner may do anything, a member what its permissions name.
  bool owner = false;
  std::set<std::string, std::less<>> policies;

  bool may(std::string_view policy) const { return owner || policies.contains(policy); }
};

// What a sale may take off without a discount approval: its rounding, never a whole thousand.
inline constexpr std::int64_t UNAPPROVED_DISCOUNT_LIMIT = 999;

// One result object per event, in the order given.
Result<Json> applyPushedEvents(pg::Connection& db, const PushScope& scope, const Json& events);

}  // namespace lumbara::service
