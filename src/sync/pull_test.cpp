/*
 * Tests the pull at two levels. The ApplyPull cases hand a ready-made answer straight to
 * applyPullResponse and inspect the replica, while the Pull cases run a Puller on a test device
 * against a scripted service. There, answers are queued in the script before a call, and the
 * recorded queries show what was sent for each round. Together they cover which rows and cursors
 * move, which answers are refused whole, and how repeated rounds end.
 */
#include "sync/pull.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <deque>
#include <mutex>
#include <thread>

#include "contract/tables.hpp"
#include "contract/token_fixture.hpp"
#include "device/device_fixture.hpp"
#include "store/replica_fixture.hpp"
#include "store/replica_meta.hpp"
#include "sync/pull_state.hpp"
#include "sync/scripted_service_fixture.hpp"

using namespace lumbara;
using lumbara::testing::answerWith;
using lumbara::testing::jwt;
using lumbara::testing::ScriptedService;

namespace {

// The tenant settings row is where an answer states its store and data generation, so tests vary
// these two to provoke a refusal.
Json settingsRow(const std::string& tenant, std::int64_t epoch) {
  return Json{{"tenantId", tenant}, {"replicaEpoch", epoch}, {"tokoName", "Toko"}};
}

class ApplyPull : public lumbara::testing::ReplicaFixture {
 protected:
  void SetUp() override {
    ReplicaFixture::SetUp();
    // Answers are checked against this pin, so a settings row for t1 passes and one for t2 is
    // refused.
    ASSERT_TRUE(write([](ReplicaTx& tx) { setTenantPin(tx, "t1"); }));
  }
  std::int64_t count(std::string_view table) {
    return *replica->read([&](ReplicaTx& tx) { return tx.count(table); });
  }
};

}  // namespace

TEST_F(ApplyPull, WritesRowsDeletesSalesAndMovesCursors) {
  // The old sale gives the deletion marker something to remove, and the stored sales cursor shows
  // what an empty incoming cursor does.
  ASSERT_TRUE(write([](ReplicaTx& tx) {
    tx.put("sales", Json{{"id", "s-old"}, {"nota", "A-1"}});
    mergePullCursors(tx, Json{{"sales", "c1.3"}});
  }));
  // One answer mixes good and bad input: a table the replica does not pull, customer rows without
  // a usable id, a row that is no object, an empty cursor and a table with neither rows nor
  // cursor.
  Json answer = answerWith({
      {"bogus", {{"rows", Json::array({{{"id", "x"}}})}, {"cursor", "c1.9"}}},
      {"customers",
       {{"rows", Json::array({{{"id", "c1"}, {"name", "Bu Sari"}, {"deletedAt", "2026-12-01T00:00:00.000Z"}},
                              {{"name", "tanpa id"}},
                              {{"id", ""}},
                              "bukan objek"})},
        {"cursor", "c1.7"}}},
      {"sales",
       {{"rows", Json::array({{{"id", "s-old"}, {"deletedAt", "2026-12-02T00:00:00.000Z"}}})}, {"cursor", ""}}},
      {"stockMovements", {{"rows", Json::array({{{"id", "m1"}, {"delta", 5}}})}, {"cursor", "c1.8"}}},
      {"items", Json::object()},
  });
  auto applied = applyPullResponse(*replica, answer, ApplyOptions());
  ASSERT_TRUE(applied) << applied.error().message;
  EXPECT_EQ(applied->written, 3) << "the customer, the deletion, the movement";
  // These are the three bad customer rows: no id, an empty id and a plain string. The row under
  // the unknown table is not counted, and its cursor is missing from the result below.
  EXPECT_EQ(applied->skipped, 3);
  EXPECT_TRUE(applied->advanced);
  EXPECT_EQ(applied->cursors, (Json{{"sales", "c1.3"}, {"customers", "c1.7"}, {"stockMovements", "c1.8"}}))
      << "an empty cursor keeps the stored one";
  EXPECT_EQ(count("sales"), 0) << "a sale's deletion marker removes it";
  EXPECT_EQ(count("customers"), 1) << "a customer's tombstone is kept as a row";
  read([](ReplicaTx& tx) {
    EXPECT_EQ(getPullCostVisible(tx), true);
    EXPECT_TRUE(getLastPullAt(tx));
    EXPECT_EQ(getPullWindow(tx)->from, "2026-09-16");
  });

  // Kept cursors and no stamp: the backfill's way.
  ASSERT_TRUE(write([](ReplicaTx& tx) { clearRaw(tx, {meta::LAST_PULL_AT}); }));
  // The stamp left by the first apply was cleared just above; otherwise the final check could not
  // tell whether this apply wrote one.
  ApplyOptions keep;
  keep.keepCursors = true;
  keep.stampLastPull = false;
  auto kept =
      applyPullResponse(*replica, answerWith({{"customers", {{"rows", Json::array()}, {"cursor", "c1.99"}}}}), keep);
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->advanced);
  // The answer offered c1.99, but the result still reports the stored cursor.
  EXPECT_EQ(kept->cursors["customers"], "c1.7");
  read([](ReplicaTx& tx) { EXPECT_FALSE(getLastPullAt(tx)); });

  // An array is valid JSON but not an answer object, so it fails with the unreadable message
  // instead of counting as an empty pull.
  auto unreadable = applyPullResponse(*replica, Json::array(), ApplyOptions());
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().message, "Balasan sinkron tidak dapat dibaca");
}

TEST_F(ApplyPull, CostsLeaveTheCopyWhenTheAccountPullingMayNotSeeThem) {
  auto movements = [](Json rows) { return answerWith({{"stockMovements", {{"rows", rows}, {"cursor", "c1.2"}}}}); };
  // The first pull may see costs and stores 1200 for m1, so there is a cost in the copy to remove.
  Json owner = movements(Json::array({{{"id", "m1"}, {"delta", 5}, {"unitCost", 1200}}}));
  owner["costVisible"] = true;
  ASSERT_TRUE(applyPullResponse(*replica, owner, ApplyOptions()));

  // This answer brings m2 alone, so m1 can lose its cost only if applying it also clears rows
  // already stored.
  Json cashier = movements(Json::array({{{"id", "m2"}, {"delta", -1}, {"unitCost", nullptr}}}));
  cashier["costVisible"] = false;
  ASSERT_TRUE(applyPullResponse(*replica, cashier, ApplyOptions()));
  auto stored = replica->read([](ReplicaTx& tx) { return tx.all(tables::STOCK_MOVEMENTS); });
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->size(), 2u);
  for (const auto& row : *stored) EXPECT_TRUE(row["unitCost"].is_null()) << row.dump();
  EXPECT_EQ(*replica->read([](ReplicaTx& tx) { return getPullCostVisible(tx); }), false)
      << "the next pull with the permission asks for the costs again";
}

TEST_F(ApplyPull, AnotherStoreOrAnotherGenerationWritesNothing) {
  struct Case {
    std::optional<std::int64_t> held;
    std::string tenant;
    std::int64_t served;
    std::string type;  // empty: accepted
    std::string message;
  };
  // A replica holding no generation accepts whichever is served and adopts it, and an equal one
  // passes. Holding 3 while 4 is served is refused, as is a foreign tenant even with no generation
  // held.
  for (const auto& c : std::vector<Case>{
           {std::nullopt, "t2", 1, "TenantMismatchError",
            "pull answered for tenant t2, but this replica is pinned to t1"},
           {3, "t1", 4, "ReplicaEpochError", "replica generation 3 is stale — server is on 4"},
           {std::nullopt, "t1", 4, "", ""},
           {4, "t1", 4, "", ""},
       }) {
    // Rows and generation are reset for each case, since an accepted one leaves both behind and
    // would blur the next count.
    ASSERT_TRUE(write([&](ReplicaTx& tx) {
      tx.clear("items");
      if (c.held)
        setReplicaEpoch(tx, *c.held);
      else
        clearReplicaEpoch(tx);
    }));
    // The item travels in the same answer as the settings row, so a refused case proves that other
    // tables are held back too.
    Json answer = answerWith({{"tenantSettings", {{"rows", Json::array({settingsRow(c.tenant, c.served)})}}},
                              {"items", {{"rows", Json::array({{{"id", "i1"}}})}, {"cursor", "c1.1"}}}});
    auto applied = applyPullResponse(*replica, answer, ApplyOptions());
    if (c.type.empty()) {
      ASSERT_TRUE(applied) << applied.error().message;
      read([&](ReplicaTx& tx) { EXPECT_EQ(getReplicaEpoch(tx), c.served); });
      EXPECT_EQ(count("items"), 1);
      continue;
    }
    ASSERT_FALSE(applied) << c.type;
    EXPECT_EQ(applied.error().detail["type"], c.type);
    EXPECT_EQ(applied.error().message, c.message);
    EXPECT_EQ(count("items"), 0) << c.type << ": nothing is written";
  }
}

TEST_F(ApplyPull, WipeKeepsTheOutboxAndRetractCounts) {
  ASSERT_TRUE(write([](ReplicaTx& tx) {
    tx.put("items", Json{{"id", "i1"}});
    tx.put("items", Json{{"id", "i2"}});
    tx.put("outbox", Json{{"recordId", "r1"}, {"state", "pending"}});
    mergePullCursors(tx, Json{{"items", "c1.2"}});
    setReplicaEpoch(tx, 2);
  }));
  // Only i1 exists, so two keys give a count of one, and the unknown key is no error.
  auto retracted = retractRows(*replica, "items", {"i1", "nope"});
  ASSERT_TRUE(retracted);
  EXPECT_EQ(*retracted, 1);
  EXPECT_FALSE(retractRows(*replica, "outbox", {"1"})) << "only pulled tables";
  ASSERT_TRUE(wipeReplicatedRows(*replica));
  EXPECT_EQ(count("items"), 0);
  EXPECT_EQ(count("outbox"), 1);
  read([](ReplicaTx& tx) {
    EXPECT_TRUE(getPullCursors(tx).empty());
    EXPECT_FALSE(getReplicaEpoch(tx));
    // The tenant pin survives the wipe, so the emptied replica still belongs to the same store.
    EXPECT_EQ(getTenantPin(tx), "t1");
  });
}

namespace {

// A test device with a puller and an open replica for tenant t1. Both are created, used and
// released through on() or run(), because the puller is bound to the device's loop.
struct PullDevice : lumbara::testing::TestDevice {
  explicit PullDevice(const std::string& base) : TestDevice(base) {
    on([&] {
      // The token is looked up through a callback and not copied here, so a test can change the
      // account later by setting another token.
      puller = std::make_unique<Puller>(*api, [this] { return tokens->get(); });
      tokens->set(jwt({{"tid", "t1"}}));
      replica = *replicas->openReplica("t1");
    });
  }
  // Both are released on the loop while the base device still exists; left to the member
  // destructors, they would go on the test's thread.
  ~PullDevice() {
    on([&] {
      puller.reset();
      replica.reset();
    });
  }
  std::unique_ptr<Puller> puller;
  ReplicaHandle replica;
};

// Ids run from the start number for count rows: page("items", 2, 2, "c1.2") holds items2 and
// items3.
Json page(const std::string& table, int from, int count, const std::string& cursor) {
  Json rows = Json::array();
  for (int i = from; i < from + count; ++i) rows.push_back({{"id", table + std::to_string(i)}});
  return {{table, {{"rows", rows}, {"cursor", cursor}}}};
}

}  // namespace

TEST(Pull, AColdStartRunsRoundAfterRoundAndStampsOnce) {
  ScriptedService service;
  // Four answers of two rows each, items0 to items7, with cursors c1.1 to c1.4. The last one, for
  // round 3, reports nothing more waiting, which ends the loop after eight rows.
  for (int round = 0; round < 4; ++round)
    service.script.push_back(answerWith(page("items", round * 2, 2, "c1." + std::to_string(round + 1)), round < 3));
  PullDevice device(service.url());
  std::vector<PullProgress> progress;
  auto summary = device.run(device.puller->pullAll(*device.replica, PullOptions(), CancellationToken(),
                                                   [&](const PullProgress& p) { progress.push_back(p); }));
  ASSERT_TRUE(summary) << summary.error().message;
  EXPECT_EQ(summary->rounds, 4);
  EXPECT_EQ(summary->written, 8);
  EXPECT_TRUE(summary->coldStart);
  EXPECT_TRUE(summary->drained);
  ASSERT_EQ(progress.size(), 4u);
  EXPECT_EQ(progress.back().total, 8);
  // A new replica has no cursors, so the first request leaves the parameter out instead of sending
  // an empty object.
  EXPECT_FALSE(service.queries[0].contains("cursors"));
  // Index 3 is the fourth request, which carries the cursor from the third answer.
  EXPECT_EQ(service.queries[3]["cursors"], R"({"items":"c1.3"})") << "each round sends what the last one gave";
  EXPECT_FALSE(service.queries[3].contains("costSeen")) << "no movements pulled yet";
  device.on([&] {
    EXPECT_TRUE(device.replica->read([](ReplicaTx& tx) {
      EXPECT_TRUE(getLastPullAt(tx));
      EXPECT_EQ(lumbara::testing::missingReplicaIndexes(tx), std::vector<std::string>())
          << "built again after the first load";
    }));
  });
}

TEST(Pull, StallsTenantsAndLimitedPulls) {
  ScriptedService service;
  PullDevice device(service.url());
  // An answer claiming more while moving nothing stops at once.
  service.script.push_back(answerWith(Json::object(), true));
  // The answer has no tables, so no cursor can move; asking again would send the same request, and
  // the pull fails in round 1 instead of running to the round limit.
  auto stalled = device.run(device.puller->pullAll(*device.replica, PullOptions(), CancellationToken(), nullptr));
  ASSERT_FALSE(stalled);
  EXPECT_EQ(stalled.error().message, "pull round 1 advanced nothing but reported more rows waiting");

  // A pull limited to items sends only its cursor and leaves the last-pull stamp alone.
  device.on([&] {
    // Two cursors are stored so that leaving out the customers one is visible in the query, and
    // the stamp is cleared so that its absence afterwards says something about this pull.
    EXPECT_TRUE(device.replica->write([](ReplicaTx& tx) {
      mergePullCursors(tx, Json{{"items", "c1.4"}, {"customers", "c1.2"}});
      clearRaw(tx, {meta::LAST_PULL_AT});
    }));
  });
  service.queries.clear();
  service.script.push_back(answerWith(page("items", 0, 1, "c1.5")));
  PullOptions items;
  items.tables = {"items"};
  auto limited = device.run(device.puller->pullOnce(*device.replica, items, CancellationToken()));
  ASSERT_TRUE(limited) << limited.error().message;
  EXPECT_EQ(service.queries[0]["tables"], "items");
  EXPECT_EQ(service.queries[0]["cursors"], R"({"items":"c1.4"})");
  device.on([&] { EXPECT_TRUE(device.replica->read([](ReplicaTx& tx) { EXPECT_FALSE(getLastPullAt(tx)); })); });

  // A token of another store is refused before anything is sent.
  service.queries.clear();
  // The recorded queries were emptied first, so an empty list at the end proves the refusal came
  // before any request.
  device.on([&] { device.tokens->set(jwt({{"tid", "t9"}})); });
  auto foreign = device.run(device.puller->pullOnce(*device.replica, PullOptions(), CancellationToken()));
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error().detail["source"], "token");
  EXPECT_EQ(foreign.error().message, "pull would be sent under tenant t9, but this replica is pinned to t1");
  EXPECT_TRUE(service.queries.empty());
}

TEST(Pull, BackfillFetchesOlderSalesWithoutTouchingTheCursors) {
  ScriptedService service;
  PullDevice device(service.url());
  Json first = answerWith(page("sales", 0, 2, "c1.2"), true);
  // The sales table gets a flag of its own for more rows, beside the one answerWith sets for the
  // whole answer.
  first["tables"]["sales"]["hasMore"] = true;
  // The service starts later than the 2025-12-01 asked for, and this date is the one returned and
  // stored as the backfill mark.
  first["salesFrom"] = "2026-01-01";
  service.script.push_back(first);
  service.script.push_back(answerWith(page("sales", 2, 1, "c1.3")));
  Json gates = Json::array();
  auto subscription = device.on([&] { return device.puller->onAppGate([&](const Json& g) { gates.push_back(g); }); });
  // The script holds its own copy of the answer, so the gate is added there, before the backfill
  // consumes it.
  service.script[0]["appGate"] = {{"updateRequired", false}};

  auto done =
      device.run(device.puller->backfillSales(*device.replica, "2025-12-01", std::nullopt, CancellationToken()));
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(done->written, 3);
  EXPECT_EQ(done->from, "2026-01-01") << "the service's own start";
  EXPECT_EQ(service.queries[0]["salesFrom"], "2025-12-01");
  EXPECT_FALSE(service.queries[0].contains("cursors"));
  // The second request continues from the first answer's cursor, which is passed along between
  // rounds without being stored in the replica.
  EXPECT_EQ(service.queries[1]["cursors"], R"({"sales":"c1.2"})");
  // Two answers arrive but one announcement is made, for the answer carrying the gate.
  EXPECT_EQ(gates.size(), 1u);
  device.on([&] {
    EXPECT_TRUE(device.replica->read([](ReplicaTx& tx) {
      EXPECT_TRUE(getPullCursors(tx).empty()) << "the incremental chain is untouched";
      EXPECT_EQ(getSalesBackfill(tx), "2026-01-01");
      EXPECT_FALSE(getLastPullAt(tx));
    }));
  });
}
