/*
 * Turns every notice into a line of tenant and tables, then compares the whole sequence after two
 * opens, two commits and a close.
 */
#include <gtest/gtest.h>

#include "base/test_support.hpp"
#include "store/replica_watch.hpp"

using namespace lumbara;

TEST(ReplicaWatch, ReportsSwitchesAndTheTablesOfEachCommit) {
  lumbara::testing::TempDir dir;
  ReplicaStore store(dir.path());
  std::vector<std::string> seen;
  ReplicaWatch watch(store, [&](const ReplicaChange& change) {
    std::string line = change.tenantId.value_or("-") + ":";
    for (const auto& table : change.tables) line += table + ",";
    seen.push_back(line);
  });

  auto a = store.openReplica("a");
  ASSERT_TRUE((*a)->write([](ReplicaTx& tx) { tx.put("customers", Json{{"id", "c1"}}); }));
  auto b = store.openReplica("b");
  ASSERT_TRUE((*b)->write([](ReplicaTx& tx) { tx.put("sales", Json{{"id", "s1"}}); }));
  store.closeReplica();

  // Opening b closes a first, hence "-:" before "b:". Creating the watch reports nothing.
  EXPECT_EQ(seen, (std::vector<std::string>{"a:", "a:customers,", "-:", "b:", "b:sales,", "-:"}));
}
