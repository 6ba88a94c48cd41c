#pragma once
#include "db/pg.hpp"
#include "service_config.hpp"

namespace lumbara::service {

// Creates the sample shop once (owner, cashier, settings, catalog, customers, opening stock).
// Answers the owner's password when it was generated now (to be printed once), else nothing.
Result<std::optional<std::string>> seedDemo(pg::Connection& db, const ServiceConfig& config);

}  // namespace lumbara::service
