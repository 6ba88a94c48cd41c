/*
 * Runs session code against a real HTTP server on the loopback address. AuthService finds a
 * handler by request path and records each call, while `answer` and `meOf` help handlers build
 * their JSON replies. SessionDevice creates a SessionManager on the device's loop and gives it
 * hooks that write to plain fields. A test sets handlers, seeds a store with `holdStore` if it
 * needs one, calls `resolve`, then checks the state, the fields and the recorded calls.
 */
#pragma once
// For tests: a service answering a device's session requests from handlers the test sets, and a
// device whose session manager reports what it asks of sync and the window.
#include <gtest/gtest.h>

#include <httplib.h>
#include "base/test_support.hpp"

#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "device/credential.hpp"
#include "device/device_fixture.hpp"
#include "session/policy_snapshot.hpp"
#include "session/session.hpp"
#include "store/replica_meta.hpp"

namespace lumbara::testing {
// A service answering the session's requests from handlers the test sets.
class AuthService {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  AuthService() {
    auto route = [this](const httplib::Request& req, httplib::Response& res) {
      // The handler is copied under the lock and called after it is released, so a slow handler
      // does not hold up other requests.
      Handler handler;
      {
        std::lock_guard lock(mutex_);
        // Recorded before the lookup, so unanswered paths appear too. An entry reads like "GET /me
        // Bearer abc"; without the header it ends in a space.
        calls.push_back(req.method + " " + req.path + " " + req.get_header_value("Authorization"));
        if (auto found = handlers.find(req.path); found != handlers.end()) handler = found->second;
      }
      if (handler) return handler(req, res);
      res.status = 404;
    };
    server_.Get(".*", route);
    server_.Post(".*", route);
    // Binding before the thread starts means the port is already known when `url` is first called.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // The destructor's stop must reach a running server, or its join would wait forever.
    if (!lumbara::testing::waitUntil([&] { return server_.is_running(); }))
      throw std::runtime_error("the test server did not start");
  }
  ~AuthService() {
    // Stopping comes first because the thread returns only once listening ends.
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::map<std::string, Handler> handlers;
  std::vector<std::string> calls;

 private:
  std::mutex mutex_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

inline void answer(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

// The user is "u1" for every tenant, so answers for two tenants describe one person with two
// stores. Tests change other fields on the returned object.
inline Json meOf(const std::string& tenant, const std::string& role = "OWNER") {
  return {{"userId", "u1"},
          {"tenantId", tenant},
          {"roleId", "r1"},
          {"tokoName", "Toko Ani"},
          {"role", role},
          {"policies", Json::array()},
          {"email", "ani@contoh.id"},
          {"name", "Ani"},
          {"tourSeenAt", nullptr},
          {"emailVerifiedAt", "2026-12-01T00:00:00.000Z"},
          {"hasPassword", true}};
}

struct SessionDevice : lumbara::testing::TestDevice {
  explicit SessionDevice(const std::string& base) : TestDevice(base) {
    // The session manager belongs to the core loop, so it is built and installed there.
    on([&] {
      SessionHooks hooks;
      hooks.startSync = [this](const std::string& tenant) { syncedFor = tenant; };
      hooks.stopSync = [this] { syncedFor.clear(); };
      hooks.credentialMinted = [this](ReplicaTx&) { ++minted; };
      hooks.attachOutboxDrain = [this](bool attached) { drainAttached = attached; };
      hooks.viewEnded = [this](const std::string& reason) { viewsEnded.push_back(reason); };
      // `TestDevice::session` needs its qualifier because this struct's own `session` hides it.
      session =
          std::make_unique<SessionManager>(loop, *api, *tokens, *status, *replicas, local, TestDevice::session, hooks);
      session->install();
    });
  }
  ~SessionDevice() {
    // The loop stops before the session is destroyed, and the reset is explicit so that it happens
    // while `teardown` is in scope.
    loop.shutdown();
    ScopedSequenceTeardown teardown;
    session.reset();
  }
  // A store this device has worked in: its cached session and device credential.
  void holdStore(const std::string& tenant, const std::string& cachedTenant, int daysSinceContact = 0) {
    on([&] {
      auto replica = *replicas->openReplica(tenant);
      ASSERT_TRUE(replica->write([&](ReplicaTx& tx) {
        setPolicySnapshot(tx, PolicySnapshot{"u1",
                                             cachedTenant,
                                             "r1",
                                             "OWNER",
                                             "Ani",
                                             "ani@contoh.id",
                                             "Toko Ani",
                                             {},
                                             std::nullopt,
                                             std::nullopt,
                                             std::nullopt});
        setDeviceCredential(tx, DeviceCredential{"dev-1", "rahasia-perangkat", 2, "Kasir depan"});
        // With daysSinceContact 8 the last contact lies beyond the seven-day offline limit; with 0
        // it is now.
        touchLastMeAt(tx, isoInstant(nowInstant() - std::chrono::days(daysSinceContact)));
        tx.put("items", {{"id", "i1"}, {"name", "Beras"}});
      }));
      // Leaves the data on the device with no replica open.
      replicas->closeReplica();
    });
  }
  SessionState resolve() { return run(session->refresh()); }
  std::unique_ptr<SessionManager> session;
  // The tenant sync was last started for; empty once sync has stopped.
  std::string syncedFor;
  int minted = 0;
  bool drainAttached = true;
  std::vector<std::string> viewsEnded;
};

}  // namespace lumbara::testing
