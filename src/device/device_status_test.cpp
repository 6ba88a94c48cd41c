/*
 * Runs the device's standing end to end against a fake HTTP service: token refresh, refusals, the
 * device-id header and the offline grace. A typical test registers routes, starts the service,
 * builds a Device on its address and then compares three places: the returned outcome, the
 * in-memory status and the replica. Code that touches the status store, the token store or the
 * replica goes through `on`, because those objects belong to the core loop, while a refresh is
 * started from the test's own thread. The grace test needs neither service nor device, as it
 * passes a fixed time to a free function.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <thread>

#include "base/test_support.hpp"
#include "contract/service_contract.hpp"
#include "device/credential.hpp"
#include "device/device_fixture.hpp"
#include "device/device_status.hpp"
#include "selling/nota.hpp"
#include "store/replica_meta.hpp"

using namespace lumbara;
using lumbara::testing::FakeService;
using lumbara::testing::TempDir;

namespace {

// A device with a credential for t1 and a receipt counter at 17.
struct Device : lumbara::testing::TestDevice {
  // Kept so that tests can read or change the very replica the status was loaded from.
  ReplicaHandle replica;
  explicit Device(const std::string& base) : TestDevice(base) {
    on([&] {
      replica = *replicas->openReplica("t1");
      (void)replica->write([](ReplicaTx& tx) {
        setDeviceCredential(tx, {"dev-1", "rahasia", 2, "Kasir depan"});
        writeRaw(tx, meta::NOTA_COUNTER, "17");
      });
      // Must follow the write: the status is filled from the replica's meta, so hydrating earlier
      // would leave the device unregistered.
      status->hydrateDevice(*replica);
    });
  }
  RefreshOutcome refresh() { return run(status->refreshDeviceToken()); }
};

void replyJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

}  // namespace

TEST(DeviceRefresh, SuccessStoresTheTokenAndTheDevicesSlot) {
  FakeService service;
  service.route("POST", std::string(contract::AUTH_REFRESH), [](const httplib::Request& req, auto& res) {
    Json body = Json::parse(req.body);
    // A wrong id or secret is answered with 400, so a badly built request shows up as an outcome
    // other than Refreshed.
    if (body["deviceId"] != "dev-1" || body["secret"] != "rahasia") return replyJson(res, 400, {{"error", "bad"}});
    // The slot differs from the stored one (5 against 2) and the name is empty, so the checks
    // below can tell a taken value from a kept one.
    replyJson(res, 200,
              {{"token", "new-token"},
               {"role", {{"id", "r1"}, {"name", "Kasir"}, {"code", "KASIR"}, {"policyIds", Json::array()}}},
               {"device", {{"deviceId", "dev-1"}, {"slot", 5}, {"name", ""}}}});
  });
  service.start();
  Device device(service.baseUrl());
  device.on([&] {
    device.tokens->set("old-token");
    // Puts a block in place first; without it the later check that `blocked` is empty would pass
    // even if a refresh never cleared it.
    ApiError refusedBefore = errorFor(403, Json{{"error", "Perangkat dicabut oleh pemilik"}});
    EXPECT_EQ(device.status->noteDeviceRefused(refusedBefore), "revoked");
  });

  RefreshOutcome outcome = device.refresh();
  ASSERT_EQ(outcome.kind, RefreshKind::Refreshed);
  EXPECT_EQ(outcome.token, "new-token");
  ASSERT_TRUE(outcome.role);
  EXPECT_EQ(outcome.role->name, "Kasir");
  EXPECT_EQ(device.on([&] { return device.tokens->get(); }), "new-token");

  // A token was in the store when the request went out, so a missing header means it was left out
  // on purpose.
  auto seen = service.requests().at(0);
  EXPECT_FALSE(seen.has("Authorization")) << "refresh goes without a session token";

  DeviceStatus status = device.on([&] { return device.status->get(); });
  EXPECT_EQ(status.slot, 5);
  EXPECT_EQ(status.name, "Kasir depan") << "an empty name keeps the stored one";
  EXPECT_EQ(status.blocked, std::nullopt);
  EXPECT_TRUE(status.lastMeAt);
  // The status alone is not enough: slot and last contact must also be in the replica, or the next
  // hydrate would bring back the old values.
  device.on([&] {
    (void)device.replica->read([](ReplicaTx& tx) {
      EXPECT_EQ(getDeviceSlot(tx), 5);
      EXPECT_TRUE(getLastMeAt(tx));
      EXPECT_EQ(getNotaCounter(tx), 17) << "a refresh does not touch the receipt counter";
    });
  });
}

TEST(DeviceRefresh, RefusedCredentialIsDeletedAndTheReasonKept) {
  struct Case {
    int status;
    std::string message;
    RefreshKind kind;
    std::optional<std::string> blocked;
    bool credentialKept;
  };
  // The capitals in the first message show that the match ignores case. The 500 row is the
  // counterpart: a failing service says nothing about the credential, so the device stays
  // registered and unblocked.
  for (const auto& c : std::vector<Case>{
           {401, "Perangkat ini sudah DICABUT", RefreshKind::Dead, "revoked", false},
           {401, "Kredensial perangkat kedaluwarsa", RefreshKind::Dead, "expired", false},
           {401, "Tidak dikenal", RefreshKind::Dead, "unknown", false},
           {500, "Rusak", RefreshKind::Failed, std::nullopt, true},
       }) {
    FakeService service;
    service.route("POST", std::string(contract::AUTH_REFRESH), [&](auto&, auto& res) {
      replyJson(res, c.status, {{"error", c.message}});
    });
    service.start();
    Device device(service.baseUrl());
    int unauthorized = 0;
    // Counts calls of the global handler, which a 401 would normally trigger; the three refused
    // cases must leave it at 0.
    device.on([&] { device.api->setUnauthorizedHandler([&] { ++unauthorized; }); });

    RefreshOutcome outcome = device.refresh();
    EXPECT_EQ(outcome.kind, c.kind) << c.message;
    DeviceStatus status = device.on([&] { return device.status->get(); });
    EXPECT_EQ(status.blocked, c.blocked) << c.message;
    // `registered()` needs both id and slot, so it turns false once the credential is gone.
    EXPECT_EQ(status.registered(), c.credentialKept) << c.message;
    device.on([&] {
      (void)device.replica->read([&](ReplicaTx& tx) {
        EXPECT_EQ(getDeviceCredential(tx).has_value(), c.credentialKept) << c.message;
        EXPECT_EQ(getNotaCounter(tx), 17) << "the receipt counter survives";
      });
    });
    if (c.kind == RefreshKind::Dead) EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(unauthorized, 0) << "refresh keeps the global 401 handler out";
  }
}

TEST(DeviceRefresh, OfflineAndUnregistered) {
  // Nothing is expected to listen on port 1 of the local host, so the connection is refused
  // without a wait.
  Device offline("http://127.0.0.1:1");
  EXPECT_EQ(offline.refresh().kind, RefreshKind::Offline);
  EXPECT_TRUE(offline.on([&] { return offline.status->get().registered(); }));

  // Only the replica is changed and no hydrate follows, so the refresh has to look at the stored
  // credential and not rely on the loaded status.
  offline.on([&] { (void)offline.replica->write([](ReplicaTx& tx) { clearDeviceCredential(tx); }); });
  EXPECT_EQ(offline.refresh().kind, RefreshKind::Unregistered);
  offline.on([&] { offline.replicas->closeReplica(); });
  EXPECT_EQ(offline.refresh().kind, RefreshKind::Unregistered) << "no open replica";
}

TEST(DeviceRefresh, ConcurrentCallersShareOneRequest) {
  FakeService service;
  std::atomic<int> calls{0};
  service.route("POST", std::string(contract::AUTH_REFRESH), [&](auto&, auto& res) {
    // The call number goes into the token, so a caller served by a second request would hold
    // "token-2" and fail the comparison.
    int n = ++calls;
    // Keeps the first request open long enough for the other threads to arrive while it is still
    // in flight.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    replyJson(res, 200, {{"token", "token-" + std::to_string(n)}});
  });
  service.start();
  Device device(service.baseUrl());

  std::vector<RefreshOutcome> outcomes(4);
  std::vector<std::thread> threads;
  // Each thread writes its own element, and the vector is sized beforehand, so the references stay
  // valid and no lock is needed.
  for (auto& outcome : outcomes) threads.emplace_back([&] { outcome = device.refresh(); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(calls.load(), 1);
  for (const auto& outcome : outcomes) EXPECT_EQ(outcome.token, "token-1");

  device.refresh();
  EXPECT_EQ(calls.load(), 2) << "a later call starts a new refresh";
}

TEST(DeviceStatus, RefusalsByTheServiceAndTheDeviceIdProvider) {
  struct Case {
    int status;
    std::string message;
    std::optional<std::string> reason;
  };
  FakeService service;
  service.route("GET", "/x", [](auto&, auto& res) { res.status = 204; });
  service.start();
  Device device(service.baseUrl());
  // A 403 counts as a device refusal only for some messages: "Tidak punya izin" is a plain lack of
  // permission and must not block the device.
  for (const auto& c : std::vector<Case>{
           {403, "Perangkat DICABUT", "revoked"},
           {403, "Perangkat belum terdaftar", "unknown"},
           {403, "Tidak punya izin", std::nullopt},
           {401, "Perangkat dicabut", std::nullopt},  // only forbidden answers count here
       }) {
    device.on([&] {
      // A block outlasts the call that set it, so without this the "revoked" of an earlier row
      // would still be there when a later row expects nothing.
      device.status->clearDeviceBlock();
      EXPECT_EQ(device.status->noteDeviceRefused(errorFor(c.status, Json{{"error", c.message}})), c.reason)
          << c.message;
      EXPECT_EQ(device.status->get().blocked, c.reason) << c.message;
    });
  }

  // A second store on the same client takes over as provider. It has not been hydrated, so it has
  // no id to offer for the first request.
  auto fresh = device.on([&] {
    auto status = std::make_unique<DeviceStatusStore>(device.loop, *device.api, *device.tokens, *device.replicas);
    status->installAsDeviceIdProvider();
    return status;
  });
  runOnLoop(device.loop, device.api->apiResult("/x"));
  device.on([&] { fresh->hydrateDevice(*device.replica); });
  runOnLoop(device.loop, device.api->apiResult("/x"));
  auto seen = service.requests();
  EXPECT_FALSE(seen.at(0).has("X-Device-Id")) << "not hydrated yet";
  EXPECT_EQ(seen.at(1).header("X-Device-Id"), "dev-1");
  // `fresh` is declared after `device` and is destroyed first; handing the role back keeps the
  // client from calling into a store that no longer exists.
  device.on([&] { device.status->installAsDeviceIdProvider(); });  // before `fresh` goes
}

TEST(DeviceStatus, OfflineGraceCountsWholeDaysSinceTheLastContact) {
  auto now = *parseInstant("2026-12-15T12:00:00.000Z");
  struct Case {
    std::optional<std::string> last;
    std::int64_t offline, left;
    bool warn, locked;
  };
  // Days are whole 24-hour spans, rounded down: 1 November 00:00 to 15 December 12:00 is 44.5 days
  // and gives 44. One millisecond short of a day is still 0, and the days left stop at 0.
  for (const auto& c : std::vector<Case>{
           {std::nullopt, 0, 7, false, false},
           {"not a date", 0, 7, false, false},
           {"2026-12-16T12:00:00.000Z", 0, 7, false, false},  // a clock set back: never negative
           {"2026-12-14T12:00:00.001Z", 0, 7, false, false},  // 23:59:59.999 ago
           {"2026-12-10T12:00:00.000Z", 5, 2, true, false},
           {"2026-12-09T12:00:00.000Z", 6, 1, true, false},
           {"2026-12-08T12:00:00.000Z", 7, 0, true, true},
           {"2026-11-01T00:00:00.000Z", 44, 0, true, true},
       }) {
    GraceStatus grace = graceStatus(c.last, now);
    EXPECT_EQ(grace.daysOffline, c.offline) << c.last.value_or("none");
    EXPECT_EQ(grace.daysLeft, c.left) << c.last.value_or("none");
    EXPECT_EQ(grace.warn, c.warn) << c.last.value_or("none");
    EXPECT_EQ(grace.locked, c.locked) << c.last.value_or("none");
  }
}
