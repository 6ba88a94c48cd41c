#pragma once
#include "db/pg.hpp"
#include "platform/service_config.hpp"

namespace lumbara::service {

// Creates the sample shop once (owner, cashier, settings, catalog, customers, opening stock).
// Answers the owner's password when it was generated now (to be printed once), else nothing.
Result<std::optional<std::string>> seedDemo(pg::Connection& db, const ServiceConfig& config);
// Fills a store with the sample shop's goods: settings under `tokoName`, catalog with opening stock,
// customers, payment accounts and promotions.
Result<void> seedSampleGoods(pg::Connection& db, const std::string& tenantId, const std::string& tokoName);

}  // namespace lumbara::service
