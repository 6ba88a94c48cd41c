/*
 * Fixes the spelling of each permission string once, as a compile-time constant, and lists them
 * again in ALL as pairs of name and value. The constants are grouped by module and ALL keeps their
 * order. ALL is written by hand, so a new policy needs a constant, a row there and a larger array
 * size: too many rows fail to compile, but too few leave empty pairs at the end. The views point
 * at string literals, which live as long as the program, so they can be copied and kept freely.
 */
#pragma once
// The permission strings (policies) the client checks and the service enforces, as both name them.
// A policy is module:object:action with an optional qualifier; the owner passes every check.
#include <array>
#include <string_view>
#include <utility>

namespace lumbara::policy {

// Being inline, each constant is one object across the program however many source files include
// it; being constexpr, it can be used to build ALL at compile time.
inline constexpr std::string_view DASHBOARD_MAIN_READ = "dashboard:main:read";
// The object is often the word list, even where the action concerns a single record, as with
// create here.
inline constexpr std::string_view SALE_LIST_CREATE = "sale:list:create";
// The fourth part is the qualifier. The result is a policy string of its own and does not compare
// equal to sale:list:create.
inline constexpr std::string_view SALE_LIST_CREATE_DISCOUNT = "sale:list:create:discount";
// The hyphen keeps discount-password a single qualifier. The constant's name turns both colons and
// hyphens into underscores, so the string cannot be worked out from the name.
inline constexpr std::string_view SALE_LIST_CREATE_DISCOUNT_PASSWORD = "sale:list:create:discount-password";
inline constexpr std::string_view SALE_LIST_CREATE_BACKDATE = "sale:list:create:backdate";
// The object is line here, not list as in the rows around it, so this is not a qualified form of
// sale:list:update.
inline constexpr std::string_view SALE_LINE_UPDATE_PRICE = "sale:line:update:price";
inline constexpr std::string_view SALE_LIST_READ = "sale:list:read";
inline constexpr std::string_view SALE_LIST_UPDATE = "sale:list:update";
// This and the next two are qualified forms of update, each a separate string beside the plain
// sale:list:update.
inline constexpr std::string_view SALE_LIST_UPDATE_LINES = "sale:list:update:lines";
inline constexpr std::string_view SALE_LIST_UPDATE_CANCEL_SALE = "sale:list:update:cancel-sale";
inline constexpr std::string_view SALE_LIST_UPDATE_FULFILLMENT_UNPAID = "sale:list:update:fulfillment-unpaid";
inline constexpr std::string_view SALE_LIST_DELETE = "sale:list:delete";
// event_kinds has a constant of the same name whose value is sale.payment.create, with dots. Both
// are string views, so the compiler accepts either one; the namespace decides which text is used.
inline constexpr std::string_view SALE_PAYMENT_CREATE = "sale:payment:create";
// The event kind for pickup is sale.pickup, without create, so policies and event kinds cannot be
// converted by swapping dots and colons.
inline constexpr std::string_view SALE_PICKUP_CREATE = "sale:pickup:create";
// This name also exists in event_kinds, there with the value sale.return.create.
inline constexpr std::string_view SALE_RETURN_CREATE = "sale:return:create";
inline constexpr std::string_view SALE_DRAWER_OPEN = "sale:drawer:open";
inline constexpr std::string_view ITEM_LIST_READ = "item:list:read";
inline constexpr std::string_view ITEM_LIST_CREATE = "item:list:create";
inline constexpr std::string_view ITEM_LIST_UPDATE = "item:list:update";
inline constexpr std::string_view ITEM_LIST_DELETE = "item:list:delete";
// For category, brand and komposisi the single action manage stands where item:list has separate
// create, update and delete strings.
inline constexpr std::string_view ITEM_CATEGORY_MANAGE = "item:category:manage";
inline constexpr std::string_view ITEM_BRAND_MANAGE = "item:brand:manage";
inline constexpr std::string_view ITEM_KOMPOSISI_MANAGE = "item:komposisi:manage";
// Cost has its own object, so reading it is named apart from item:list:read.
inline constexpr std::string_view ITEM_COST_READ = "item:cost:read";
// The hyphen makes stock-adjustment one object; splitting the string at colons still gives three
// parts. The same holds for stock-writeoff below.
inline constexpr std::string_view ITEM_STOCK_ADJUSTMENT_CREATE = "item:stock-adjustment:create";
inline constexpr std::string_view ITEM_STOCK_WRITEOFF_CREATE = "item:stock-writeoff:create";
inline constexpr std::string_view ITEM_BARCODE_PRINT = "item:barcode:print";
// The module is spelled member. The word customer, used by the event kind customer.create, occurs
// in no policy string.
inline constexpr std::string_view MEMBER_LIST_READ = "member:list:read";
inline constexpr std::string_view MEMBER_LIST_CREATE = "member:list:create";
inline constexpr std::string_view MEMBER_LIST_UPDATE = "member:list:update";
inline constexpr std::string_view MEMBER_LIST_DELETE = "member:list:delete";
inline constexpr std::string_view MEMBER_CATEGORY_MANAGE = "member:category:manage";
inline constexpr std::string_view KAS_LIST_READ = "kas:list:read";
inline constexpr std::string_view KAS_LIST_CREATE = "kas:list:create";
inline constexpr std::string_view KAS_LIST_UPDATE = "kas:list:update";
inline constexpr std::string_view KAS_LIST_DELETE = "kas:list:delete";
// The object count has create as its only action.
inline constexpr std::string_view KAS_COUNT_CREATE = "kas:count:create";
inline constexpr std::string_view KAS_CATEGORY_MANAGE = "kas:category:manage";
inline constexpr std::string_view PURCHASE_LIST_READ = "purchase:list:read";
inline constexpr std::string_view PURCHASE_LIST_CREATE = "purchase:list:create";
inline constexpr std::string_view PURCHASE_LIST_UPDATE = "purchase:list:update";
inline constexpr std::string_view PURCHASE_LIST_DELETE = "purchase:list:delete";
// Here backdate qualifies post, while among the sale policies it qualifies create. There is no
// plain purchase:list:post constant.
inline constexpr std::string_view PURCHASE_LIST_POST_BACKDATE = "purchase:list:post:backdate";
inline constexpr std::string_view PURCHASE_RETURN_CREATE = "purchase:return:create";
inline constexpr std::string_view PURCHASE_SUPPLIER_MANAGE = "purchase:supplier:manage";
// The module name itself holds a hyphen, so the text before the first colon is stock-opname.
inline constexpr std::string_view STOCK_OPNAME_LIST_READ = "stock-opname:list:read";
inline constexpr std::string_view STOCK_OPNAME_LIST_CREATE = "stock-opname:list:create";
inline constexpr std::string_view STOCK_OPNAME_LIST_UPDATE = "stock-opname:list:update";
inline constexpr std::string_view STOCK_OPNAME_LIST_DELETE = "stock-opname:list:delete";
// Promo has only read and write; write stands where other modules list create, update and delete.
// Komisi's list follows the same pattern.
inline constexpr std::string_view PROMO_LIST_READ = "promo:list:read";
inline constexpr std::string_view PROMO_LIST_WRITE = "promo:list:write";
inline constexpr std::string_view KOMISI_LIST_READ = "komisi:list:read";
inline constexpr std::string_view KOMISI_LIST_WRITE = "komisi:list:write";
inline constexpr std::string_view KOMISI_PAYOUT_CANCEL = "komisi:payout:cancel";
// The module is komisi and setting is its object, so a search by the prefix setting: does not find
// this one.
inline constexpr std::string_view KOMISI_SETTING_UPDATE = "komisi:setting:update";
inline constexpr std::string_view REPORT_SALE_READ = "report:sale:read";
// KASIR and KAS differ by two letters and have the same type, so mixing up this constant and the
// next still compiles.
inline constexpr std::string_view REPORT_KASIR_READ = "report:kasir:read";
inline constexpr std::string_view REPORT_KAS_READ = "report:kas:read";
inline constexpr std::string_view REPORT_STOCK_READ = "report:stock:read";
inline constexpr std::string_view SETTING_STORE_UPDATE = "setting:store:update";
inline constexpr std::string_view SETTING_REKENING_MANAGE = "setting:rekening:manage";
inline constexpr std::string_view SETTING_WHATSAPP_MANAGE = "setting:whatsapp:manage";
// In this module list is an action, in the third part, whereas in sale:list:read it is the object.
// The device policy below and admin:role:list use it the same way.
inline constexpr std::string_view SETTING_USER_LIST = "setting:user:list";
inline constexpr std::string_view SETTING_USER_INVITE = "setting:user:invite";
inline constexpr std::string_view SETTING_USER_UPDATE = "setting:user:update";
inline constexpr std::string_view SETTING_DEVICE_LIST = "setting:device:list";
inline constexpr std::string_view SETTING_DEVICE_UPDATE = "setting:device:update";
inline constexpr std::string_view ADMIN_ROLE_LIST = "admin:role:list";
inline constexpr std::string_view ADMIN_ROLE_CREATE = "admin:role:create";
inline constexpr std::string_view ADMIN_ROLE_DELETE = "admin:role:delete";
// The only update policy for roles is this qualified one; there is no plain admin:role:update.
inline constexpr std::string_view ADMIN_ROLE_UPDATE_POLICY = "admin:role:update:policy";

// Every policy with its constant's name, for the page's generated client.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 71> ALL = {{
    {"DASHBOARD_MAIN_READ", DASHBOARD_MAIN_READ},
    {"SALE_LIST_CREATE", SALE_LIST_CREATE},
    {"SALE_LIST_CREATE_DISCOUNT", SALE_LIST_CREATE_DISCOUNT},
    {"SALE_LIST_CREATE_DISCOUNT_PASSWORD", SALE_LIST_CREATE_DISCOUNT_PASSWORD},
    {"SALE_LIST_CREATE_BACKDATE", SALE_LIST_CREATE_BACKDATE},
    {"SALE_LINE_UPDATE_PRICE", SALE_LINE_UPDATE_PRICE},
    {"SALE_LIST_READ", SALE_LIST_READ},
    {"SALE_LIST_UPDATE", SALE_LIST_UPDATE},
    {"SALE_LIST_UPDATE_LINES", SALE_LIST_UPDATE_LINES},
    {"SALE_LIST_UPDATE_CANCEL_SALE", SALE_LIST_UPDATE_CANCEL_SALE},
    {"SALE_LIST_UPDATE_FULFILLMENT_UNPAID", SALE_LIST_UPDATE_FULFILLMENT_UNPAID},
    {"SALE_LIST_DELETE", SALE_LIST_DELETE},
    {"SALE_PAYMENT_CREATE", SALE_PAYMENT_CREATE},
    {"SALE_PICKUP_CREATE", SALE_PICKUP_CREATE},
    {"SALE_RETURN_CREATE", SALE_RETURN_CREATE},
    {"SALE_DRAWER_OPEN", SALE_DRAWER_OPEN},
    {"ITEM_LIST_READ", ITEM_LIST_READ},
    {"ITEM_LIST_CREATE", ITEM_LIST_CREATE},
    {"ITEM_LIST_UPDATE", ITEM_LIST_UPDATE},
    {"ITEM_LIST_DELETE", ITEM_LIST_DELETE},
    {"ITEM_CATEGORY_MANAGE", ITEM_CATEGORY_MANAGE},
    {"ITEM_BRAND_MANAGE", ITEM_BRAND_MANAGE},
    {"ITEM_KOMPOSISI_MANAGE", ITEM_KOMPOSISI_MANAGE},
    {"ITEM_COST_READ", ITEM_COST_READ},
    {"ITEM_STOCK_ADJUSTMENT_CREATE", ITEM_STOCK_ADJUSTMENT_CREATE},
    {"ITEM_STOCK_WRITEOFF_CREATE", ITEM_STOCK_WRITEOFF_CREATE},
    {"ITEM_BARCODE_PRINT", ITEM_BARCODE_PRINT},
    {"MEMBER_LIST_READ", MEMBER_LIST_READ},
    {"MEMBER_LIST_CREATE", MEMBER_LIST_CREATE},
    {"MEMBER_LIST_UPDATE", MEMBER_LIST_UPDATE},
    {"MEMBER_LIST_DELETE", MEMBER_LIST_DELETE},
    {"MEMBER_CATEGORY_MANAGE", MEMBER_CATEGORY_MANAGE},
    {"KAS_LIST_READ", KAS_LIST_READ},
    {"KAS_LIST_CREATE", KAS_LIST_CREATE},
    {"KAS_LIST_UPDATE", KAS_LIST_UPDATE},
    {"KAS_LIST_DELETE", KAS_LIST_DELETE},
    {"KAS_COUNT_CREATE", KAS_COUNT_CREATE},
    {"KAS_CATEGORY_MANAGE", KAS_CATEGORY_MANAGE},
    {"PURCHASE_LIST_READ", PURCHASE_LIST_READ},
    {"PURCHASE_LIST_CREATE", PURCHASE_LIST_CREATE},
    {"PURCHASE_LIST_UPDATE", PURCHASE_LIST_UPDATE},
    {"PURCHASE_LIST_DELETE", PURCHASE_LIST_DELETE},
    {"PURCHASE_LIST_POST_BACKDATE", PURCHASE_LIST_POST_BACKDATE},
    {"PURCHASE_RETURN_CREATE", PURCHASE_RETURN_CREATE},
    {"PURCHASE_SUPPLIER_MANAGE", PURCHASE_SUPPLIER_MANAGE},
    {"STOCK_OPNAME_LIST_READ", STOCK_OPNAME_LIST_READ},
    {"STOCK_OPNAME_LIST_CREATE", STOCK_OPNAME_LIST_CREATE},
    {"STOCK_OPNAME_LIST_UPDATE", STOCK_OPNAME_LIST_UPDATE},
    {"STOCK_OPNAME_LIST_DELETE", STOCK_OPNAME_LIST_DELETE},
    {"PROMO_LIST_READ", PROMO_LIST_READ},
    {"PROMO_LIST_WRITE", PROMO_LIST_WRITE},
    {"KOMISI_LIST_READ", KOMISI_LIST_READ},
    {"KOMISI_LIST_WRITE", KOMISI_LIST_WRITE},
    {"KOMISI_PAYOUT_CANCEL", KOMISI_PAYOUT_CANCEL},
    {"KOMISI_SETTING_UPDATE", KOMISI_SETTING_UPDATE},
    {"REPORT_SALE_READ", REPORT_SALE_READ},
    {"REPORT_KASIR_READ", REPORT_KASIR_READ},
    {"REPORT_KAS_READ", REPORT_KAS_READ},
    {"REPORT_STOCK_READ", REPORT_STOCK_READ},
    {"SETTING_STORE_UPDATE", SETTING_STORE_UPDATE},
    {"SETTING_REKENING_MANAGE", SETTING_REKENING_MANAGE},
    {"SETTING_WHATSAPP_MANAGE", SETTING_WHATSAPP_MANAGE},
    {"SETTING_USER_LIST", SETTING_USER_LIST},
    {"SETTING_USER_INVITE", SETTING_USER_INVITE},
    {"SETTING_USER_UPDATE", SETTING_USER_UPDATE},
    {"SETTING_DEVICE_LIST", SETTING_DEVICE_LIST},
    {"SETTING_DEVICE_UPDATE", SETTING_DEVICE_UPDATE},
    {"ADMIN_ROLE_LIST", ADMIN_ROLE_LIST},
    {"ADMIN_ROLE_CREATE", ADMIN_ROLE_CREATE},
    {"ADMIN_ROLE_DELETE", ADMIN_ROLE_DELETE},
    {"ADMIN_ROLE_UPDATE_POLICY", ADMIN_ROLE_UPDATE_POLICY},
}};

}  // namespace lumbara::policy
