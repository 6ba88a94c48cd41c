#pragma once
// The shop's discount password: set and removed by the owner, checked when a cashier without the
// right to give discounts freely saves a sale with one. Each check that passes leaves an approval
// bound to the sale's id and amount; a store's failed checks are limited.
#include <cstdint>
#include <string>

#include "platform/router.hpp"

namespace lumbara::service {

inline constexpr int DISCOUNT_ATTEMPTS_ALLOWED = 5;         // failed checks per store …
inline constexpr int DISCOUNT_ATTEMPT_WINDOW_MINUTES = 15;  // … within this many minutes

// True when an approval for the sale covers at least `amount` rupiah of discount.
Result<bool> discountApproved(pg::Connection& db, const std::string& tenantId, const std::string& saleId,
                              std::int64_t amount);

void addDiscountPasswordRoutes(Router& router);

}  // namespace lumbara::service
