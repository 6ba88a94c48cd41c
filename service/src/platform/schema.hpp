#pragma once
#include <cstddef>
#include <cstdint>

#include "db/pg.hpp"

namespace lumbara::service {

// Applies the stored functions again, then brings the database to the current schema (or to step
// `upTo`, for tests of a step's data), one numbered step at a time, each in a transaction.
Result<void> migrate(pg::Connection& db, std::size_t upTo = SIZE_MAX);

}  // namespace lumbara::service
