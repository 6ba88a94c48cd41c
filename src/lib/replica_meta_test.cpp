/*
 * Exercises the replica metadata helpers against a real database file rather than a mock. The
 * fixture opens a fresh replica in a temporary directory for each test, so nothing stored by one
 * test reaches another. Tests change state through write and then check it through read, or later
 * in the same transaction. Raw key access stands beside the typed helpers, to plant malformed
 * values and to pin the exact stored text.
 */
#include <gtest/gtest.h>

#include "lib/replica_meta.hpp"
#include "lib/test_support.hpp"

using namespace lumbara;
using lumbara::testing::TempDir;

namespace {
class ReplicaMeta : public ::testing::Test {
 protected:
  // A fatal assertion here makes gtest skip the test body, so no test goes on to use an empty
  // replica pointer.
  void SetUp() override {
    auto opened = Replica::openFile(dir.path() / "r.sqlite", "lumbara-replica-t1");
    ASSERT_TRUE(opened);
    replica = *opened;
  }
  // The deduced return type lets one helper serve callbacks that return a value, nothing, or a
  // Result whose failure undoes the transaction.
  template <class F>
  auto write(F&& fn) {
    return replica->write(std::forward<F>(fn));
  }
  // Declared before replica, so it is destroyed after it: the fixture lets go of its handle before
  // the directory is removed.
  TempDir dir;
  std::shared_ptr<Replica> replica;
};
}  // namespace

TEST_F(ReplicaMeta, NotaNumberNeedsASlotAndIsTakenInsideTheSaleTransaction) {
  auto noSlot = write([](ReplicaTx& tx) { return nextNotaNumber(tx, "LB"); });
  ASSERT_FALSE(noSlot);
  EXPECT_EQ(noSlot.error().message, "nota: this device has no slot — it must log in online once before it can sell");
  replica->read([](ReplicaTx& tx) {
    // Checks the raw key as well, because getNotaCounter answers 0 both for a missing counter and
    // for a stored zero.
    EXPECT_FALSE(readRaw(tx, "notaCounter")) << "the counter did not move";
    EXPECT_EQ(getNotaCounter(tx), 0);
  });

  // The third value is the slot; it comes back as the middle part of LB-3-00001.
  ASSERT_TRUE(write([](ReplicaTx& tx) { setDeviceCredential(tx, {"dev-1", "secret", 3, ""}); }));
  auto first = write([](ReplicaTx& tx) { return nextNotaNumber(tx, "LB"); });
  ASSERT_TRUE(first);
  EXPECT_EQ(first->nota, "LB-3-00001");
  EXPECT_EQ(first->counter, 1);
  EXPECT_EQ(first->slot, 3);

  // A sale that fails gives its number back.
  auto failedSale = write([](ReplicaTx& tx) -> Result<void> {
    // Takes number 2 inside a transaction that then fails. The rollback undoes the increment,
    // which is why the next successful call below gets counter 2 again and not 3.
    auto nota = nextNotaNumber(tx, "LB");
    EXPECT_EQ(nota->nota, "LB-3-00002");
    return fail("Pembayaran kurang");
  });
  ASSERT_FALSE(failedSale);

  auto custom = write([](ReplicaTx& tx) {
    // The callback replaces only the text; prefix, slot and counter reach it from the same
    // numbering steps as before.
    return nextNotaNumber(tx, "LB", [](std::string_view prefix, std::int64_t slot, std::int64_t counter) {
      return fmt::format("{}/{}/{}", prefix, slot, counter);
    });
  });
  EXPECT_EQ(custom->nota, "LB/3/2");
  // Five digits is a minimum width, not a limit: 1 is padded to 00001, while 123456 keeps all six
  // digits.
  EXPECT_EQ(composeNota("TOKO", 12, 123456), "TOKO-12-123456");

  ASSERT_TRUE(write([](ReplicaTx& tx) { resetNotaCounter(tx); }));
  replica->read([](ReplicaTx& tx) { EXPECT_EQ(getNotaCounter(tx), 0); });
}

TEST_F(ReplicaMeta, DeviceCredentialNeedsIdSecretAndAnIntegerSlot) {
  replica->read([](ReplicaTx& tx) { EXPECT_FALSE(getDeviceCredential(tx)); });
  ASSERT_TRUE(write([](ReplicaTx& tx) {
    writeRaw(tx, "deviceId", "dev-1");
    writeRaw(tx, "deviceSecret", "s");
    writeRaw(tx, "deviceSlot", "2.5");
  }));
  replica->read([](ReplicaTx& tx) { EXPECT_FALSE(getDeviceCredential(tx)) << "slot 2.5 is no integer"; });
  // Only the slot is rewritten. The id and secret from the earlier transaction still stand, so
  // this one change makes the credential complete.
  ASSERT_TRUE(write([](ReplicaTx& tx) { writeRaw(tx, "deviceSlot", "2"); }));
  replica->read([](ReplicaTx& tx) {
    auto credential = getDeviceCredential(tx);
    ASSERT_TRUE(credential);
    EXPECT_EQ(credential->slot, 2);
    EXPECT_EQ(credential->name, "") << "name defaults to empty";
  });
  ASSERT_TRUE(write([](ReplicaTx& tx) { clearDeviceCredential(tx); }));
  replica->read([](ReplicaTx& tx) {
    EXPECT_FALSE(getDeviceId(tx));
    EXPECT_FALSE(getDeviceSlot(tx));
  });
}

TEST_F(ReplicaMeta, SalesBackfillOnlyMovesEarlier) {
  // The expected value after each mark depends on the marks before it, so the order of the rows
  // matters.
  struct Step { std::string mark; std::optional<std::string> after; };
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

TEST_F(ReplicaMeta, PullWindowIsValidatedOnWriteAndRead) {
  ASSERT_TRUE(write([](ReplicaTx& tx) {
    // The day count must be a JSON number, whole and above zero, so 0, 1.5 and the text "90" are
    // refused, as is an empty start date.
    EXPECT_FALSE(setPullWindow(tx, 0, "2026-01-01"));
    EXPECT_FALSE(setPullWindow(tx, 1.5, "2026-01-01"));
    EXPECT_FALSE(setPullWindow(tx, "90", "2026-01-01"));
    EXPECT_FALSE(setPullWindow(tx, 90, ""));
    EXPECT_FALSE(getPullWindow(tx));
    // A floating value is fine as long as it is whole: 90.0 reads back as 90.
    EXPECT_TRUE(setPullWindow(tx, 90.0, "2026-01-01"));
    auto window = getPullWindow(tx);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->days, 90);
    EXPECT_EQ(window->from, "2026-01-01");
    // Written raw to get past the setter's check, so that only the getter can reject the negative
    // count.
    writeRaw(tx, "pullWindow", R"({"days":-3,"from":"2026-01-01"})");
    EXPECT_FALSE(getPullWindow(tx)) << "a stored value failing the test reads as absent";
  }));
}

TEST_F(ReplicaMeta, PullCursorsMergeAndUnreadableValuesAreDiscarded) {
  // Must exist before the unreadable value is read, since only lines emitted during its lifetime
  // are captured.
  lumbara::testing::CapturedDiagnostics diagnostics;
  ASSERT_TRUE(write([](ReplicaTx& tx) {
    EXPECT_EQ(getPullCursors(tx), Json::object());
    mergePullCursors(tx, {{"items", "i1"}, {"sales", "s1"}});
    // Merging works per key: items is replaced, sales is kept, and the call returns the merged
    // object.
    EXPECT_EQ(mergePullCursors(tx, {{"items", "i2"}}), (Json{{"items", "i2"}, {"sales", "s1"}}));
    clearPullCursors(tx);
    EXPECT_EQ(getPullCursors(tx), Json::object());

    writeRaw(tx, "kasirDraft", "{broken");
    EXPECT_TRUE(getKasirDraft(tx).is_null());
    EXPECT_EQ(readInt(tx, "kasirDraft"), std::nullopt);
  }));
  EXPECT_TRUE(diagnostics.contains("[replica/meta] discarding unreadable kasirDraft"));
}

TEST_F(ReplicaMeta, TypedFlagsAndEpoch) {
  ASSERT_TRUE(write([](ReplicaTx& tx) {
    // Unset is a third state, distinct from a stored false.
    EXPECT_EQ(getPullCostVisible(tx), std::nullopt);
    setPullCostVisible(tx, false);
    // The raw text is pinned because the two flags are stored differently: this one as "0",
    // persistGranted as "true".
    EXPECT_EQ(readRaw(tx, "pullCostVisible"), "0");
    EXPECT_EQ(getPullCostVisible(tx), false);
    setPersistGranted(tx, true);
    EXPECT_EQ(readRaw(tx, "persistGranted"), "true");
    EXPECT_EQ(getPersistGranted(tx), true);
    setReplicaEpoch(tx, 7);
    EXPECT_EQ(getReplicaEpoch(tx), 7);
    clearReplicaEpoch(tx);
    EXPECT_EQ(getReplicaEpoch(tx), std::nullopt);
    touchLastMeAt(tx, "2026-12-15T00:00:00.000Z");
    EXPECT_EQ(getLastMeAt(tx), "2026-12-15T00:00:00.000Z");
  }));
}

TEST_F(ReplicaMeta, TombstonesKeepTheNewestFifty) {
  ASSERT_TRUE(write([](ReplicaTx& tx) {
    // With 55 pushes and room for 50, sequences 1 to 5 drop out. The list is newest first, so it
    // runs from 55 down to 6.
    for (int i = 1; i <= 55; ++i) pushOutboxTombstone(tx, Json{{"seq", i}});
    Json list = listOutboxTombstones(tx);
    ASSERT_EQ(list.size(), 50u);
    EXPECT_EQ(list.front()["seq"], 55);
    EXPECT_EQ(list.back()["seq"], 6);
  }));
}

TEST_F(ReplicaMeta, FormDraftsPolicySnapshotAndCelebrationPrefs) {
  ASSERT_TRUE(write([](ReplicaTx& tx) {
    setFormDraft(tx, "barang:new", Json{{"name", "Kopi"}});
    setFormDraft(tx, "pelanggan:1", Json{{"name", "Ani"}}, Json{{"name", "An"}});
    writeRaw(tx, "formDraft:rusak", R"({"value":1})");  // no savedAt
    writeRaw(tx, "FORMDRAFT:other", "{}");

    auto draft = getFormDraft(tx, "barang:new");
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->value["name"], "Kopi");
    EXPECT_TRUE(draft->base.is_null());
    EXPECT_EQ(getFormDraft(tx, "pelanggan:1")->base["name"], "An");
    EXPECT_FALSE(getFormDraft(tx, "rusak"));

    // Clears by key prefix without parsing, so even the unreadable draft goes. The upper-case key
    // guards against a match that ignores case.
    clearAllFormDrafts(tx);
    EXPECT_FALSE(getFormDraft(tx, "pelanggan:1"));
    EXPECT_FALSE(readRaw(tx, "formDraft:rusak"));
    EXPECT_TRUE(readRaw(tx, "FORMDRAFT:other")) << "only the exact prefix is cleared";

    setPolicySnapshot(tx, Json{{"userId", "u1"}});
    // A missing capturedAt is filled in on write, while one supplied by the caller is kept.
    EXPECT_TRUE(getPolicySnapshot(tx)["capturedAt"].is_string());
    setPolicySnapshot(tx, Json{{"userId", "u1"}, {"capturedAt", "then"}});
    EXPECT_EQ(getPolicySnapshot(tx)["capturedAt"], "then");

    auto prefs = getRayakanPrefs(tx);
    EXPECT_TRUE(prefs.animasi);
    EXPECT_FALSE(prefs.suara);
    // Each call passes a partial change: the second names only animasi, yet suara stays true from
    // the first.
    setRayakanPrefs(tx, Json{{"suara", true}});
    prefs = setRayakanPrefs(tx, Json{{"animasi", false}});
    EXPECT_FALSE(prefs.animasi);
    EXPECT_TRUE(prefs.suara) << "earlier changes are kept";
  }));
}
