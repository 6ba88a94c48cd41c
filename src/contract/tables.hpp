#pragma once
// The names of the store's tables: the device's replica and the service's pull use the same ones.
#include <string_view>

namespace lumbara::tables {

inline constexpr std::string_view AGENT_PAYOUTS = "agentPayouts";
inline constexpr std::string_view AGENT_TIERS = "agentTiers";
inline constexpr std::string_view BRANDS = "brands";
inline constexpr std::string_view CASH_CATEGORIES = "cashCategories";
inline constexpr std::string_view CASH_COUNTS = "cashCounts";
inline constexpr std::string_view CASH_ENTRIES = "cashEntries";
inline constexpr std::string_view CATEGORIES = "categories";
inline constexpr std::string_view COMMISSION_PAYOUTS = "commissionPayouts";
inline constexpr std::string_view COMMISSION_RULES = "commissionRules";
inline constexpr std::string_view CUSTOMER_CATEGORIES = "customerCategories";
inline constexpr std::string_view CUSTOMERS = "customers";
inline constexpr std::string_view ITEM_MODIFIER_GROUPS = "itemModifierGroups";
inline constexpr std::string_view ITEM_UNITS = "itemUnits";
inline constexpr std::string_view ITEMS = "items";
inline constexpr std::string_view META = "meta";
inline constexpr std::string_view MODIFIER_GROUPS = "modifierGroups";
inline constexpr std::string_view MODIFIER_OPTIONS = "modifierOptions";
inline constexpr std::string_view NURI_BRIEFINGS = "nuriBriefings";
inline constexpr std::string_view OPEN_BILLS = "openBills";
inline constexpr std::string_view OUTBOX = "outbox";
inline constexpr std::string_view PAYMENT_ACCOUNTS = "paymentAccounts";
inline constexpr std::string_view PROMOS = "promos";
inline constexpr std::string_view PURCHASE_PAYMENTS = "purchasePayments";
inline constexpr std::string_view PURCHASE_RETURNS = "purchaseReturns";
inline constexpr std::string_view PURCHASES = "purchases";
inline constexpr std::string_view RECIPE_LINES = "recipeLines";
inline constexpr std::string_view SALE_CREDITS = "saleCredits";
inline constexpr std::string_view SALE_PROMOS = "salePromos";
inline constexpr std::string_view SALES = "sales";
inline constexpr std::string_view STOCK_MOVEMENTS = "stockMovements";
inline constexpr std::string_view STOCK_OPNAMES = "stockOpnames";
inline constexpr std::string_view SUPPLIERS = "suppliers";
inline constexpr std::string_view TENANT_SETTINGS = "tenantSettings";
inline constexpr std::string_view USERS = "users";

}  // namespace lumbara::tables
