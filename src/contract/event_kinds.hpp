#pragma once
// The kinds of the events devices push, as both sides name them.
#include <string_view>

namespace lumbara::event_kinds {

inline constexpr std::string_view SALE_CREATE = "sale.create";
inline constexpr std::string_view SALE_PAYMENT_CREATE = "sale.payment.create";
inline constexpr std::string_view SALE_PICKUP = "sale.pickup";
inline constexpr std::string_view SALE_RETURN_CREATE = "sale.return.create";
inline constexpr std::string_view CUSTOMER_CREATE = "customer.create";
inline constexpr std::string_view CASH_ENTRY_CREATE = "cash-entry.create";

}  // namespace lumbara::event_kinds
