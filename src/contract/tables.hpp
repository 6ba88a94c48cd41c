/*
 * Fixes the spelling of each table name as a compile-time constant, lists the ones that are
 * replicated, and answers two questions about a name: whether it is on that list, and which field
 * holds the key of its rows. The order of PULL_TABLES is part of the contract, while the constants
 * above it merely stand in alphabetical order. Both functions work on plain text, so they also
 * accept names that arrive at run time. They are independent of each other: pullKeyField does not
 * check that its argument is a replicated table.
 */
#pragma once
// The names of the store's tables: the device's replica and the service's pull use the same ones.
#include <array>
#include <string_view>

namespace lumbara::tables {

// The quoted text is what both sides must agree on; the C++ identifier can be renamed freely, but
// a changed string names a different table. A new constant here is not replicated until it is also
// placed in PULL_TABLES.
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
// Not in PULL_TABLES, so isPullTableKey("meta") is false; the same holds for openBills and outbox
// below. These three are the only names here that the pull leaves out.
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
// The one table whose rows are keyed by another field than `id`; pullKeyField compares against
// this constant.
inline constexpr std::string_view TENANT_SETTINGS = "tenantSettings";
// contract::USERS is a different thing, the path "/users". Code that opens both namespaces has to
// qualify the name, or the lookup is ambiguous.
inline constexpr std::string_view USERS = "users";

// The tables the pull replicates, in the order the pull writes and asks for them. Each row's key is
// `tenantId` in tenantSettings and `id` everywhere else.
inline constexpr std::array<std::string_view, 31> PULL_TABLES = {TENANT_SETTINGS,
                                                                 CATEGORIES,
                                                                 BRANDS,
                                                                 ITEMS,
                                                                 ITEM_UNITS,
                                                                 RECIPE_LINES,
                                                                 MODIFIER_GROUPS,
                                                                 MODIFIER_OPTIONS,
                                                                 ITEM_MODIFIER_GROUPS,
                                                                 USERS,
                                                                 PAYMENT_ACCOUNTS,
                                                                 CASH_CATEGORIES,
                                                                 AGENT_TIERS,
                                                                 CUSTOMER_CATEGORIES,
                                                                 CUSTOMERS,
                                                                 SUPPLIERS,
                                                                 PROMOS,
                                                                 COMMISSION_RULES,
                                                                 STOCK_MOVEMENTS,
                                                                 SALES,
                                                                 CASH_ENTRIES,
                                                                 CASH_COUNTS,
                                                                 SALE_CREDITS,
                                                                 SALE_PROMOS,
                                                                 COMMISSION_PAYOUTS,
                                                                 AGENT_PAYOUTS,
                                                                 PURCHASES,
                                                                 PURCHASE_PAYMENTS,
                                                                 PURCHASE_RETURNS,
                                                                 NURI_BRIEFINGS,
                                                                 STOCK_OPNAMES};

// Compares whole names, case included: "sales" matches, "Sales" and "sale" do not. The array's
// size is written out as 31, so removing a name without lowering it leaves an empty entry at the
// end, and an empty key would then count as a table. Adding a name without raising it does not
// compile.
constexpr bool isPullTableKey(std::string_view key) {
  for (auto table : PULL_TABLES)
    if (table == key) return true;
  return false;
}
// An unknown name also gets "id", so call isPullTableKey first where the name may be foreign.
constexpr std::string_view pullKeyField(std::string_view table) { return table == TENANT_SETTINGS ? "tenantId" : "id"; }

}  // namespace lumbara::tables
