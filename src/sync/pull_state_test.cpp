/*
 * Checks the pull bookkeeping, and the outbox tombstone list beside it, against a real replica
 * transaction from the fixture. Each test does its writes and reads inside one write transaction,
 * so the steps build on one another and their order matters. Some values are planted with writeRaw
 * to get past the setters and exercise the checks made on reading.
 */
#include <gtest/gtest.h>

#include "store/replica_fixture.hpp"
#include "store/replica_meta.hpp"
#include "sync/outbox_tombstones.hpp"
#include "sync/pull_state.hpp"

using namespace lumbara;
using PullState = lumbara::testing::ReplicaFixture;

TEST_F(PullState, SalesBackfillOnlyMovesEarlier) {
  struct Step {
    std::string mark;
    std::optional<std::string> after;
  };
  // The steps share one stored mark, so each expectation depends on those before it: 2026-06-01
  // leaves 2026-05-01 in place, then 2026-04-30 replaces it.
  ASSERT_TRUE(write([](ReplicaTx& tx) {
    for (const auto& [mark, after] : std::vector<Step>{
             {"", std::nullopt},
             {"2026-05-01", "2026-05-01"},
             {"2026-06-01", "2026-05-01"},  // later: ignored
             {"2026-04-30", "2026-04-30"},
             {"all", "all"},
             {"2020-01-01", "all"},  // nothing is earlier than all
         }) {
      setSalesBackfill(tx, mark);
      EXPECT_EQ(getSalesBackfill(tx), after) << mark;
    }
  }));
}

TEST_F(PullState, WindowIsValidatedOnWriteAndRead) {
  ASSERT_TRUE(write([](ReplicaTx& tx) {
    EXPECT_FALSE(setPullWindow(tx, 0, "2026-01-01"));
    EXPECT_FALSE(setPullWindow(tx, 1.5, "2026-01-01"));
    EXPECT_FALSE(setPullWindow(tx, "90", "2026-01-01"));
    EXPECT_FALSE(setPullWindow(tx, 90, ""));
    EXPECT_FALSE(getPullWindow(tx));
    // A double with no fraction counts as whole, unlike 1.5 above, and comes back as the integer
    // 90.
    EXPECT_TRUE(setPullWindow(tx, 90.0, "2026-01-01"));
    auto window = getPullWindow(tx);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->days, 90);
    EXPECT_EQ(window->from, "2026-01-01");
    writeRaw(tx, "pullWindow", R"({"days":-3,"from":"2026-01-01"})");
    EXPECT_FALSE(getPullWindow(tx)) << "a stored value failing the test reads as absent";
  }));
}

TEST_F(PullState, CursorsMergeAndFlagsReadBack) {
  ASSERT_TRUE(write([](ReplicaTx& tx) {
    EXPECT_EQ(getPullCursors(tx), Json::object());
    mergePullCursors(tx, {{"items", "i1"}, {"sales", "s1"}});
    EXPECT_EQ(mergePullCursors(tx, {{"items", "i2"}}), (Json{{"items", "i2"}, {"sales", "s1"}}));
    clearPullCursors(tx);
    EXPECT_EQ(getPullCursors(tx), Json::object());
    writeRaw(tx, "pullCursors", "[1]");
    EXPECT_EQ(getPullCursors(tx), Json::object()) << "anything but an object reads as none";

    // An unset flag differs from a stored false, so the getter has three outcomes.
    EXPECT_EQ(getPullCostVisible(tx), std::nullopt);
    setPullCostVisible(tx, false);
    EXPECT_EQ(readRaw(tx, "pullCostVisible"), "0");
    EXPECT_EQ(getPullCostVisible(tx), false);
    setReplicaEpoch(tx, 7);
    EXPECT_EQ(getReplicaEpoch(tx), 7);
    clearReplicaEpoch(tx);
    EXPECT_EQ(getReplicaEpoch(tx), std::nullopt);
  }));
}

TEST_F(PullState, TombstonesKeepTheNewestFifty) {
  ASSERT_TRUE(write([](ReplicaTx& tx) {
    for (int i = 1; i <= 55; ++i) pushOutboxTombstone(tx, Json{{"seq", i}});
    Json list = listOutboxTombstones(tx);
    // Of 55 pushes the oldest five fall out, leaving 55 down to 6 with the newest in front.
    ASSERT_EQ(list.size(), 50u);
    EXPECT_EQ(list.front()["seq"], 55);
    EXPECT_EQ(list.back()["seq"], 6);
  }));
}
