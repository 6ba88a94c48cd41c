/*
 * Tests a replica file directly, below the store: schema and indexes, row access, transactions,
 * change notices and upgrades. Data is written in one transaction and read back in another, so the
 * checks see what was committed. Upgrade tests prepare an older or newer file through a raw
 * connection, let that connection close at the end of its block, and then open the file as a
 * replica, which brings an older schema up to date or refuses a newer one.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "base/test_support.hpp"
#include "store/replica.hpp"
#include "store/replica_fixture.hpp"
#include "store/replica_meta.hpp"
#include "store/replica_store.hpp"

using namespace lumbara;

using lumbara::testing::readOk;
using lumbara::testing::TempDir;

namespace {

// Throws on failure because a fatal test assertion cannot be used in a function that returns a
// value. Calling it again with the same folder and name reopens the same file. The folder has to
// be declared before the replica, so that it is destroyed after it.
std::shared_ptr<Replica> openTemp(const TempDir& dir, const std::string& name = "lumbara-replica-t1") {
  auto opened = Replica::openFile(dir.path() / (name + ".sqlite"), name);
  if (!opened) throw std::runtime_error(opened.error().message);
  return *opened;
}

// Column 3 of the plan's rows is its readable detail, such as "SEARCH items USING INDEX
// items__code (code=?)", so a caller can look for an index by name.
std::string queryPlan(ReplicaTx& tx, const std::string& sql) {
  auto stmt = tx.connection().prepare("EXPLAIN QUERY PLAN " + sql);
  std::string plan;
  while (stmt.step()) plan += stmt.text(3) + "\n";
  return plan;
}

}  // namespace

TEST(ReplicaSchema, CurrentVersionHasEveryTableWithItsIndexes) {
  TempDir dir;
  auto replica = openTemp(dir);
  readOk(*replica, [](ReplicaTx& tx) {
    EXPECT_EQ(replicaSchemaVersion(tx.connection()), 14);
    for (const auto& spec : replicaTables()) {
      auto stmt = tx.connection().prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1");
      stmt.bind(1, spec.name);
      // A count always yields one row, so the result of the step needs no check.
      stmt.step();
      EXPECT_EQ(stmt.integer(0), 1) << spec.name;
    }
    EXPECT_EQ(lumbara::testing::missingReplicaIndexes(tx), std::vector<std::string>());
    // The loop above walks this same list and cannot notice a table gone from it, so the size is
    // fixed here. A schema step that adds a table has to change this number and the version above.
    EXPECT_EQ(replicaTables().size(), 34u);
    // The version-3 redefinition dropped the sale index of the stock ledger.
    EXPECT_EQ(findReplicaTable("stockMovements")->indexes.size(), 4u);
  });
}

TEST(ReplicaSchema, AReplicaLeftWithoutSomeIndexesGetsThemBackWhenOpened) {
  TempDir dir;
  {
    auto replica = openTemp(dir);
    // SQLite changes its schema inside transactions, so the dropped indexes and the new row are
    // committed together and stay that way after the close.
    ASSERT_TRUE(replica->write([](ReplicaTx& tx) {
      tx.dropIndexes("stockMovements");  // a first load cut short
      tx.put("stockMovements", {{"id", "m1"}, {"itemId", "i1"}, {"occurredAt", "2026-12-15T00:00:00.000Z"}});
    }));
    readOk(*replica, [](ReplicaTx& tx) { EXPECT_EQ(lumbara::testing::missingReplicaIndexes(tx).size(), 4u); });
    replica->close();
  }
  auto reopened = openTemp(dir);
  readOk(*reopened, [](ReplicaTx& tx) {
    EXPECT_EQ(lumbara::testing::missingReplicaIndexes(tx), std::vector<std::string>());
    // The row was stored while its indexes were absent, so they are rebuilt around existing data.
    EXPECT_EQ(tx.count("stockMovements"), 1);
  });
}

TEST(ReplicaSchema, CounterLookupsUseIndexes) {
  TempDir dir;
  auto replica = openTemp(dir);
  readOk(*replica, [](ReplicaTx& tx) {
    // Each query is paired with the index its plan must name. The combined index serves equality
    // on itemId first and then the range on occurredAt, which also delivers the rows in time
    // order.
    for (const auto& [sql, index] : std::vector<std::pair<std::string, std::string>>{
             {"SELECT doc FROM itemUnits WHERE barcode = '899'", "itemUnits__barcode"},
             {"SELECT doc FROM items WHERE code = 'A1'", "items__code"},
             {"SELECT doc FROM customers WHERE phone = '0812'", "customers__phone"},
             {"SELECT doc FROM sales WHERE nota = 'LB-1-00001'", "sales__nota"},
             {"SELECT doc FROM stockMovements WHERE itemId = 'i' AND occurredAt BETWEEN 'a' AND 'z' ORDER BY "
              "occurredAt",
              "stockMovements__itemId+occurredAt"},
             {"SELECT count(*) FROM outbox WHERE state = 'pending'", "outbox__state"},
             {"SELECT doc FROM outbox WHERE recordId = 'r'", "outbox__recordId"}}) {
      EXPECT_NE(queryPlan(tx, sql).find(index), std::string::npos) << sql << "\n" << queryPlan(tx, sql);
    }
  });
}

TEST(Replica, RowsKeepUnknownFieldsAndAreFoundByIndex) {
  TempDir dir;
  auto replica = openTemp(dir);
  auto written = replica->write([](ReplicaTx& tx) {
    // Stored as text, so the check below can ask for the same characters back, field order and
    // unknown field included.
    tx.putText("itemUnits", R"({"id":"u1","itemId":"i1","barcode":"899100","futureField":{"x":[1,2]}})");
    tx.put("itemUnits", Json{{"id", "u2"}, {"itemId", "i1"}, {"barcode", nullptr}});
    // Shares its barcode with u1: the index allows duplicates, and a lookup answers both rows.
    tx.put("itemUnits", Json{{"id", "u3"}, {"itemId", "i2"}, {"barcode", "899100"}});
  });
  ASSERT_TRUE(written) << written.error().message;

  readOk(*replica, [](ReplicaTx& tx) {
    EXPECT_EQ(*tx.getText("itemUnits", "u1"),
              R"({"id":"u1","itemId":"i1","barcode":"899100","futureField":{"x":[1,2]}})");
    auto byBarcode = tx.where("itemUnits", "barcode", "899100");
    ASSERT_EQ(byBarcode.size(), 2u);
    EXPECT_EQ(byBarcode[0]["id"], "u1");
    EXPECT_EQ(byBarcode[1]["id"], "u3");
    // The null barcode of u2 keeps it out of that index only; it is still found by itemId.
    EXPECT_EQ(tx.where("itemUnits", "itemId", "i1").size(), 2u);
    EXPECT_TRUE(tx.where("itemUnits", "barcode", nullptr).empty()) << "null is not an index key";
    EXPECT_FALSE(tx.get("itemUnits", "nope"));
    // A lookup on a field without an index throws instead of falling back to a full scan.
    EXPECT_THROW(tx.where("itemUnits", "name", "x"), std::invalid_argument) << "not an index of the table";
  });

  // Replacing a row re-indexes it.
  ASSERT_TRUE(replica->write([](ReplicaTx& tx) {
    tx.put("itemUnits", Json{{"id", "u3"}, {"itemId", "i2"}, {"barcode", "777"}});
  }));
  readOk(*replica, [](ReplicaTx& tx) {
    EXPECT_EQ(tx.where("itemUnits", "barcode", "899100").size(), 1u);
    EXPECT_EQ(tx.where("itemUnits", "barcode", "777").size(), 1u);
    // Writing an existing id replaces the row, so there are still three.
    EXPECT_EQ(tx.count("itemUnits"), 3);
  });
}

TEST(Replica, MovementsOfOneItemComeInTimeOrder) {
  TempDir dir;
  auto replica = openTemp(dir);
  ASSERT_TRUE(replica->write([](ReplicaTx& tx) {
    // Rows go in out of time order, and m2 belongs to another item, so neither insertion order nor
    // a missing item filter can pass.
    tx.put("stockMovements", Json{{"id", "m3"}, {"itemId", "a"}, {"occurredAt", "2026-01-03T00:00:00.000Z"}});
    tx.put("stockMovements", Json{{"id", "m1"}, {"itemId", "a"}, {"occurredAt", "2026-01-01T00:00:00.000Z"}});
    tx.put("stockMovements", Json{{"id", "m2"}, {"itemId", "b"}, {"occurredAt", "2026-01-02T00:00:00.000Z"}});
    tx.put("stockMovements", Json{{"id", "m4"}, {"itemId", "a"}, {"occurredAt", "2026-01-02T00:00:00.000Z"}});
  }));
  readOk(*replica, [](ReplicaTx& tx) {
    // The empty string sorts before any time and the byte 0xff after any valid UTF-8 text, so the
    // bounds take in every movement of item a and none of item b.
    auto rows =
        tx.between("stockMovements", {"itemId", "occurredAt"}, Json::array({"a", ""}), Json::array({"a", "\xff"}));
    std::vector<std::string> ids;
    for (const auto& row : rows) ids.push_back(row["id"]);
    EXPECT_EQ(ids, (std::vector<std::string>{"m1", "m4", "m3"}));
    // The final argument turns the order round. "2026-01-02" sorts before
    // "2026-01-02T00:00:00.000Z", so m2 and m4 fall inside the range and m1 outside, which gives
    // three rows. Those two share a time, so only the first row is checked.
    auto latestFirst = tx.between("stockMovements", {"occurredAt"}, "2026-01-02", "2026-01-09", true);
    ASSERT_EQ(latestFirst.size(), 3u);
    EXPECT_EQ(latestFirst[0]["id"], "m3");
  });
}

TEST(Replica, OutboxRowsGetIncreasingSeq) {
  TempDir dir;
  auto replica = openTemp(dir);
  auto seqs = replica->write([](ReplicaTx& tx) {
    // The row carries no seq of its own; put answers the key it was given, as JSON.
    auto a = tx.put("outbox", Json{{"recordId", "r1"}, {"state", "pending"}});
    auto b = tx.putText("outbox", R"({"recordId":"r2","state":"synced"})");
    return std::make_pair(a.get<std::int64_t>(), b.get<std::int64_t>());
  });
  ASSERT_TRUE(seqs);
  // Only the order is promised here, not particular numbers or the absence of gaps.
  EXPECT_LT(seqs->first, seqs->second);
  readOk(*replica, [&](ReplicaTx& tx) {
    auto row = tx.get("outbox", seqs->first);
    ASSERT_TRUE(row);
    // The number is also part of the document that is read back, not just the key of its row.
    EXPECT_EQ((*row)["seq"], seqs->first);
    EXPECT_EQ(tx.where("outbox", "recordId", "r2").at(0)["seq"], seqs->second);
  });
  // Of the two rows only r1 is not synced.
  EXPECT_EQ(*countOutstanding(*replica), 1);
}

TEST(Replica, AFailedTransactionLeavesNothingBehind) {
  TempDir dir;
  auto replica = openTemp(dir);
  lumbara::testing::CapturedDiagnostics diagnostics;

  // A caller's error rolls back everything written before it, in every table.
  Result<int> refused = replica->write([](ReplicaTx& tx) -> Result<int> {
    // Three writes reach three tables, the last one through the meta values, so the check at the
    // end can show that none of them kept its part.
    tx.put("sales", Json{{"id", "s1"}, {"nota", "LB-1-00001"}});
    tx.put("outbox", Json{{"recordId", "s1"}, {"state", "pending"}});
    writeRaw(tx, "notaCounter", "1");
    return fail(ErrorCategory::Invalid, "Stok tidak cukup");
  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Stok tidak cukup");

  // So does a row that is not valid JSON, or has no key.
  for (const char* bad : {R"({"id":"s2",)", R"(["s2"])", R"({"nota":"x"})"}) {
    // The bad texts are a cut-off object, an array and an object without an id. A good row goes in
    // first, so there is something to roll back each time.
    auto broken = replica->write([&](ReplicaTx& tx) {
      tx.put("sales", Json{{"id", "s2"}});
      tx.putText("sales", bad);
    });
    ASSERT_FALSE(broken) << bad;
    // The callback returns nothing, so this error comes from the failed write itself. Its category
    // sets it apart from the Invalid that the caller chose above.
    EXPECT_EQ(broken.error().category, ErrorCategory::Storage);
  }

  readOk(*replica, [](ReplicaTx& tx) {
    EXPECT_EQ(tx.count("sales"), 0);
    EXPECT_EQ(tx.count("outbox"), 0);
    EXPECT_FALSE(readRaw(tx, "notaCounter"));
  });
}

TEST(Replica, NestedTransactionsRollBackOnlyTheirOwnPart) {
  TempDir dir;
  auto replica = openTemp(dir);
  // The inner write is called on the same replica while the outer one is still running. Its
  // failure is an ordinary result that the outer callback may ignore; the outer part then commits
  // with c1 and without c2.
  ASSERT_TRUE(replica->write([&](ReplicaTx& tx) {
    tx.put("customers", Json{{"id", "c1"}});
    auto inner = replica->write([](ReplicaTx& innerTx) -> Result<void> {
      innerTx.put("customers", Json{{"id", "c2"}});
      return fail(ErrorCategory::Invalid, "batal");
    });
    EXPECT_FALSE(inner);
  }));
  readOk(*replica, [](ReplicaTx& tx) {
    EXPECT_TRUE(tx.get("customers", "c1"));
    EXPECT_FALSE(tx.get("customers", "c2"));
  });
}

TEST(Replica, SubscribersLearnWhichTablesChangedAfterCommit) {
  TempDir dir;
  auto replica = openTemp(dir);
  std::vector<TableSet> seen;
  auto subscription = replica->subscribe([&](const TableSet& tables) { seen.push_back(tables); });

  ASSERT_TRUE(replica->write([](ReplicaTx& tx) {
    tx.put("sales", Json{{"id", "s1"}});
    tx.put("outbox", Json{{"recordId", "s1"}, {"state", "pending"}});
    // Raw values live in the meta table, which is why "meta" is among the tables reported below.
    writeRaw(tx, "notaCounter", "1");
  }));
  (void)replica->write([](ReplicaTx& tx) -> Result<void> {
    tx.put("customers", Json{{"id", "c1"}});
    return fail(ErrorCategory::Invalid, "no");
  });
  ASSERT_TRUE(replica->read([](ReplicaTx& tx) { return tx.count("sales"); }));

  // Three writes in one transaction make one notice, sent with all their tables together.
  ASSERT_EQ(seen.size(), 1u) << "rolled back and read-only transactions tell nobody";
  EXPECT_EQ(seen[0], (TableSet{"meta", "outbox", "sales"}));

  subscription.cancel();
  ASSERT_TRUE(replica->write([](ReplicaTx& tx) { tx.put("sales", Json{{"id", "s2"}}); }));
  EXPECT_EQ(seen.size(), 1u);
}

// A handle can outlive its open database, for instance after the store switches tenants, so a late
// call must answer an error result rather than touch a closed connection.
TEST(Replica, ClosedReplicaAnswersAnError) {
  TempDir dir;
  auto replica = openTemp(dir);
  replica->close();
  auto result = replica->read([](ReplicaTx& tx) { return tx.count("sales"); });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().category, ErrorCategory::Storage);
}

TEST(ReplicaUpgrade, Version13FileKeepsOnlyTheItemsCursor) {
  TempDir dir;
  auto file = dir.path() / "old.sqlite";
  {
    // A file as version 13 left it, with rows and cursors.
    sqlite::Connection db(file);
    // Runs the schema steps up to 13 and stops there, which leaves the last one for openFile.
    migrateReplica(db, 13);
    ASSERT_EQ(replicaSchemaVersion(db), 13);
    db.exec(R"(INSERT INTO meta (key, value) VALUES ('pullCursors', '{"customers":"c9","promos":"p3","items":"i7"}'))");
    // A raw insert bypasses put, so the indexed columns have to be filled by hand next to the
    // document.
    db.exec(R"(INSERT INTO customers (id, doc, name, phone) VALUES ('c1', '{"id":"c1","name":"Ani"}', 'Ani', NULL))");
    // Shows that the table is absent at version 13, so finding it later proves that the upgrade
    // made it.
    auto tables = db.prepare("SELECT count(*) FROM sqlite_master WHERE name = 'customerCategories'");
    tables.step();
    ASSERT_EQ(tables.integer(0), 0);
  }
  auto opened = Replica::openFile(file, "lumbara-replica-old");
  ASSERT_TRUE(opened);
  readOk(**opened, [](ReplicaTx& tx) {
    EXPECT_EQ(replicaSchemaVersion(tx.connection()), 14);
    // Of the three stored cursors, customers and promos are gone and items keeps its value i7.
    EXPECT_EQ(readJSON(tx, "pullCursors"), (Json{{"items", "i7"}}));
    EXPECT_TRUE(tx.get("customers", "c1")) << "rows survive the upgrade";
    EXPECT_EQ(tx.count("customerCategories"), 0);
  });
}

// An array, text that is not JSON and a bare number are not objects with cursors to remove. The
// upgrade must still finish and leave the stored text as it was.
TEST(ReplicaUpgrade, UnusualCursorValuesAreLeftAlone) {
  for (const char* stored : {R"(["customers"])", "not json", "42"}) {
    TempDir dir;
    auto file = dir.path() / "old.sqlite";
    {
      sqlite::Connection db(file);
      migrateReplica(db, 13);
      auto insert = db.prepare("INSERT INTO meta (key, value) VALUES ('pullCursors', ?1)");
      insert.bind(1, std::string_view(stored)).run();
    }
    auto opened = Replica::openFile(file, "lumbara-replica-old");
    ASSERT_TRUE(opened) << stored;
    // Read raw because one of the values cannot be parsed as JSON.
    readOk(**opened, [&](ReplicaTx& tx) { EXPECT_EQ(readRaw(tx, "pullCursors"), stored); });
  }
}

TEST(ReplicaUpgrade, StepThreeReindexesStoredMovements) {
  TempDir dir;
  auto file = dir.path() / "v2.sqlite";
  {
    sqlite::Connection db(file);
    migrateReplica(db, 2);
    // At version 2 the row has a saleId column, while saleItemId and layerId appear only inside
    // the document. The upgrade has to take the new index values from there.
    db.exec(R"(INSERT INTO stockMovements (id, doc, itemId, occurredAt, saleId) VALUES
               ('m1', '{"id":"m1","itemId":"a","occurredAt":"t","saleId":"s","saleItemId":"si1","layerId":true}', 'a', 't', 's'))");
  }
  auto opened = Replica::openFile(file, "lumbara-replica-v2");
  ASSERT_TRUE(opened);
  readOk(**opened, [](ReplicaTx& tx) {
    EXPECT_EQ(tx.where("stockMovements", "saleItemId", "si1").size(), 1u) << "new index filled from stored rows";
    EXPECT_TRUE(tx.where("stockMovements", "layerId", true).empty()) << "booleans are not index keys";
    // The document still holds saleId, but the index on it is gone after step three, so the lookup
    // is refused.
    EXPECT_THROW(tx.where("stockMovements", "saleId", "s"), std::invalid_argument);
  });
}

TEST(ReplicaUpgrade, AFileFromANewerProgramIsRefused) {
  TempDir dir;
  auto file = dir.path() / "new.sqlite";
  {
    sqlite::Connection db(file);
    // SQLite keeps this number in the file header for the application's use. The current schema is
    // 14, so 15 is one ahead, and the number alone is enough to have the file refused.
    db.exec("PRAGMA user_version = 15");
  }
  auto opened = Replica::openFile(file, "lumbara-replica-new");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().category, ErrorCategory::Conflict);
}
