#pragma once
#include "db/pg.hpp"

namespace lumbara::service {

// Brings the database to the current schema, one numbered step at a time, each in a transaction.
Result<void> migrate(pg::Connection& db);

}  // namespace lumbara::service
