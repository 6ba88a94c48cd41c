/*
 * Tests the outbox from queueing to discard, then the drain against a local HTTP server. The first
 * tests register a small kind of their own and work on records directly in a transaction. The
 * drain tests pair a server, whose answer is a function of the events it receives, with a device
 * that owns a replica and a drainer. They queue events, drain, and compare the counters, the batch
 * sizes the server saw and the summary left in the replica.
 */
#include "sync/outbox.hpp"
#include "sync/outbox_sheet.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <httplib.h>
#include <sys/file.h>
#include <unistd.h>
#include "base/test_support.hpp"

#include <algorithm>
#include <functional>
#include <mutex>
#include <thread>

#include "contract/token_fixture.hpp"
#include "device/credential.hpp"
#include "device/device_fixture.hpp"
#include "store/replica_fixture.hpp"
#include "store/replica_meta.hpp"
#include "sync/outbox_drain.hpp"
#include "sync/outbox_kinds.hpp"
#include "sync/outbox_tombstones.hpp"

using namespace lumbara;
using lumbara::testing::jwt;

namespace {

// A kind of these tests' own.
void registerNoteKind() {
  // The null `recordId` leaves the id to be taken from the `id` of the payload field, here `note`.
  registerOutboxKind(OutboxKind{
      "note.create", "note", nullptr,
      [](const Json& event) -> Result<Json> {
        return pickFields(event["note"], {"id", "text"});
      },
      [](const Json& event) { return "Catatan " + textField(event.value("note", Json()), "text").value_or(""); }});
}

Json noteEvent(const std::string& id) {
  return Json{{"kind", "note.create"}, {"note", {{"id", id}, {"text", "Bu " + id}}}};
}

struct OutboxTest : lumbara::testing::ReplicaFixture {
  void SetUp() override {
    registerNoteKind();
    ReplicaFixture::SetUp();
  }
};

}  // namespace

// The outbox names no kind: a kind registered here, as an area registers its own, is queued, carried
// on the wire with its id and one payload, and named in the sheet.
TEST(OutboxKinds, AKindRegisteredByItsAreaIsQueuedCarriedAndNamed) {
  registerNoteKind();
  // The stored event has no top-level `id`; the wire form gains one from the payload.
  auto wire = toWire(noteEvent("n1"));
  ASSERT_TRUE(wire) << wire.error().message;
  EXPECT_EQ(*wire, (Json{{"id", "n1"}, {"kind", "note.create"}, {"note", {{"id", "n1"}, {"text", "Bu n1"}}}}));
  EXPECT_EQ(outboxLabel(noteEvent("n1")), "Catatan Bu n1");
  EXPECT_EQ(recordIdOf(noteEvent("n1")), "n1");
  EXPECT_FALSE(toWire(Json{{"kind", "note.mystery"}, {"note", {{"id", "n2"}}}})) << "an unregistered kind";
  EXPECT_FALSE(toWire(Json{{"kind", "note.create"}, {"note", {{"text", "tanpa id"}}}})) << "a record without its id";
  // A Result reads as false when it holds an error, so the token with an `imp` claim is the
  // refused one.
  EXPECT_FALSE(refuseWhileImpersonating(jwt({{"tid", "t1"}, {"imp", "support"}})));
  EXPECT_TRUE(refuseWhileImpersonating(jwt({{"tid", "t1"}})));
}

TEST_F(OutboxTest, StatesQueueOrderRetryAndDiscard) {
  std::vector<std::int64_t> seqs;
  ASSERT_TRUE(write([&](ReplicaTx& tx) {
    // Queued in this order, so `seqs[0]` to `seqs[3]` stand for a, b, c and d throughout the test.
    for (const char* id : {"a", "b", "c", "d"}) seqs.push_back(*enqueueEvent(tx, noteEvent(id))->seq);
  }));
  ASSERT_TRUE(write([&](ReplicaTx& tx) {
    markSyncing(tx, seqs);
    // Five failed attempts make a record stuck (counted once); rejected and synced ones are left alone.
    std::int64_t stuck = 0;
    // The fifth call returns 1 and the other five return 0, so the sum is 1. The sixth still
    // raises the attempts, which is why the sheet line below says 6×.
    for (int i = 0; i < 6; ++i) stuck += markAttemptFailed(tx, {seqs[0]});
    EXPECT_EQ(stuck, 1);
    applyVerdict(tx, seqs[1], "nota_ganda", "Nota ini sudah ada");
    markSynced(tx, seqs[2]);
    EXPECT_EQ(markAttemptFailed(tx, {seqs[1], seqs[2]}), 0);
    // All four are passed, but a, b and c are settled by now. Only d is expected to return to
    // pending.
    releaseSyncing(tx, seqs);

    std::vector<std::string> order;
    for (const auto& record : outboxQueue(tx)) order.push_back(record.recordId);
    EXPECT_EQ(order, (std::vector<std::string>{"d", "a"})) << "pending first, then stuck; not rejected or synced";
    auto summary = loadSyncSummary(tx);
    // Outstanding are a (stuck), b (rejected) and d (pending); the synced c no longer counts.
    // Stalled are a and b, which leaves 1 for the first half of the counter text.
    EXPECT_EQ(summary.outstanding, 3);
    EXPECT_EQ(summary.stalled, 2);
    EXPECT_EQ(dockCounterText(summary), "1 belum sinkron · 2 gagal sinkron");
    // The sheet lists the stalled records with their lines; the waiting one is counted below.
    OutboxSheet sheet = loadOutboxSheet(tx, std::nullopt, false, nowIso());
    ASSERT_EQ(sheet.rows.size(), 2u);
    std::vector<std::string> lines;
    for (const auto& row : sheet.rows) lines.push_back(row.label + " | " + row.queuedLine + " | " + row.reasonText);
    std::sort(lines.begin(), lines.end());  // both queued in the same instant: either may come first
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Catatan Bu a | Masuk antrean baru saja · dicoba 6× | Belum berhasil terkirim setelah "
                         "beberapa percobaan. Aplikasi masih mencobanya otomatis setiap kali ada koneksi.",
                         "Catatan Bu b | Masuk antrean baru saja | Nota ini sudah ada"}));
    EXPECT_TRUE(sheet.retryAll);
    EXPECT_FALSE(sheet.canDiscard);
    EXPECT_TRUE(sheet.waitingLine.starts_with("1 catatan menunggu terkirim. Semuanya terkirim otomatis"));
    EXPECT_EQ(loadOutboxSheet(tx, std::string("a"), true, nowIso()).rows.size(), 1u) << "one record's badge";
    // With one stuck and one rejected record, the badge shows the rejected one and its message.
    auto badge = syncBadgeOf(loadStalledOutbox(tx));
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->state, "rejected");
    EXPECT_EQ(badge->tooltip, "Nota ini sudah ada");
    EXPECT_EQ(pruneSynced(tx, 60'000), 0) << "synced just now";
    // A zero age lets the record synced a moment ago go, which the call before kept.
    EXPECT_EQ(pruneSynced(tx, 0), 1);

    // Retrying b clears its attempts and its verdict and takes it out of the stalled set, so
    // `retryAllStalled` then finds only a.
    EXPECT_TRUE(retryOutboxRecord(tx, "b"));
    EXPECT_EQ(getOutboxRecord(tx, "b")->attempts, 0);
    EXPECT_FALSE(getOutboxRecord(tx, "b")->verdict);
    EXPECT_EQ(retryAllStalled(tx), 1) << "the stuck one";

    // The refusal for the cashier must leave d in place, or the owner's call after it would have
    // nothing to discard. d is merely pending, so a record need not be stalled to be discarded.
    auto refused = discardOutboxRecord(tx, "d", OutboxActor{"KASIR", "u2"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "hanya pemilik toko yang bisa menghapus catatan dari antrean");
    auto tombstone = discardOutboxRecord(tx, "d", OutboxActor{"OWNER", "u1"});
    ASSERT_TRUE(tombstone);
    EXPECT_EQ((*tombstone)["label"], "Catatan Bu d");
    EXPECT_EQ(listOutboxTombstones(tx).size(), 1u);
    EXPECT_FALSE(getOutboxRecord(tx, "d"));
    // An unknown id is a success holding null, not an error.
    EXPECT_TRUE(discardOutboxRecord(tx, "nope", OutboxActor{"OWNER", "u1"})->is_null());
  }));
  EXPECT_EQ(relativeTime("2026-12-15T10:00:00.000Z", "2026-12-15T10:00:30.000Z"), "baru saja");
  // 2 hours 59 minutes is rounded down to 2 hours.
  EXPECT_EQ(relativeTime("2026-12-15T10:00:00.000Z", "2026-12-15T12:59:00.000Z"), "2 jam lalu");
  EXPECT_EQ(relativeTime("2026-12-13T10:00:00.000Z", "2026-12-15T10:00:00.000Z"), "2 hari lalu");
  // A time that cannot be parsed gives a dash.
  EXPECT_EQ(relativeTime("kemarin", "2026-12-15T10:00:00.000Z"), "—");
}

namespace {

// A service that answers POST /sync/push through a function of the events it got.
class PushService {
 public:
  using Answer = std::function<std::pair<int, Json>(const Json& events)>;
  explicit PushService(Answer answer) : answer_(std::move(answer)) {
    server_.Post("/sync/push", [this](const httplib::Request& req, httplib::Response& res) {
      Json body = Json::parse(req.body);
      // The server handles requests on its own threads, so the lock covers both the list of batch
      // sizes and the answer function with whatever it captures.
      std::lock_guard lock(mutex_);
      batches.push_back(body["events"].size());
      auto [status, reply] = answer_(body["events"]);
      res.status = status;
      res.set_content(reply.dump(), "application/json");
    });
    // Binding happens before the thread starts, so the port is known for `url()`. The wait below
    // keeps a test from sending before the server listens.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    if (!lumbara::testing::waitUntil([&] { return server_.is_running(); }))
      throw std::runtime_error("the test server did not start");
  }
  ~PushService() {
    // Stopping makes the listening call return; without it the join would wait forever, and
    // destroying an unjoined thread ends the program.
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::size_t> batches;

 private:
  Answer answer_;
  std::mutex mutex_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// A device with a drainer and an open replica for tenant t1. The replica and the drainer are used
// through `on` or `run`, including their release in the destructor.
struct DrainDevice : lumbara::testing::TestDevice {
  explicit DrainDevice(const std::string& base) : TestDevice(base) {
    on([&] {
      drainer = std::make_unique<OutboxDrainer>(*api, *status, dir.path());
      replica = *replicas->openReplica("t1");
      (void)replica->write([](ReplicaTx& tx) {
        // The credential is stored before `hydrateDevice` is called on the replica, so the device
        // counts as registered when the drain starts.
        setDeviceCredential(tx, DeviceCredential{"dev-1", "rahasia", 1, "PC"});
      });
      status->hydrateDevice(*replica);
    });
  }
  ~DrainDevice() {
    on([&] {
      drainer.reset();
      replica.reset();
    });
  }
  void queue(int count) {
    registerNoteKind();
    on([&] {
      (void)replica->write([&](ReplicaTx& tx) {
        for (int i = 0; i < count; ++i) (void)enqueueEvent(tx, noteEvent("c" + std::to_string(i)));
      });
    });
  }
  Result<PushCounters> drain() { return run(drainer->drainOutbox(replica, DrainOptions(), CancellationToken())); }
  SyncSummary summary() {
    return on([&] { return *replica->read([](ReplicaTx& tx) { return loadSyncSummary(tx); }); });
  }
  std::unique_ptr<OutboxDrainer> drainer;
  ReplicaHandle replica;
};

Json acceptAll(const Json& events) {
  Json results = Json::array();
  for (const auto& event : events) results.push_back({{"id", event["id"]}, {"status", "accepted"}});
  return {{"results", results}};
}

}  // namespace

TEST(OutboxDrain, ARefusedBatchIsResentOneByOne) {
  PushService service([](const Json& events) -> std::pair<int, Json> {
    // The 50 events fit one chunk, which is refused for its size. Then follow 50 single sends, so
    // 1 + 50 = 51 batches, and all 50 records are still pushed.
    if (events.size() > 1) return {422, Json{{"error", "Data tidak valid"}}};
    return {200, acceptAll(events)};
  });
  DrainDevice device(service.url());
  device.queue(50);
  auto counters = device.drain();
  ASSERT_TRUE(counters) << counters.error().message;
  EXPECT_EQ(counters->pushed, 50);
  EXPECT_EQ(counters->batches, 51);
  EXPECT_EQ(counters->remaining, 0);
  ASSERT_EQ(service.batches.size(), 51u);
  EXPECT_EQ(service.batches[0], 50u);
  EXPECT_EQ(service.batches[1], 1u);
}

TEST(OutboxDrain, OmittedResultsRejectionsAndTransportFailures) {
  bool offline = false;
  PushService service([&](const Json& events) -> std::pair<int, Json> {
    if (offline) return {503, Json{{"error", "Sedang pemeliharaan"}}};
    Json results = Json::array();
    for (const auto& event : events) {
      // An event missing from the results counts as a failed attempt, not as accepted or rejected.
      if (event["id"] == "c0") continue;  // never answered
      if (event["id"] == "c1")
        results.push_back({{"id", "c1"}, {"status", "rejected"}, {"reason", "duplikat"}, {"message", "Sudah ada"}});
      else
        results.push_back({{"id", event["id"]}, {"status", "accepted"}});
    }
    return {200, {{"results", results}}};
  });
  DrainDevice device(service.url());
  device.queue(3);
  std::int64_t stuck = 0;
  // The first drain sends c0, c1 and c2; c1 is rejected and c2 accepted. The other four send only
  // c0, which gives the batch sizes 3, 1, 1, 1, 1.
  for (int i = 0; i < 5; ++i) {
    auto counters = device.drain();
    ASSERT_TRUE(counters);
    stuck += counters->stuck;
  }
  EXPECT_EQ(stuck, 1) << "the fifth omission makes it stuck";
  auto summary = device.summary();
  EXPECT_EQ(summary.stuck, 1);
  EXPECT_EQ(summary.rejected, 1);
  EXPECT_EQ(service.batches, (std::vector<std::size_t>{3, 1, 1, 1, 1})) << "rejected records are not sent again";

  // A server failure leaves the records pending with their attempts, and says so.
  offline = true;
  auto failed = device.drain();
  // Unlike a rejection or an omission, a 503 makes the whole drain return an error.
  ASSERT_FALSE(failed);
  auto after = device.summary();
  EXPECT_EQ(after.syncing, 0) << "released, attempts kept";
  // The two are c0, stuck, and c1, rejected.
  EXPECT_EQ(after.outstanding, 2);
}

TEST(OutboxDrain, ASecondDrainAtOnceIsBusy) {
  // The drain ends at the lock before it needs the service, so no server is started here.
  DrainDevice device("http://127.0.0.1:9");
  device.queue(1);
  // Another program holds this store's outbox lock.
  int fd = ::open((device.dir.path() / "lumbara.outbox.t1").c_str(), O_RDWR | O_CREAT, 0600);
  // A flock belongs to the open file description, so this one conflicts with the drainer's own
  // open of the file even inside one process.
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  auto busy = device.drain();
  ::close(fd);
  // Busy is a successful result with `ran` false, so callers must look at the counters and not
  // only at the error.
  ASSERT_TRUE(busy);
  EXPECT_FALSE(busy->ran);
  EXPECT_EQ(busy->reason, "busy");
}
