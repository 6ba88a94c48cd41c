/*
 * Checks the credential functions against a replica, through the fixture's read and write
 * transactions. Some values are written or read under literal key names, so the tests also pin the
 * keys and text forms that are stored.
 */
#include <gtest/gtest.h>

#include "device/credential.hpp"
#include "store/replica_fixture.hpp"
#include "store/replica_meta.hpp"

using namespace lumbara;
using Credential = lumbara::testing::ReplicaFixture;

TEST_F(Credential, NeedsIdSecretAndAnIntegerSlot) {
  read([](ReplicaTx& tx) { EXPECT_FALSE(getDeviceCredential(tx)); });
  ASSERT_TRUE(write([](ReplicaTx& tx) {
    writeRaw(tx, "deviceId", "dev-1");
    writeRaw(tx, "deviceSecret", "s");
    // Id and secret are in place here, so the slot alone decides the outcome.
    writeRaw(tx, "deviceSlot", "2.5");
  }));
  read([](ReplicaTx& tx) { EXPECT_FALSE(getDeviceCredential(tx)) << "slot 2.5 is no integer"; });
  ASSERT_TRUE(write([](ReplicaTx& tx) { writeRaw(tx, "deviceSlot", "2"); }));
  read([](ReplicaTx& tx) {
    auto credential = getDeviceCredential(tx);
    ASSERT_TRUE(credential);
    EXPECT_EQ(credential->slot, 2);
    EXPECT_EQ(credential->name, "") << "name defaults to empty";
  });
  ASSERT_TRUE(write([](ReplicaTx& tx) { clearDeviceCredential(tx); }));
  read([](ReplicaTx& tx) {
    EXPECT_FALSE(getDeviceId(tx));
    EXPECT_FALSE(getDeviceSlot(tx));
  });
}

TEST_F(Credential, LastContactAndPersistence) {
  ASSERT_TRUE(write([](ReplicaTx& tx) {
    // Nothing stored must read as nullopt and not as false.
    EXPECT_EQ(getPersistGranted(tx), std::nullopt);
    setPersistGranted(tx, true);
    EXPECT_EQ(readRaw(tx, "persistGranted"), "true");
    EXPECT_EQ(getPersistGranted(tx), true);
    touchLastMeAt(tx, "2026-12-15T00:00:00.000Z");
    EXPECT_EQ(getLastMeAt(tx), "2026-12-15T00:00:00.000Z");
  }));
}
