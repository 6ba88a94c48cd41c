// Loads 100k JSON rows across several replica tables in one transaction: row by row into the
// indexed tables (every pull), and as a first load that builds the indexes afterwards; both against
// a hand-written SQLite loader with the same tables, columns, indexes and pragmas.
// Goal: ratio_to_limit >= 0.9 for both.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/id.hpp"
#include "base/json.hpp"
#include "db/sqlite.hpp"
#include "store/replica.hpp"
#include "store/replica_schema.hpp"

using namespace lumbara;

namespace {

struct Row {
  const char* table;
  std::string text;
};

std::vector<Row> makeRows(int count) {
  std::vector<Row> rows;
  rows.reserve(count);
  for (int i = 0; i < count; ++i) {
    std::string id = newId();
    std::string itemId = fmt::format("item-{:05}", i % 5000);
    switch (i % 5) {
      case 0:
        rows.push_back(
            {"items",
             fmt::format(
                 R"({{"id":"{}","name":"Barang {}","brandId":"brand-{}","code":"B{:06}","price":{},"unit":"pcs","tracked":true,"updatedAt":"2026-12-15T01:02:03.456Z"}})",
                 id, i, i % 40, i, 1000 + i % 977)});
        break;
      case 1:
        rows.push_back(
            {"itemUnits",
             fmt::format(R"({{"id":"{}","itemId":"{}","barcode":"899{:010}","name":"pak","packSize":12,"price":{}}})",
                         id, itemId, i, 12000 + i % 313)});
        break;
      case 2:
        rows.push_back(
            {"customers",
             fmt::format(
                 R"({{"id":"{}","name":"Pelanggan {}","phone":"0812{:08}","address":"Jl. Melati {}","categoryId":null}})",
                 id, i, i, i % 200)});
        break;
      case 3:
        rows.push_back(
            {"stockMovements",
             fmt::format(
                 R"({{"id":"{}","itemId":"{}","occurredAt":"2026-12-{:02}T{:02}:00:00.000Z","delta":-1.5,"kind":"PENJUALAN","saleItemId":"si-{}","layerId":"layer-{}","unitCost":{}}})",
                 id, itemId, 1 + i % 28, i % 24, i, i % 700, 800 + i % 50)});
        break;
      default:
        rows.push_back(
            {"sales",
             fmt::format(
                 R"({{"id":"{}","nota":"LB-1-{:05}","orderDate":"2026-12-{:02}","promiseDate":null,"customerId":"cust-{}","items":[{{"id":"l{}","itemId":"{}","qty":2,"price":15000,"discount":0}}],"payments":[{{"kind":"PAYMENT","method":"CASH","amount":30000}}]}})",
                 id, i, 1 + i % 28, i % 300, i, itemId)});
    }
  }
  return rows;
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The hand-written loader: the replica's own tables, columns, indexes and pragmas, each row's column
// values known beforehand, one prepared insert per table, one transaction. Nothing can load these
// rows into this schema faster; the replica is measured against it.
double limitSeconds(const std::filesystem::path& file, const std::vector<Row>& rows, bool indexesAfter) {
  auto db = sqlite::openPrivateDatabase(file);
  db->exec("PRAGMA synchronous = NORMAL");
  db->exec("PRAGMA cache_size = -16384");
  migrateReplica(*db);
  struct Prepared {
    const TableSpec* spec;
    std::vector<std::vector<std::string>> values;  // key, doc, then each indexed field ("" = NULL)
    std::vector<std::vector<bool>> present;
  };
  std::map<std::string, Prepared> byTable;
  std::vector<std::pair<Prepared*, std::size_t>> order;
  for (const auto& row : rows) {
    auto& prepared = byTable[row.table];
    prepared.spec = findReplicaTable(row.table);
    Json parsed = Json::parse(row.text);
    std::vector<std::string> values = {parsed[prepared.spec->key].get<std::string>(), row.text};
    std::vector<bool> present = {true, true};
    for (const auto& field : prepared.spec->indexedFields()) {
      const Json& value = parsed.value(field, Json());
      present.push_back(!value.is_null());
      values.push_back(value.is_string() ? value.get<std::string>() : value.is_null() ? "" : value.dump());
    }
    order.emplace_back(&prepared, prepared.values.size());
    prepared.values.push_back(std::move(values));
    prepared.present.push_back(std::move(present));
  }
  std::map<std::string, sqlite::Statement> inserts;
  for (auto& [table, prepared] : byTable) {
    std::string columns = fmt::format("\"{}\", doc", prepared.spec->key), params = "?1, ?2";
    int n = 2;
    for (const auto& field : prepared.spec->indexedFields()) {
      columns += fmt::format(", \"{}\"", field);
      params += fmt::format(", ?{}", ++n);
    }
    inserts.emplace(table, db->prepare(fmt::format("INSERT INTO \"{}\" ({}) VALUES ({})", table, columns, params)));
  }
  auto start = std::chrono::steady_clock::now();
  db->exec("BEGIN IMMEDIATE");
  if (indexesAfter)
    for (auto& [table, prepared] : byTable) dropReplicaIndexes(*db, *prepared.spec);
  for (const auto& [prepared, i] : order) {
    auto& insert = inserts.at(prepared->spec->name);
    const auto& values = prepared->values[i];
    for (std::size_t c = 0; c < values.size(); ++c) {
      if (prepared->present[i][c])
        insert.bindStatic(static_cast<int>(c + 1), values[c]);
      else
        insert.bind(static_cast<int>(c + 1), nullptr);
    }
    insert.run();
  }
  if (indexesAfter)
    for (auto& [table, prepared] : byTable) createReplicaIndexes(*db, *prepared.spec);
  db->exec("COMMIT");
  return seconds(start);
}

template <class Load>
double replicaSeconds(const std::filesystem::path& file, Load load) {
  auto opened = Replica::openFile(file, "lumbara-replica-bench");
  if (!opened) throw std::runtime_error(opened.error().message);
  auto start = std::chrono::steady_clock::now();
  auto written = (*opened)->write([&](ReplicaTx& tx) { load(tx); });
  double took = seconds(start);
  if (!written) throw std::runtime_error(written.error().message);
  (*opened)->close();
  return took;
}

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  char pattern[] = "/tmp/lumbara-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  std::filesystem::path dir(pattern);
  auto rows = makeRows(count);
  std::set<std::string> tablesOfRows;
  for (const auto& row : rows) tablesOfRows.insert(row.table);

  // Each loader runs three times into a fresh file, in turn; the best run of each counts, so the
  // order of the runs and a cold cache favour none of them.
  double incremental = 1e9, bulk = 1e9, limit = 1e9, bulkLimit = 1e9;
  for (int run = 0; run < 3; ++run) {
    auto file = [&](const char* name) { return dir / fmt::format("{}-{}.sqlite", name, run); };
    // Row by row into the indexed tables, as every pull writes.
    incremental = std::min(incremental, replicaSeconds(file("incremental"), [&](ReplicaTx& tx) {
                             for (const auto& row : rows) tx.putText(row.table, row.text);
                           }));
    // A first load: the empty tables' indexes built once after the rows are in.
    bulk = std::min(bulk, replicaSeconds(file("bulk"), [&](ReplicaTx& tx) {
                      for (const auto& table : tablesOfRows) tx.dropIndexes(table);
                      for (const auto& row : rows) tx.putText(row.table, row.text);
                      for (const auto& table : tablesOfRows) tx.buildIndexes(table);
                    }));
    limit = std::min(limit, limitSeconds(file("limit"), rows, false));
    bulkLimit = std::min(bulkLimit, limitSeconds(file("bulk-limit"), rows, true));
  }
  std::filesystem::remove_all(dir);

  auto rate = [&](double took) { return count / took; };
  fmt::print("incremental: {} rows in {:.3f} s = {:.0f} rows/s, ratio_to_limit {:.2f}\n", count, incremental,
             rate(incremental), limit / incremental);
  fmt::print("bulk:        {} rows in {:.3f} s = {:.0f} rows/s, ratio_to_limit {:.2f}\n", count, bulk, rate(bulk),
             bulkLimit / bulk);
  fmt::print("limits (hand-written loader, same schema): {:.0f} rows/s indexed, {:.0f} rows/s indexes after\n",
             rate(limit), rate(bulkLimit));
  fmt::print("goal: ratio_to_limit >= 0.9 for both paths\n");
  return 0;
}
