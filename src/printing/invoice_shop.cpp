/*
 * Gathers what receipts and invoices print about the shop. sessionTokoSettings() reads the stored
 * settings of the session's tenant, and invoiceShopOf() combines such settings with the payment
 * accounts and the logo cache, reading both through the given transaction.
 */
#include "printing/invoice_shop.hpp"

#include <algorithm>

#include "base/collation.hpp"
#include "contract/tables.hpp"
#include "printing/logo_cache.hpp"

namespace lumbara {

TokoSettings sessionTokoSettings(ReplicaTx& tx, const SessionState& state) {
  std::string tenant = state.session ? state.session->tenantId : std::string();
  std::string name = state.session ? state.session->tokoName : std::string();
  // Stays null without a session or a stored row; the tenant and shop name are still passed on.
  Json row;
  if (!tenant.empty())
    if (auto stored = tx.get(tables::TENANT_SETTINGS, tenant)) row = *stored;
  return tokoSettingsFromRow(row, tenant, name);
}

InvoiceShop invoiceShopOf(const TokoSettings& settings, ReplicaTx& tx) {
  InvoiceShop shop;
  shop.name = settings.identity.tokoName;
  shop.address = settings.profile.address;
  shop.phone = settings.profile.phone;
  shop.header = settings.struk.header;
  shop.footer = settings.struk.footer;
  shop.showLogo = settings.struk.showLogo;
  shop.largeText = settings.struk.largeText;
  shop.showCashier = settings.struk.showCashier;
  shop.logoSrc = tokoLogoOf(settings.profile.logoUrl, getLogoCache(tx)).src;
  std::vector<std::pair<std::string, TransferAccount>> transfers;
  for (const auto& account : tx.all(tables::PAYMENT_ACCOUNTS)) {
    if (!account.is_object() || !account.value("id", Json()).is_string()) continue;
    std::string name = account.value("name", Json()).is_string() ? account["name"].get<std::string>() : "";
    // Recorded before the checks below, so deleted and inactive accounts keep their names for
    // payments made to them earlier.
    shop.accountNames[account["id"].get<std::string>()] = name;
    const Json& detail = account.value("detail", Json());
    bool live = account.value("deletedAt", Json()).is_null() && account.value("active", Json(true)) != false;
    if (live && account.value("method", Json()) == "TRANSFER" && detail.is_string() &&
        !detail.get<std::string>().empty())
      transfers.emplace_back(collationKey(name), TransferAccount{name, detail.get<std::string>()});
  }
  // Sorted by the collation key of the name; being stable, the sort leaves accounts with equal
  // keys in table order.
  std::stable_sort(transfers.begin(), transfers.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [key, account] : transfers) shop.transferAccounts.push_back(std::move(account));
  return shop;
}

}  // namespace lumbara
