#pragma once
// The kinds of the events devices push, as both sides name them.
#include <array>
#include <string_view>
#include <utility>

namespace lumbara::event_kinds {

inline constexpr std::string_view SALE_CREATE = "sale.create";
inline constexpr std::string_view SALE_PAYMENT_CREATE = "sale.payment.create";
inline constexpr std::string_view SALE_PICKUP = "sale.pickup";
inline constexpr std::string_view SALE_RETURN_CREATE = "sale.return.create";
inline constexpr std::string_view CUSTOMER_CREATE = "customer.create";
inline constexpr std::string_view CASH_ENTRY_CREATE = "cash-entry.create";

// Every kind with its constant's name, for the page's generated client.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 6> ALL = {{
    {"SALE_CREATE", SALE_CREATE},
    {"SALE_PAYMENT_CREATE", SALE_PAYMENT_CREATE},
    {"SALE_PICKUP", SALE_PICKUP},
    {"SALE_RETURN_CREATE", SALE_RETURN_CREATE},
    {"CUSTOMER_CREATE", CUSTOMER_CREATE},
    {"CASH_ENTRY_CREATE", CASH_ENTRY_CREATE},
}};

}  // namespace lumbara::event_kinds
