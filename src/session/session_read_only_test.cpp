/*
 * Opens, refreshes and ends read-only views on a test device that talks to a local HTTP service
 * with one valid link code. ViewService answers the exchange with a token and /me with the
 * matching view; a test sets the expiry or swaps a handler to choose how the view ends. Work on
 * the session and the replicas goes through the device's loop with on() or run(). The ending is
 * then judged by the reasons in viewsEnded and by what is left on the device.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "contract/token_fixture.hpp"
#include "session/session_fixture.hpp"
#include "sync/outbox.hpp"

using namespace lumbara;
using namespace lumbara::testing;

namespace {

// The service's side of one view: code "kode-1" opens view v1 of store t1, until `expiresAt`.
struct ViewService : AuthService {
  // The claims imp and ro make the token a view's token; the name in "by" and the expiry travel
  // only in the view object.
  explicit ViewService(Instant expiresAt) {
    const std::string token = jwt({{"tid", "t1"}, {"sub", "u1"}, {"imp", "v1"}, {"ro", true}});
    const Json view = {{"sessionId", "v1"}, {"by", "Rina"}, {"expiresAt", isoInstant(expiresAt)}};
    handlers["/auth/impersonation/exchange"] = [token, view](const httplib::Request& req, httplib::Response& res) {
      if (Json::parse(req.body).value("code", "") != "kode-1")
        return answer(res, 401, {{"error", "Kode tidak berlaku"}});
      answer(res, 200, {{"token", token}, {"tenantId", "t1"}, {"impersonation", view}});
    };
    handlers["/me"] = [view](const httplib::Request&, httplib::Response& res) {
      Json me = meOf("t1");
      me["impersonation"] = view;
      answer(res, 200, me);
    };
  }
  // Matches on the start of a recorded call, such as "POST /customers"; each match adds 1.
  int count(std::string_view prefix) {
    int n = 0;
    for (const auto& call : calls) n += call.starts_with(prefix);
    return n;
  }
};

bool fileExists(const std::filesystem::path& file) {
  // The error_code overload makes a failed lookup read as absent instead of throwing.
  std::error_code ec;
  return std::filesystem::exists(file, ec);
}

}  // namespace

TEST(ReadOnlySession, AViewReadsItsOwnCopyWritesNothingAndLeavesNothingBehind) {
  ViewService service(nowInstant() + std::chrono::hours(1));
  SessionDevice device(service.url());
  device.holdStore("t1", "t1");
  // The window's own sign-in, without imp or ro; it must survive the view.
  device.on([&] { device.tokens->set(jwt({{"tid", "t1"}, {"sub", "u1"}})); });
  const auto viewFile = device.on([&] { return device.replicas->fileFor("lumbara-imp-v1"); });

  auto opened = device.run(device.session->startImpersonation("kode-1"));
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_EQ(opened->status, "authenticated");
  EXPECT_TRUE(opened->impersonating);
  EXPECT_EQ(opened->tourSeenAt, "1970-01-01T00:00:00.000Z") << "no tour for a visitor";
  EXPECT_EQ(device.syncedFor, "t1");
  EXPECT_FALSE(device.drainAttached);
  device.on([&] {
    auto replica = device.replicas->getOpenReplica();
    ASSERT_TRUE(replica);
    EXPECT_EQ(replica->name(), "lumbara-imp-v1");
    // The store's own copy holds one item, as the last check of this test shows, so 0 means the
    // view opened a separate replica.
    EXPECT_EQ(*replica->read([](ReplicaTx& tx) { return tx.count("items"); }), 0) << "not the store's own copy";
    auto view = device.session->impersonation();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->by, "Rina");
    EXPECT_EQ(device.session->sweepImpersonationReplicas(), 0) << "this window's view is its own";
  });

  // Writes: a request never leaves the device, a queued record is refused before anything is kept.
  ApiResult posted = device.post("/customers", {{"name", "Budi"}});
  EXPECT_EQ(posted.status, 403);
  EXPECT_EQ(posted.error->message, "Mode lihat saja");
  EXPECT_EQ(service.count("POST /customers"), 0);
  device.on([&] {
    auto queued = device.replicas->getOpenReplica()->write([](ReplicaTx& tx) {
      return enqueueEvent(tx, {{"id", "c1"}, {"kind", "customer.create"}, {"customer", {{"id", "c1"}}}});
    });
    ASSERT_FALSE(queued);
    EXPECT_EQ(queued.error().message, "Mode lihat saja");
    EXPECT_EQ(*countOutstanding(*device.replicas->getOpenReplica()), 0);
  });

  // Two openings at once with the same code share one exchange.
  std::atomic<int> reopened = 0;
  // Both are spawned within one loop task, so the second finds the first's exchange still under
  // way. With the opening at the start that makes 1 + 1 = 2 requests.
  device.on([&] {
    for (int i = 0; i < 2; ++i)
      device.loop.spawn(device.session->startImpersonation("kode-1"),
                        [&](Result<SessionState> state) { reopened += state.has_value(); });
  });
  EXPECT_TRUE(lumbara::testing::waitUntil([&] { return reopened >= 2; }));
  EXPECT_EQ(reopened, 2);
  EXPECT_EQ(service.count("POST /auth/impersonation/exchange"), 2) << "the first opening and one more";
  // The service hands out the same token again, so reopening skips the teardown and the file
  // stays.
  EXPECT_TRUE(fileExists(viewFile));

  device.on([&] { device.session->endImpersonation("keluar"); });
  EXPECT_EQ(device.viewsEnded, std::vector<std::string>{"keluar"});
  EXPECT_FALSE(fileExists(viewFile));
  EXPECT_TRUE(device.drainAttached);
  device.on([&] {
    EXPECT_FALSE(device.session->impersonation());
    EXPECT_TRUE(loadViewLooks(device.local).empty());
    // The qualified name is needed since SessionDevice's own session, the manager, hides the
    // base's storage of that name.
    EXPECT_FALSE(device.TestDevice::session.getItem(storage_keys::IMPERSONATION_TOKEN));
  });
  // The store's own session and copy come back untouched.
  SessionState own = device.run(device.session->refresh());
  EXPECT_EQ(own.status, "authenticated");
  EXPECT_FALSE(own.impersonating);
  device.on([&] {
    EXPECT_EQ(*device.replicas->openReplica("t1").value()->read([](ReplicaTx& tx) { return tx.count("items"); }), 1);
  });
}

TEST(ReadOnlySession, AUsedCodeOpensNothingAndAnExpiredViewEndsByItself) {
  // The 300 ms run from here, not from the opening, and the two refused openings use up part of
  // them. If they run out early, the timer gets a wait of 0 and still ends the view.
  ViewService service(nowInstant() + std::chrono::milliseconds(300));
  SessionDevice device(service.url());

  auto refused = device.run(device.session->startImpersonation("kode-lama"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().detail["status"], 401);
  auto empty = device.run(device.session->startImpersonation("  "));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message, "Tautan lihat-saja tidak lengkap.");
  device.on([&] {
    // Neither refusal may create a database or a stored view: the 401 fails before any of that,
    // and a blank code does not become a request.
    EXPECT_TRUE(device.replicas->listNamespaces().empty());
    EXPECT_FALSE(device.session->impersonation());
  });

  ASSERT_TRUE(device.run(device.session->startImpersonation("kode-1")));
  const auto viewFile = device.on([&] { return device.replicas->fileFor("lumbara-imp-v1"); });
  EXPECT_TRUE(lumbara::testing::waitUntil([&] { return !device.on([&] { return device.viewsEnded.empty(); }); }));
  EXPECT_EQ(device.on([&] { return device.viewsEnded; }), std::vector<std::string>{"berakhir"});
  EXPECT_FALSE(fileExists(viewFile));
  // Ending drops the read-only token, and this device was given no other.
  EXPECT_EQ(device.run(device.session->refresh()).status, "anonymous") << "no session of its own";
}

TEST(ReadOnlySession, AViewTheServiceNoLongerAcceptsEnds) {
  ViewService service(nowInstant() + std::chrono::hours(1));
  SessionDevice device(service.url());
  ASSERT_TRUE(device.run(device.session->startImpersonation("kode-1")));
  // Swapped after the opening, so the first /me succeeded and the refresh is what meets the 401,
  // which ends the view with the same reason as an expiry.
  service.handlers["/me"] = [](const httplib::Request&, httplib::Response& res) {
    answer(res, 401, {{"error", "Sesi lihat saja sudah diakhiri"}});
  };
  (void)device.run(device.session->refresh());
  EXPECT_EQ(device.on([&] { return device.viewsEnded; }), std::vector<std::string>{"berakhir"});
  device.on([&] { EXPECT_TRUE(device.replicas->listNamespaces().empty()); });
}

// terminate() on a view is expected to end it with the refusal reason, not the expiry one, and to
// remove its copy too.
TEST(ReadOnlySession, TerminatingAViewEndsItAsRefused) {
  ViewService service(nowInstant() + std::chrono::hours(1));
  SessionDevice device(service.url());
  ASSERT_TRUE(device.run(device.session->startImpersonation("kode-1")));
  device.on([&] { device.session->terminate(); });
  EXPECT_EQ(device.on([&] { return device.viewsEnded; }), std::vector<std::string>{"ditolak"});
  device.on([&] {
    EXPECT_FALSE(device.session->impersonation());
    EXPECT_TRUE(device.replicas->listNamespaces().empty()) << "the view's copy is gone";
  });
}
