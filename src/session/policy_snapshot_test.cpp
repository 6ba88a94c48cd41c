/*
 * Takes one record through its states in a single write: absent, stamped, given a time,
 * unreadable. Each step relies on what the one before left behind.
 */
#include <gtest/gtest.h>

#include "session/policy_snapshot.hpp"
#include "store/replica_fixture.hpp"
#include "store/replica_meta.hpp"

using namespace lumbara;
using PolicySnapshotStore = lumbara::testing::ReplicaFixture;

TEST_F(PolicySnapshotStore, CapturedAtIsStampedOnceAndAnUnreadableSnapshotIsNone) {
  ASSERT_TRUE(write([](ReplicaTx& tx) {
    EXPECT_FALSE(getPolicySnapshot(tx));
    PolicySnapshot snapshot;
    snapshot.userId = "u1";
    snapshot.tenantId = "t1";
    snapshot.policies = {"sale:list:create"};
    setPolicySnapshot(tx, snapshot);
    auto stored = getPolicySnapshot(tx);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->capturedAt);
    EXPECT_EQ(stored->policies, std::vector<std::string>{"sale:list:create"});
    // The local snapshot still has no time, as only the copy was stamped; a given value must
    // survive.
    snapshot.capturedAt = "then";
    setPolicySnapshot(tx, snapshot);
    EXPECT_EQ(getPolicySnapshot(tx)->capturedAt, "then");
    // A number where a string is expected makes decoding fail.
    writeRaw(tx, "policySnapshot", R"({"userId": 5})");
    EXPECT_FALSE(getPolicySnapshot(tx));
  }));
}
