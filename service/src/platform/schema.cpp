/*
 * Brings the database to the schema built into the service: the stored functions first, then the
 * numbered steps in turn, skipping those already recorded in schema_migrations. Functions and
 * steps each get their own transaction, opened by locking that table. A failure stops the run but
 * keeps the steps committed before it, so the next run resumes at the failed one.
 */
#include "platform/schema.hpp"

#include <string>

#include <fmt/format.h>

#include "platform/schema_files.hpp"

namespace lumbara::service {

namespace {

// One instance changes the schema at a time; the others wait, then find the work done.
Result<void> lockSchema(pg::Connection& db) {
  // Lasts until the transaction ends, so call it inside one; plain reads of the table still go
  // through.
  RETURN_IF_ERROR(db.exec("LOCK TABLE schema_migrations IN EXCLUSIVE MODE"));
  return {};
}

Result<void> applyStoredFunctions(pg::Connection& db) {
  ASSIGN_OR_RETURN(auto transaction, pg::Transaction::begin(db));
  RETURN_IF_ERROR(lockSchema(db));
  // Bodies are checked when they run: a function may name a table a later step makes.
  RETURN_IF_ERROR(db.exec("SET LOCAL check_function_bodies = off"));
  RETURN_IF_ERROR(db.script(storedFunctions()));
  return transaction.commit();
}

Result<void> applyStep(pg::Connection& db, const SchemaStep& step) {
  const std::string version = std::to_string(step.version);
  ASSIGN_OR_RETURN(auto transaction, pg::Transaction::begin(db));
  RETURN_IF_ERROR(lockSchema(db));
  // Asked only under the lock, so an instance that waited sees what the other recorded.
  ASSIGN_OR_RETURN(auto done, db.exec("SELECT 1 FROM schema_migrations WHERE version = $1", {version}));
  if (!done.empty()) return {};
  RETURN_IF_ERROR(db.script(step.sql));
  // Commits together with the step's changes, or not at all.
  RETURN_IF_ERROR(db.exec("INSERT INTO schema_migrations (version) VALUES ($1)", {version}));
  return transaction.commit();
}

}  // namespace

Result<void> migrate(pg::Connection& db, std::size_t upTo) {
  // lockSchema needs the table to exist.
  RETURN_IF_ERROR(db.exec("CREATE TABLE IF NOT EXISTS schema_migrations (version integer PRIMARY KEY)"));
  if (auto applied = applyStoredFunctions(db); !applied)
    return fail(ErrorCategory::Storage, fmt::format("the stored functions failed: {}", applied.error().message));
  for (const SchemaStep& step : schemaSteps()) {
    // Stopping here relies on ascending versions.
    if (static_cast<std::size_t>(step.version) > upTo) break;
    if (auto applied = applyStep(db, step); !applied)
      return fail(ErrorCategory::Storage,
                  fmt::format("migration {} ({}) failed: {}", step.version, step.name, applied.error().message));
  }
  return {};
}

}  // namespace lumbara::service
