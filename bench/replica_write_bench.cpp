// Applies 100k JSON rows across several replica tables in one transaction, then inserts the same
// row texts into a plain two-column table, and prints both rates and their ratio.
// Goal: the replica writes at least half as fast as the plain insert.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/id.hpp"
#include "db/sqlite.hpp"
#include "store/replica.hpp"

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

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  char pattern[] = "/tmp/lumbara-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  std::filesystem::path dir(pattern);
  auto rows = makeRows(count);

  auto opened = Replica::openFile(dir / "replica.sqlite", "lumbara-replica-bench");
  if (!opened) {
    fmt::print(stderr, "{}\n", opened.error().message);
    return 1;
  }
  auto start = std::chrono::steady_clock::now();
  auto written = (*opened)->write([&](ReplicaTx& tx) {
    for (const auto& row : rows) tx.putText(row.table, row.text);
  });
  double replicaSeconds = seconds(start);
  if (!written) {
    fmt::print(stderr, "{}\n", written.error().message);
    return 1;
  }
  (*opened)->close();

  double plainSeconds;
  {
    sqlite::Connection db(dir / "plain.sqlite");
    db.exec("PRAGMA journal_mode = WAL");
    db.exec("PRAGMA synchronous = NORMAL");
    db.exec("CREATE TABLE plain (id TEXT PRIMARY KEY NOT NULL, doc TEXT NOT NULL)");
    start = std::chrono::steady_clock::now();
    db.exec("BEGIN IMMEDIATE");
    auto insert = db.prepare("INSERT INTO plain (id, doc) VALUES (?1, ?2)");
    for (const auto& row : rows) {
      // The id sits at a fixed place in every row text above.
      insert.bindStatic(1, std::string_view(row.text).substr(7, 36)).bindStatic(2, row.text);
      insert.run();
    }
    db.exec("COMMIT");
    plainSeconds = seconds(start);
  }
  std::filesystem::remove_all(dir);

  double replicaRate = count / replicaSeconds, plainRate = count / plainSeconds;
  fmt::print("replica write: {} rows in {:.3f} s = {:.0f} rows/s\n", count, replicaSeconds, replicaRate);
  fmt::print("plain insert:  {} rows in {:.3f} s = {:.0f} rows/s\n", count, plainSeconds, plainRate);
  fmt::print("ratio {:.2f}\n", replicaRate / plainRate);
  return 0;
}
