#pragma once
#include "platform/router.hpp"

namespace lumbara::service {

void addAuthRoutes(Router& router);              // register, login, refresh, logout, e-mail and password links
void addViewRoutes(Router& router);              // read-only views: the exchange of a one-time code
void addAccountRoutes(Router& router);           // /me and the account's stores
void addAccessRoutes(Router& router);            // roles, policies, users, devices
void addSettingsRoutes(Router& router);          // store settings, app configuration
void addSyncRoutes(Router& router);              // the pull of replicated rows
void addCatalogRoutes(Router& router);           // categories, brands, items and their units
void addStockRoutes(Router& router);             // stock corrections, write-offs, layer costs
void addPromoRoutes(Router& router);             // promotions
void addCustomerRoutes(Router& router);          // customers from the customer page and their lifetime figures; pushes
void addCashRoutes(Router& router);              // the cash book: entries pushed by devices
void addCustomerCategoryRoutes(Router& router);  // customer categories for promotions
void addPaymentAccountRoutes(Router& router);    // accounts that receive non-cash payments
void addSaleRoutes(Router& router);              // sales after checkout; registers the sale's pushed events
void addUploadRoutes(Router& router);            // staged picture uploads, stored files, item photos, the logo
void addOauthRoutes(Router& router);             // outside applications reading on a member's behalf

}  // namespace lumbara::service
