/*
 * Runs the replica store against real database files in temporary folders: naming, opening and
 * switching, tenant pinning, reset, folder and file modes, and borrowed handles. A test acts
 * through the store, then compares its answers with what the returned handle or the folder shows.
 * One store keeps at most one database open, so the order of opens and closes inside a test
 * decides which handle is still usable.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "base/event_loop.hpp"
#include "base/test_support.hpp"
#include "device/credential.hpp"
#include "store/replica_fixture.hpp"
#include "store/replica_meta.hpp"
#include "store/replica_store.hpp"

using namespace lumbara;

using lumbara::testing::readOk;
using lumbara::testing::TempDir;

// The expected column holds either the database name or the error message, so one table covers
// both outcomes. Eighty characters pass and 81 do not. A namespace starting with "replica" is
// refused in any letter case: "replica-x" would give "lumbara-replica-x", which is the database
// name of a tenant called x.
TEST(ReplicaNames, NamespaceRules) {
  struct Case {
    std::optional<std::string> ns;
    std::string expected;
  };
  for (const auto& [ns, expected] : std::vector<Case>{
           {std::nullopt, "lumbara-replica-t1"},
           {"imp-0190a5b2", "lumbara-imp-0190a5b2"},
           {"a", "lumbara-a"},
           {std::string(80, 'x'), "lumbara-" + std::string(80, 'x')},
           {std::string(81, 'x'), "invalid replica namespace \"" + std::string(81, 'x') + "\""},
           {"replica-x", "invalid replica namespace \"replica-x\""},
           {"RePlIcAx", "invalid replica namespace \"RePlIcAx\""},
           {"-imp", "invalid replica namespace \"-imp\""},
           {"imp/../x", "invalid replica namespace \"imp/../x\""},
           {"", "invalid replica namespace \"\""},
       }) {
    auto name = replicaDatabaseName("t1", ns);
    EXPECT_EQ(name ? *name : name.error().message, expected);
  }
}

TEST(ReplicaStore, OpensPinsAndSwitches) {
  TempDir dir;
  ReplicaStore store(dir.path());
  int changes = 0;
  auto subscription = store.subscribe([&] { ++changes; });

  auto a = store.openReplica("tenant-a");
  ASSERT_TRUE(a) << a.error().message;
  EXPECT_EQ((*a)->name(), "lumbara-replica-tenant-a");
  EXPECT_EQ(store.openReplicaTenantId(), "tenant-a");
  // Handles are shared pointers, so equality here means the very same object and not just the same
  // file.
  EXPECT_EQ(*store.openReplica("tenant-a"), *a) << "the open replica is answered again";
  readOk(**a, [](ReplicaTx& tx) { EXPECT_EQ(getTenantPin(tx), "tenant-a"); });

  auto b = store.switchTenant("tenant-b");
  ASSERT_TRUE(b);
  // The test's handle keeps the object alive but not its database: a holder can be left with a
  // closed replica after a switch.
  EXPECT_FALSE((*a)->isOpen()) << "switching closes the previous replica";
  EXPECT_EQ(store.getOpenReplica(), *b);
  EXPECT_EQ(store.listReplicaTenants(), (std::vector<std::string>{"tenant-a", "tenant-b"}));
  EXPECT_TRUE(store.hasReplicaFor("tenant-a"));
  EXPECT_FALSE(store.hasReplicaFor("tenant-c"));

  store.closeReplica();
  EXPECT_EQ(store.getOpenReplica(), nullptr);
  // The repeated open of tenant-a adds nothing, while the switch counts twice, once for the close
  // and once for the open.
  EXPECT_EQ(changes, 4);  // a opened; a closed; b opened; b closed

  auto missing = store.openReplica("");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "openReplica: tenantId is required");
}

TEST(ReplicaStore, ADatabasePinnedToAnotherTenantIsRefusedAndNothingStaysOpen) {
  TempDir dir;
  ReplicaStore store(dir.path());
  ASSERT_TRUE(store.openReplica("t1"));
  // Closing the last connection moves the write-ahead log into the main file, so the plain copy
  // below carries the pin with it.
  store.closeReplica();
  // Someone copied another store's file over this one.
  std::filesystem::copy_file(store.fileFor("lumbara-replica-t1"), store.fileFor("lumbara-replica-t2"));

  auto opened = store.openReplica("t2");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message, "replica lumbara-replica-t2 is pinned to tenant t1 — refusing to serve it");
  EXPECT_EQ(store.getOpenReplica(), nullptr);
  EXPECT_EQ(store.openReplicaTenantId(), std::nullopt);
}

TEST(ReplicaStore, OpensFromSeveralThreadsGoThroughTheLoopAndShareOneHandle) {
  TempDir dir;
  EventLoop loop;
  // The store is made on the loop because it belongs to the sequence that uses it.
  auto store = loop.invoke([&] { return std::make_shared<ReplicaStore>(dir.path()); }).get();
  std::vector<ReplicaHandle> handles(8);
  std::vector<std::thread> threads;
  // The vector has its full size before the threads start, so each thread can keep a reference to
  // its own slot and write it without a lock.
  for (auto& handle : handles)
    threads.emplace_back([&] {
      auto opened = loop.invoke([&] { return store->openReplica("same"); }).get();
      if (opened) handle = *opened;
    });
  for (auto& t : threads) t.join();
  for (const auto& handle : handles) {
    // A failed open leaves its slot null, which is how a failure inside a thread reaches this
    // check.
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle, handles[0]);
  }
  EXPECT_TRUE(loop.invoke([&] { return handles[0]->isOpen(); }).get());
  // The last references are dropped on the loop, so the store and replica are destroyed there.
  // Waiting with get() keeps the captured locals alive until that is done.
  loop.invoke([&] {
        handles.clear();
        store.reset();
      })
      .get();
}

TEST(ReplicaStore, WithoutANamespaceTheTenantsOpenViewMatches) {
  TempDir dir;
  ReplicaStore store(dir.path());
  auto view = store.openReplica("t1", "imp-s1");
  ASSERT_TRUE(view);
  EXPECT_EQ(*store.openReplica("t1"), *view) << "callers that only know the tenant get the open view";
  // A given namespace must equal the open one: "x1" is not "imp-s1", so lumbara-x1 is opened and
  // the view is closed.
  auto own = store.openReplica("t1", std::string("x1"));
  ASSERT_TRUE(own);
  EXPECT_NE(*own, *view) << "a different namespace opens another database";
}

TEST(ReplicaStore, ResetRefusesWhileWorkIsOutstanding) {
  TempDir dir;
  ReplicaStore store(dir.path());
  auto replica = store.openReplica("t1");
  ASSERT_TRUE(replica);
  // One pending and one synced row, so the count in the refusal must be 1 and not 2.
  ASSERT_TRUE((*replica)->write([](ReplicaTx& tx) {
    tx.put("outbox", Json{{"recordId", "s1"}, {"state", "pending"}});
    tx.put("outbox", Json{{"recordId", "s0"}, {"state", "synced"}});
  }));

  auto refused = store.resetReplica("t1");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "replica still holds 1 unsynced record(s)");
  EXPECT_EQ(refused.error().category, ErrorCategory::OutstandingWork);
  EXPECT_EQ(refused.error().detail["outstanding"], 1);
  EXPECT_TRUE(store.hasReplicaFor("t1"));
  EXPECT_TRUE((*replica)->isOpen());

  // Also counted through a temporary handle when another store is open.
  ASSERT_TRUE(store.openReplica("t2"));
  EXPECT_FALSE(store.resetReplica("t1"));
  EXPECT_TRUE(store.hasReplicaFor("t1"));

  // With force the pending row no longer holds the deletion back.
  ASSERT_TRUE(store.resetReplica("t1", std::nullopt, /*force=*/true));
  EXPECT_FALSE(store.hasReplicaFor("t1"));
  // This store has an empty outbox, so it can go without force.
  ASSERT_TRUE(store.resetReplica("t2"));
  EXPECT_EQ(store.getOpenReplica(), nullptr) << "resetting the open replica closes it";
  EXPECT_TRUE(store.listReplicaTenants().empty());
}

TEST(ReplicaStore, TenantIdsNeverEscapeTheReplicaFolder) {
  TempDir dir;
  ReplicaStore store(dir.path() / "data");
  // The ids hold parent steps, a separator, a space and a final dot. In percent encoding %41
  // stands for A, so "t%41" must be listed as itself and not as "tA".
  for (std::string tenant : {"../../escape", "a/b", "t%41", "spasi dan titik."}) {
    auto opened = store.openReplica(tenant);
    ASSERT_TRUE(opened) << tenant << ": " << opened.error().message;
    EXPECT_EQ((*opened)->file().parent_path(), dir.path() / "data" / "replicas") << tenant;
    EXPECT_TRUE(store.hasReplicaFor(tenant));
  }
  // The list gives back the original ids in sorted order, not in the order they were opened.
  EXPECT_EQ(store.listReplicaTenants(), (std::vector<std::string>{"../../escape", "a/b", "spasi dan titik.", "t%41"}));
  // Two steps up from data/replicas is the temporary folder itself, where the first id would land
  // if used as a bare path.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "escape.sqlite"));
}

TEST(ReplicaStore, FilesAreReadableByTheUserOnly) {
  TempDir dir;
  ReplicaStore store(dir.path() / "data");
  auto replica = store.openReplica("t1");
  ASSERT_TRUE(replica);
  ASSERT_TRUE((*replica)->write([](ReplicaTx& tx) { setDeviceCredential(tx, {"dev-1", "s3cret", 2, "Kasir depan"}); }));
  struct stat info {};
  ASSERT_EQ(stat((*replica)->file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);
  // The log file exists only while the database is in use, so it is examined before the replica
  // closes.
  ASSERT_EQ(stat(((*replica)->file().string() + "-wal").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);
  ASSERT_EQ(stat((dir.path() / "data" / "replicas").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700);
}

TEST(ReplicaStore, WithReplicaUsesTheOpenOneOrATemporaryHandle) {
  TempDir dir;
  ReplicaStore store(dir.path());
  auto open = store.openReplica("t1");
  ASSERT_TRUE(open);
  ASSERT_TRUE((*open)->write([](ReplicaTx& tx) { writeRaw(tx, "deviceName", "open"); }));

  auto readName = [](Replica& replica) {
    return replica.read([](ReplicaTx& tx) { return readRaw(tx, "deviceName").value_or("-"); });
  };
  // The result type is spelled out because it cannot be deduced from a lambda through
  // std::function.
  EXPECT_EQ(store.withReplica<std::string>("t1", readName), "open");
  EXPECT_EQ(store.withReplica<std::string>("t9", readName), "-") << "temporary handle on a fresh database";
  EXPECT_EQ(store.getOpenReplica(), *open) << "the open replica stays";
  auto failed = store.withReplica<std::string>(
      "t1", [](Replica&) -> Result<std::string> { return fail(ErrorCategory::Invalid, "x"); });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "x") << "the failure is the caller's to see";
  // Here the error comes from opening, so the callback has no part in it.
  auto unnamed = store.withReplica<std::string>("", readName);
  ASSERT_FALSE(unnamed);
  EXPECT_EQ(unnamed.error().category, ErrorCategory::Invalid);
}
