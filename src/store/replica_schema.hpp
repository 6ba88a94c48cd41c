#pragma once
// Tables, keys, indexes and the schema history of a store's replica database.
//
// Every table but `meta` keeps each row as its whole JSON text (column `doc`, unknown fields
// preserved) beside its key column and one column per indexed field, copied out of the row when
// it is written. `meta` holds plain `key`/`value` texts. The database version is SQLite's
// user_version; opening an older file runs the missing steps in one transaction.
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"

namespace lumbara {

inline constexpr int REPLICA_VERSION = 14;

struct TableSpec {
  std::string name;
  std::string key;  // primary key field (`seq` is auto-incremented)
  bool autoIncrement = false;
  std::vector<std::vector<std::string>> indexes;  // each index: one field, or several (compound)

  // Every field that some index reads, in first-use order.
  const std::vector<std::string>& indexedFields() const { return fields_; }

  TableSpec(std::string tableName, std::string keyField, bool autoIncrementKey,
            std::vector<std::vector<std::string>> indexList);

 private:
  std::vector<std::string> fields_;
};

// The tables of the current version.
const std::vector<TableSpec>& replicaTables();
// The current spec of a table, or null when there is no such table.
const TableSpec* findReplicaTable(std::string_view name);

int replicaSchemaVersion(sqlite::Connection& db);
// Upgrades the database step by step to `targetVersion` (tests build older files with it).
void migrateReplica(sqlite::Connection& db, int targetVersion = REPLICA_VERSION);

// A table loaded from empty is faster without its indexes, built once afterwards from the sorted
// rows. Dropping them is safe at any time: a replica opened without some index gets it back.
void createReplicaIndexes(sqlite::Connection& db, const TableSpec& spec);
void dropReplicaIndexes(sqlite::Connection& db, const TableSpec& spec);
void repairReplicaIndexes(sqlite::Connection& db);

// The name SQLite knows an index by.
std::string replicaIndexName(std::string_view table, const std::vector<std::string>& fields);

}  // namespace lumbara
