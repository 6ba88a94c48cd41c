/*
 * Runs a SyncEngine on a test device's loop against a scripted service and checks what its cycles
 * report, send and store. The engine works with a real Puller, OutboxDrainer and replica, so an
 * answer queued in `service.script` travels the whole path into stored rows. Calls to the engine
 * go through `on` or `run`, which keep them on the loop, and outcomes come back to the test thread
 * as return values or promises. Answers have to be queued before the cycle that consumes them
 * starts.
 */
#include "sync/sync_engine.hpp"

#include <gtest/gtest.h>

#include <future>

#include "base/clock.hpp"
#include "base/file_lock.hpp"
#include "contract/token_fixture.hpp"
#include "device/device_fixture.hpp"
#include "store/replica_meta.hpp"
#include "sync/pull_state.hpp"
#include "sync/scripted_service_fixture.hpp"

using namespace lumbara;
using lumbara::testing::answerWith;
using lumbara::testing::jwt;
using lumbara::testing::ScriptedService;

TEST(SyncBackoff, DoublesFromFiveSecondsWithJitterAndCapsAtFiveMinutes) {
  struct Case {
    std::int64_t failures;
    bool retryable;
    double random;
    std::int64_t waitMs;
  };
  // The third failure with random 0.999 gives 5000 × 4 = 20000, times 0.8 + 0.4 × 0.999 = 1.1996,
  // so 23992. Nine failures would double to 1280000 and are cut to 300000. The last case has
  // random 0.0 and still waits the full 300000, which shows that a failure that can't be retried
  // gets no jitter.
  for (auto c : std::vector<Case>{{1, true, 0.5, 5000},
                                  {2, true, 0.5, 10000},
                                  {3, true, 0.5, 20000},
                                  {1, true, 0.0, 4000},
                                  {3, true, 0.999, 23992},
                                  {9, true, 0.5, 300000},
                                  {1, false, 0.0, 300000}})
    EXPECT_EQ(backoffFor(c.failures, c.retryable, c.random), c.waitMs) << c.failures << " " << c.random;
}

namespace {

struct EngineDevice : lumbara::testing::TestDevice {
  explicit EngineDevice(const std::string& base) : TestDevice(base) {
    on([&] {
      tokens->set(jwt({{"tid", "t1"}}));
      puller = std::make_unique<Puller>(*api, [this] { return tokens->get(); });
      drainer = std::make_unique<OutboxDrainer>(*api, *status, dir.path());
      engine = std::make_unique<SyncEngine>(loop, *replicas, *tokens, *status, *puller, *drainer, dir.path());
      // A random of 0.5 makes the jitter factor exactly 1, so waits can be compared with the plain
      // doubled values.
      engine->setRandom([] { return 0.5; });
      replica = *replicas->openReplica("t1");
    });
  }
  ~EngineDevice() {
    // Teardown runs on the loop and in reverse order: the engine holds references to the puller
    // and the drainer, so it must be stopped and destroyed before them.
    on([&] {
      engine->stopSync();
      engine.reset();
      drainer.reset();
      puller.reset();
      replica.reset();
    });
  }
  SyncEngineState state() {
    return on([&] { return engine->state(); });
  }
  std::unique_ptr<Puller> puller;
  std::unique_ptr<OutboxDrainer> drainer;
  std::unique_ptr<SyncEngine> engine;
  ReplicaHandle replica;
};

// itemsPage(1, "c1.1") is {"items": {"rows": [{"id": "i1"}], "cursor": "c1.1"}}: one row, and the
// cursor the next pull of that table has to send.
Json itemsPage(int from, const std::string& cursor) {
  return {{"items", {{"rows", Json::array({{{"id", "i" + std::to_string(from)}}})}, {"cursor", cursor}}}};
}

}  // namespace

TEST(SyncEngine, CallsDuringACycleJoinItAndLimitedPullsSendTheirTables) {
  ScriptedService service;
  service.script.push_back(answerWith(itemsPage(1, "c1.1")));
  EngineDevice device(service.url());
  std::promise<CycleOutcome> first, second;
  device.on([&] {
    EXPECT_TRUE(device.engine->startSync("t1"));  // starts a cycle
    // Both calls are made in the same loop turn as the start, so its cycle can't have finished
    // before they ask.
    device.loop.spawn(device.engine->syncNow("manual"), [&](CycleOutcome o) { first.set_value(o); });
    device.loop.spawn(device.engine->syncNow("manual"), [&](CycleOutcome o) { second.set_value(o); });
  });
  CycleOutcome a = first.get_future().get(), b = second.get_future().get();
  EXPECT_EQ(a.status, "ok");
  EXPECT_EQ(b.status, "ok");
  EXPECT_EQ(service.queries.size(), 1u) << "both joined the start cycle";
  EXPECT_TRUE(device.state().lastSyncedAt);
  EXPECT_EQ(device.on([&] { return device.engine->startSync(""); }).error().message, "startSync: tenantId is required");

  service.script.push_back(answerWith(itemsPage(2, "c1.2")));
  CycleOutcome limited = device.run(device.engine->pullAfterWrite({"items"}));
  EXPECT_EQ(limited.status, "ok");
  EXPECT_EQ(service.queries.back()["tables"], "items");
  // The cursor is the one the first page left behind, and no other table's cursor goes along with
  // a limited pull.
  EXPECT_EQ(service.queries.back()["cursors"], R"({"items":"c1.1"})");
}

TEST(SyncEngine, FailuresBackOffAndAnotherStoresAnswerIsWipedAndPulledAgain) {
  ScriptedService service;
  service.script.push_back(Json{{"__status", 503}});
  EngineDevice device(service.url());
  // Asked in the same turn as the start, so it joins the start cycle rather than following it.
  std::promise<CycleOutcome> joined;
  device.on([&] {
    EXPECT_TRUE(device.engine->startSync("t1"));
    device.loop.spawn(device.engine->syncNow("manual"), [&](CycleOutcome o) { joined.set_value(o); });
  });
  CycleOutcome failed = joined.get_future().get();
  EXPECT_EQ(failed.status, "error");
  auto state = device.state();
  EXPECT_EQ(state.failures, 1);
  ASSERT_TRUE(state.error);
  EXPECT_EQ(state.error->kind, "server");
  EXPECT_TRUE(state.error->retryable);
  ASSERT_TRUE(state.nextRetryAt);
  // One failure with random 0.5 waits 5000 ms. The tolerance of 500 covers the time that passes
  // between the failure and this reading.
  auto wait = *parseInstant(*state.nextRetryAt) - nowInstant();
  EXPECT_NEAR(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count(), 5000, 500);

  // An answer for another store: wiped, pulled again in the same cycle.
  ASSERT_TRUE(device.on([&] {
    return device.replica->write([](ReplicaTx& tx) { tx.put("items", Json{{"id", "old"}}); });
  }));
  // The settings row names t2 while the replica belongs to t1, which triggers the wipe. The second
  // queued answer serves the repeated pull, so one syncNow uses up both.
  service.script.push_back(answerWith({{"tenantSettings", {{"rows", Json::array({{{"tenantId", "t2"}}})}}}}));
  service.script.push_back(answerWith(itemsPage(5, "c1.5")));
  CycleOutcome recovered = device.run(device.engine->syncNow("manual"));
  EXPECT_EQ(recovered.status, "ok");
  device.on([&] {
    EXPECT_TRUE(device.replica->read([](ReplicaTx& tx) {
      EXPECT_FALSE(tx.get("items", "old")) << "wiped";
      EXPECT_TRUE(tx.get("items", "i5"));
    }));
  });
  EXPECT_EQ(device.state().failures, 0);

  // Another program runs this store's cycle: busy, try again soon.
  FileLock held(device.dir.path() / "lumbara.sync.t1");
  // The lock has the name the engine uses for t1 in the same data directory, and it stays held
  // until the test ends.
  ASSERT_TRUE(held.held());
  EXPECT_EQ(device.run(device.engine->syncNow("manual")).status, "busy");
}

TEST(SyncEngine, ParksAfterFiveQuietMinutesWithNothingToSendAndWakesOnActivity) {
  ScriptedService service;  // every pull answers with nothing new
  EngineDevice device(service.url());
  const auto start = std::chrono::steady_clock::now();
  std::chrono::minutes quiet{0};  // read and changed on the loop only
  device.on([&] {
    // Quiet time is the difference between two readings of this clock, so it is replaced before
    // the start and moved by changing `quiet` instead of sleeping.
    device.engine->setClock([&] { return start + quiet; });
    EXPECT_TRUE(device.engine->startSync("t1"));
  });
  EXPECT_EQ(device.run(device.engine->syncNow("manual")).status, "ok");
  EXPECT_FALSE(device.state().idle) << "someone was here a moment ago";

  device.on([&] { quiet = std::chrono::minutes(4); });
  (void)device.run(device.engine->syncNow("manual"));
  EXPECT_FALSE(device.state().idle) << "four quiet minutes are not enough";

  // Six minutes are 360000 ms, past IDLE_AFTER_MS (300000), where four minutes (240000) were not.
  // The manual cycles in between don't count as activity, or the device would not park here.
  device.on([&] { quiet = std::chrono::minutes(6); });
  (void)device.run(device.engine->syncNow("manual"));
  EXPECT_TRUE(device.state().idle) << "parked: nobody at the counter and nothing to send";
  EXPECT_FALSE(device.state().nextRetryAt);

  device.on([&] { device.engine->noteActivity(); });
  EXPECT_FALSE(device.state().idle) << "a key press wakes it";
  (void)device.run(device.engine->syncNow("manual"));
  // The clock still stands at six minutes, but the activity was noted at that reading, so the
  // quiet time is measured from there.
  EXPECT_FALSE(device.state().idle) << "and the quiet time starts again";
}
