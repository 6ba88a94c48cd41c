/*
 * Exercises the key/value readers and the form drafts stored in the same table, on a fresh
 * database for each test. The checks run inside a write transaction, so they see its own
 * uncommitted changes, and the surrounding ASSERT_TRUE confirms that the transaction itself
 * succeeded.
 */
#include <gtest/gtest.h>

#include "store/form_drafts.hpp"
#include "store/replica_fixture.hpp"
#include "store/replica_meta.hpp"

using namespace lumbara;
using ReplicaMeta = lumbara::testing::ReplicaFixture;

TEST_F(ReplicaMeta, RawValuesIntegersAndUnreadableJson) {
  lumbara::testing::CapturedDiagnostics diagnostics;
  ASSERT_TRUE(write([](ReplicaTx& tx) {
    EXPECT_EQ(readRaw(tx, "x"), std::nullopt);
    writeRaw(tx, "n", "+42");
    EXPECT_EQ(readInt(tx, "n"), 42);
    writeRaw(tx, "n", "4.2");
    EXPECT_EQ(readInt(tx, "n"), std::nullopt);
    // Stored as raw text because writeJSON would produce well-formed JSON; the read must yield
    // null and log the warning checked after the transaction.
    writeRaw(tx, "kasirDraft", "{broken");
    EXPECT_TRUE(readJSON(tx, "kasirDraft").is_null());
    clearRaw(tx, {"n", "kasirDraft"});
    EXPECT_EQ(readRaw(tx, "n"), std::nullopt);
  }));
  EXPECT_TRUE(diagnostics.contains("[replica/meta] discarding unreadable kasirDraft"));
}

TEST_F(ReplicaMeta, FormDraftsNeedAValueAndASavedAt) {
  ASSERT_TRUE(write([](ReplicaTx& tx) {
    setFormDraft(tx, "barang:new", Json{{"name", "Kopi"}});
    setFormDraft(tx, "pelanggan:1", Json{{"name", "Ani"}}, Json{{"name", "An"}});
    writeRaw(tx, "formDraft:rusak", R"({"value":1})");  // no savedAt
    // Differs from the draft prefix only in case, so a case-insensitive delete would remove it
    // too.
    writeRaw(tx, "FORMDRAFT:other", "{}");

    auto draft = getFormDraft(tx, "barang:new");
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->value["name"], "Kopi");
    EXPECT_TRUE(draft->base.is_null());
    EXPECT_EQ(getFormDraft(tx, "pelanggan:1")->base["name"], "An");
    EXPECT_FALSE(getFormDraft(tx, "rusak"));

    clearAllFormDrafts(tx);
    EXPECT_FALSE(getFormDraft(tx, "pelanggan:1"));
    EXPECT_FALSE(readRaw(tx, "formDraft:rusak"));
    EXPECT_TRUE(readRaw(tx, "FORMDRAFT:other")) << "only the exact prefix is cleared";
  }));
}
