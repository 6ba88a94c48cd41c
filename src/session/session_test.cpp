/*
 * Drives sign-in, sign-out, offline opening and store switching on a test device against a local
 * HTTP service whose handlers each test scripts. A typical test gives the device a store copy and
 * a token, resolves the session, and then checks the state, the calls the service recorded and the
 * rows left in the replica. The permission, shell view and form tests need no service: they feed
 * hand-built states and forms to plain functions, often through a table of cases. Handlers must be
 * in place before the request that needs them is sent.
 */
#include "session/session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "contract/token_fixture.hpp"
#include "customers/customer_outbox_kind.hpp"
#include "device/credential.hpp"
#include "session/auth_forms.hpp"
#include "session/permissions.hpp"
#include "session/policy_snapshot.hpp"
#include "session/session_fixture.hpp"
#include "session/store_switch.hpp"
#include "session/tenant_hint.hpp"
#include "shell/shell_view.hpp"
#include "store/replica_meta.hpp"
#include "sync/outbox.hpp"

using namespace lumbara;
using namespace lumbara::testing;

// Resolves four devices against an address with no service, so the outcome depends on the token,
// the copy and whose session is cached.
TEST(Session, WithoutTheServiceTheStoreOpensFromItsCachedSession) {
  struct Case {
    const char* name;
    bool token, replica;
    const char* cachedTenant;
    // The last column is compared with reason for offline and with source otherwise; anonymous has
    // neither, so it is empty.
    std::string status, reasonOrSource;
  };
  const Case cases[] = {
      {"no token", false, false, "t1", "anonymous", ""},
      {"cached session of the token's store", true, true, "t1", "authenticated", "cache"},
      {"cached session of another store", true, true, "t2", "offline", "no-session"},
      {"no copy of the store on this device", true, false, "t1", "offline", "no-replica"},
  };
  for (const auto& c : cases) {
    SessionDevice device("http://127.0.0.1:9");  // nothing answers there
    // The two arguments differ in the third case: the copy is t1's, but the session cached in it
    // names t2, so it must not be used for a t1 token.
    if (c.replica) device.holdStore("t1", c.cachedTenant);
    if (c.token) device.on([&] { device.tokens->set(jwt({{"tid", "t1"}, {"sub", "u1"}})); });
    SessionState state = device.resolve();
    EXPECT_EQ(state.status, c.status) << c.name;
    EXPECT_EQ(c.status == "offline" ? state.reason.value_or("") : state.source.value_or(""), c.reasonOrSource)
        << c.name;
    if (state.authenticated()) {
      EXPECT_EQ(state.session->tokoName, "Toko Ani");
      EXPECT_TRUE(state.emailVerified) << "always true from the cache";
      EXPECT_EQ(device.syncedFor, "t1") << "sync starts for the cached store";
    }
  }
}

TEST(Session, A401IsCuredByTheDeviceCredentialWithoutSigningInAgain) {
  AuthService service;
  // The claim n is there to make the two tokens differ, so the handler can tell them apart.
  std::string stale = jwt({{"tid", "t1"}, {"sub", "u1"}, {"n", 1}}),
              renewed = jwt({{"tid", "t1"}, {"sub", "u1"}, {"n", 2}});
  // /me takes only the renewed token. The stale one gets a 401, the session presents the device
  // credential to /auth/refresh, stores the new token and asks again.
  service.handlers["/me"] = [&](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Authorization") == "Bearer " + renewed) return answer(res, 200, meOf("t1"));
    answer(res, 401, {{"error", "Sesi berakhir"}});
  };
  service.handlers["/auth/refresh"] = [&](const httplib::Request& req, httplib::Response& res) {
    Json body = Json::parse(req.body);
    // The id and secret must be those that holdStore put into the t1 copy.
    if (body["deviceId"] != "dev-1" || body["secret"] != "rahasia-perangkat") return answer(res, 401, {{"error", "x"}});
    answer(res, 200, {{"token", renewed}, {"device", {{"deviceId", "dev-1"}, {"slot", 2}, {"name", "Kasir depan"}}}});
  };
  SessionDevice device(service.url());
  device.holdStore("t1", "t1");
  device.on([&] { device.tokens->set(stale); });
  SessionState state = device.resolve();
  EXPECT_EQ(state.status, "authenticated");
  EXPECT_EQ(state.source, "server");
  EXPECT_EQ(device.on([&] { return device.tokens->get(); }), renewed);
  for (const auto& call : service.calls) EXPECT_FALSE(call.starts_with("POST /auth/login")) << call;
}

// A counter left running: the seven days count from the last contact even for a session the service
// answered, and the lock lifts once the service answers again.
TEST(Session, SevenDaysWithoutTheServiceLockEvenASessionResolvedOnline) {
  AuthService service;
  // Atomic since the handler reads it on the server's thread while the test changes it.
  std::atomic<bool> reachable = true;
  service.handlers["/me"] = [&](const httplib::Request&, httplib::Response& res) {
    if (reachable) return answer(res, 200, meOf("t1"));
    answer(res, 503, {{"error", "sedang gangguan"}});
  };
  SessionDevice device(service.url());
  device.holdStore("t1", "t1");
  device.on([&] { device.tokens->set(jwt({{"tid", "t1"}, {"sub", "u1"}})); });
  ASSERT_EQ(device.resolve().source, "server");
  // From here /me answers 503, which must count as no contact with the service.
  reachable = false;
  // Moves the last contact back in the replica, then has the status reload it, because the grace
  // given to the shell comes from the status and not from the replica directly.
  auto lastContact = [&](int daysAgo) {
    device.on([&] {
      auto replica = device.replicas->getOpenReplica();
      ASSERT_TRUE(replica);
      ASSERT_TRUE(replica->write(
          [&](ReplicaTx& tx) { touchLastMeAt(tx, isoInstant(nowInstant() - std::chrono::days(daysAgo))); }));
      device.status->hydrateDevice(*replica);
    });
  };
  auto tick = [&] {  // the shell's tick: the check, then the view it draws
    return device.on([&] {
      device.session->recheckOfflineLimit();
      return shellViewFor(device.session->state(), device.status->get().grace(), 0, std::nullopt).view;
    });
  };
  auto meCalls = [&] {
    return std::ranges::count_if(service.calls, [](const auto& c) { return c.starts_with("GET /me"); });
  };

  lastContact(6);
  // Counted before the tick, to show that day 6 sends no /me at all.
  const auto asked = meCalls();
  EXPECT_EQ(tick(), "shell") << "day 6 works";
  EXPECT_EQ(meCalls(), asked) << "nothing to check before the limit";

  lastContact(7);
  // This first tick only starts the check. The 503 turns the source from server to cache a little
  // later, and the next tick can then lock, since a session answered by the server does not lock.
  tick();
  ASSERT_TRUE(lumbara::testing::waitUntil(
      [&] { return device.on([&] { return device.session->state().source; }) == "cache"; }));
  EXPECT_EQ(tick(), "locked") << "day 7 locks";

  reachable = true;
  EXPECT_EQ(device.resolve().source, "server") << "\"Coba Hubungkan\"";
  EXPECT_EQ(tick(), "shell") << "the service answered: unlocked";
}

TEST(Session, SignInAdoptsTheNewDeviceCredentialAndSignOutKeepsWhatWaits) {
  registerCustomerOutboxKind();  // a record waits in the outbox
  AuthService service;
  std::string token = jwt({{"tid", "t1"}, {"sub", "u1"}});
  Json presented;
  service.handlers["/auth/login"] = [&](const httplib::Request& req, httplib::Response& res) {
    Json body = Json::parse(req.body);
    // Keeps what the client sent as its device, to check below that a first sign-in has none and a
    // later one presents it.
    presented = body["device"];
    if (body["password"] != "rahasia123") return answer(res, 401, {{"error", "Email atau kata sandi salah"}});
    answer(res, 200,
           {{"token", token},
            {"tenantId", "t1"},
            {"device", {{"deviceId", "dev-9"}, {"slot", 3}, {"name", "PC Linux"}, {"secret", "s3"}}}});
  };
  service.handlers["/me"] = [&](const httplib::Request&, httplib::Response& res) { answer(res, 200, meOf("t1")); };
  SessionDevice device(service.url());

  auto refused = device.run(device.session->signIn("ani@contoh.id", "salah"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Email atau kata sandi salah");
  EXPECT_NE(device.on([&] { return device.session->state().status; }), "authenticated");

  // Spaces and capitals are there on purpose; the tenant hint below is found under the trimmed
  // lower-case address.
  auto signedIn = device.run(device.session->signIn(" Ani@Contoh.id ", "rahasia123"));
  ASSERT_TRUE(signedIn) << signedIn.error().message;
  EXPECT_EQ(presented, Json({{"deviceId", nullptr}, {"secret", nullptr}, {"name", "PC Linux"}}))
      << "a device new to the store asks for a slot";
  EXPECT_EQ(device.minted, 1) << "the receipt counter starts again with a new slot";
  EXPECT_EQ(device.syncedFor, "t1");
  device.on([&] {
    EXPECT_EQ(tenantHintFor(device.local, "ani@contoh.id"), "t1");
    ASSERT_TRUE(device.replicas->getOpenReplica()->read([](ReplicaTx& tx) {
      EXPECT_EQ(getDeviceSlot(tx), 3);
      EXPECT_TRUE(getPolicySnapshot(tx).has_value()) << "the session is cached for offline use";
      EXPECT_TRUE(getLastMeAt(tx).has_value());
    }));
  });

  // With a sale waiting to be pushed, signing out keeps every row; without, pulled rows go.
  for (bool waiting : {true, false}) {
    // The first pass ended signed out, so the second has to sign in again before it can fill the
    // copy.
    if (!waiting) {
      ASSERT_TRUE(device.run(device.session->signIn("ani@contoh.id", "rahasia123")));
    }
    device.on([&] {
      ASSERT_TRUE(device.replicas->getOpenReplica()->write([&](ReplicaTx& tx) {
        tx.put("items", {{"id", "i1"}, {"name", "Beras"}});
        // Drops what the first pass left waiting; otherwise the second pass would keep its rows
        // too.
        tx.clear("outbox");
        if (waiting)
          (void)enqueueEvent(tx, Json{{"kind", "customer.create"}, {"customer", {{"id", "c1"}, {"name", "Bu Ani"}}}});
      }));
    });
    device.run(device.session->signOut());
    device.on([&] {
      EXPECT_EQ(device.session->state().status, "anonymous");
      EXPECT_FALSE(device.tokens->get());
      EXPECT_TRUE(device.syncedFor.empty()) << "sync stops";
      auto replica = *device.replicas->openReplica("t1");
      ASSERT_TRUE(replica->read([&](ReplicaTx& tx) {
        EXPECT_EQ(tx.count("items"), waiting ? 1 : 0) << (waiting ? "kept while a record waits" : "wiped");
        EXPECT_TRUE(getDeviceCredential(tx).has_value()) << "the device keeps its slot in the store";
        // Gone in both passes, so signing out leaves no cached session to open the store from
        // while offline.
        EXPECT_FALSE(getPolicySnapshot(tx).has_value());
      }));
    });
  }
  EXPECT_EQ(presented["deviceId"], "dev-9") << "signing in again presents the credential this device holds";
}

TEST(Permissions, OwnerPassesStaffByModuleOrExactPolicy) {
  SessionState staff;
  staff.status = "authenticated";
  staff.session = SessionInfo{"u2", "t1", "r2", "Toko", "KASIR"};
  // Picked for their edges: "salesman:list" begins with the letters of "sale", and "item" is a
  // whole policy without a colon.
  staff.policies = {"sale:list:read", "salesman:list", "item", "kas:entry:create"};
  SessionState owner = staff;
  owner.session->role = "OWNER";
  // With no policies left, whatever the owner passes comes from the role alone.
  owner.policies.clear();
  SessionState offline;
  offline.status = "offline";
  struct Case {
    const SessionState& state;
    std::optional<std::string> startsWith, equal;
    bool expected;
  };
  // A prefix matches whole segments: "sale" and "sale:" match "sale:list:read", but "sales"
  // matches nothing although "salesman:list" starts with it. The equal column needs the full
  // policy, so "sale:list" fails, and a gate with neither condition refuses staff.
  const Case cases[] = {
      {owner, std::nullopt, "dashboard:main:read", true},
      {staff, "sale", std::nullopt, true},
      {staff, "sale:", std::nullopt, true},
      {staff, "item", std::nullopt, true},
      {staff, "sales", std::nullopt, false},
      {staff, "member", std::nullopt, false},
      {staff, std::nullopt, "sale:list:read", true},
      {staff, std::nullopt, "sale:list", false},
      {staff, std::nullopt, std::nullopt, false},
      {offline, "sale", std::nullopt, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(can(c.state, PolicyGateSpec{c.startsWith, c.equal}), c.expected)
        << c.startsWith.value_or("-") << " / " << c.equal.value_or("-");
  SessionState salesman = staff;
  // With "sale:list:read" gone, a match could come only from the shared first letters.
  salesman.policies = {"salesman:list"};
  EXPECT_FALSE(canModule(salesman, "sale")) << "a longer module name is another module";
  EXPECT_TRUE(canModule(staff, "kas"));
  EXPECT_FALSE(canSeeCost(staff));
  EXPECT_TRUE(canSeeCost(owner));
}

TEST(ShellView, TheLockComesOnlyFromTheCacheAfterSevenDaysAndTheWarningFromFive) {
  SessionState state;
  state.status = "authenticated";
  state.session = SessionInfo{"u1", "t1", "r1", "Toko", "OWNER"};
  // Builds the grace status as if the last contact was the given number of days ago.
  auto at = [](int days) { return graceStatus(isoInstant(nowInstant() - std::chrono::days(days)), nowInstant()); };
  struct Case {
    const char* source;
    int days;
    // The day count at which the warning was dismissed. It hides that day only: 5 hides day 5,
    // while day 6 warns again.
    std::optional<std::int64_t> dismissed;
    const char* view;
    const char* warning;  // "" = none
  };
  // The limit is seven days: day 5 leaves 7 - 5 = 2, day 6 leaves 1, and day 7 locks instead of
  // warning. The source decides too, as nine days with "server" still show the shell.
  const Case cases[] = {
      {"cache", 4, std::nullopt, "shell", ""},
      {"cache", 5, std::nullopt, "shell", "Masuk ulang diperlukan dalam 2 hari"},
      {"cache", 6, std::nullopt, "shell", "Masuk ulang diperlukan dalam 1 hari"},
      {"cache", 5, 5, "shell", ""},
      {"cache", 6, 5, "shell", "Masuk ulang diperlukan dalam 1 hari"},
      {"cache", 7, std::nullopt, "locked", ""},
      {"server", 9, std::nullopt, "shell", ""},
  };
  for (const auto& c : cases) {
    state.source = c.source;
    ShellView view = shellViewFor(state, at(c.days), 3, c.dismissed);
    EXPECT_EQ(view.view, c.view) << c.source << " " << c.days;
    EXPECT_EQ(view.graceWarning ? view.graceWarning->title : "", c.warning) << c.source << " " << c.days;
  }
  state.source = "cache";
  // Day 8 with 3 waiting records: the text names the limit of 7, not the days passed, and adds the
  // record count.
  ShellView locked = shellViewFor(state, at(8), 3, std::nullopt);
  EXPECT_EQ(locked.notice->body,
            "Aplikasi sudah 7 hari tanpa terhubung ke server. Sambungkan ke internet lalu masuk lagi.\n3 catatan yang "
            "belum tersinkron tetap tersimpan di perangkat ini. Tidak ada transaksi yang hilang — begitu Anda "
            "terhubung dan masuk lagi, semuanya terkirim otomatis.");
  SessionState offline;
  offline.status = "offline";
  offline.reason = "no-session";
  // Zero days since contact: here the sentence follows from the offline reason, not from the
  // grace.
  EXPECT_EQ(shellViewFor(offline, at(0), 0, std::nullopt).notice->body,
            "Anda masih masuk — periksa koneksi, lalu coba lagi.");
}

TEST(AuthForms, RegistrationChecksAndSignInSentences) {
  // Separators do not count, only digits. The first two have 12 each, 9 is accepted and 8 is not,
  // 16 is too many, and a letter spoils the number.
  for (const auto& [phone, valid] : std::vector<std::pair<std::string, bool>>{{"0812 3456 7890", true},
                                                                              {"+62 (812) 3456-789", true},
                                                                              {"12345678", false},
                                                                              {"1234567890123456", false},
                                                                              {"0812-345a-678", false},
                                                                              {"123456789", true}})
    EXPECT_EQ(isWhatsAppNumber(phone), valid) << phone;
  // Three fields are bad: a store name of one space, a phone of 5 digits and a password of 6
  // characters.
  Json form = {
      {"email", "ani@contoh.id"}, {"tokoName", " "}, {"name", "Ani"}, {"phone", "08123"}, {"password", "pendek"}};
  std::vector<std::string> fields;
  for (const auto& problem : registrationProblems(form, false)) fields.push_back(problem.field);
  EXPECT_EQ(fields, (std::vector<std::string>{"tokoName", "phone", "password"})) << "in form order";
  EXPECT_TRUE(registrationProblems(form, true).empty()) << "step one asks only the e-mail";
  form["password"] = "éééééééé";  // eight characters, sixteen bytes
  // The new password passes, which leaves the store name and the phone.
  EXPECT_EQ(registrationProblems(form, false).size(), 2u);

  // A 401 and a status of 0 replace the message "x" with fixed sentences; a 429 keeps the
  // service's own text.
  EXPECT_EQ(signInFailureText(Error(ErrorCategory::Unauthorized, "x", Json{{"status", 401}})),
            "Email atau kata sandi salah.");
  EXPECT_EQ(signInFailureText(Error(ErrorCategory::Unavailable, "x", Json{{"status", 0}})),
            "Tidak dapat menghubungi server — coba lagi");
  EXPECT_EQ(signInFailureText(Error(ErrorCategory::RateLimited, "Terlalu banyak percobaan", Json{{"status", 429}})),
            "Terlalu banyak percobaan");
}

TEST(StoreSwitch, EachStoreKeepsTheDeviceSlotItGaveThisDevice) {
  AuthService service;
  std::string tokenOne = jwt({{"tid", "t1"}, {"sub", "u1"}}), tokenTwo = jwt({{"tid", "t2"}, {"sub", "u1"}});
  // The answer follows the token, so the resolved store shows which token the session really holds
  // after a switch.
  service.handlers["/me"] = [&](const httplib::Request& req, httplib::Response& res) {
    answer(res, 200, meOf(req.get_header_value("Authorization") == "Bearer " + tokenTwo ? "t2" : "t1"));
  };
  std::vector<Json> presented;
  service.handlers["/tenants/switch"] = [&](const httplib::Request& req, httplib::Response& res) {
    Json body = Json::parse(req.body);
    presented.push_back(body["device"]);
    if (body["tenantId"] == "t2")
      return answer(res, 200,
                    {{"token", tokenTwo},
                     {"tenantId", "t2"},
                     {"device", {{"deviceId", "dev-7"}, {"slot", 5}, {"name", "PC Linux"}, {"secret", "s7"}}}});
    // For t1 the reply repeats the presented id and carries no secret. No new credential is minted
    // from it, which is why the counter stays at 1 later.
    answer(res, 200,
           {{"token", tokenOne},
            {"tenantId", "t1"},
            {"device", {{"deviceId", body["device"]["deviceId"]}, {"slot", 2}, {"name", "Kasir depan"}}}});
  };
  SessionDevice device(service.url());
  device.holdStore("t1", "t1");
  device.on([&] { device.tokens->set(tokenOne); });
  ASSERT_EQ(device.resolve().session->tenantId, "t1");
  auto switcher = device.on([&] {
    SessionHooks hooks;
    hooks.stopSync = [&] { device.syncedFor.clear(); };
    hooks.credentialMinted = [&](ReplicaTx&) { ++device.minted; };
    return std::make_shared<StoreSwitcher>(*device.api, *device.tokens, *device.replicas, device.local, *device.session,
                                           hooks);
  });

  ASSERT_TRUE(device.run(switcher->switchStore("t2")));
  EXPECT_EQ(device.on([&] { return device.session->state().session->tenantId; }), "t2");
  EXPECT_EQ(device.minted, 1) << "a first slot in the new store starts its receipt counter";
  ASSERT_TRUE(device.run(switcher->switchStore("t1")));
  EXPECT_EQ(device.on([&] { return device.session->state().session->tenantId; }), "t1");
  EXPECT_EQ(device.minted, 1) << "back in the first store nothing restarts";
  ASSERT_EQ(presented.size(), 2u);
  EXPECT_EQ(presented[0]["deviceId"], nullptr) << "no credential yet for the second store";
  // Going back presents the credential kept in t1's copy, not the dev-7 just received from t2.
  EXPECT_EQ(presented[1]["deviceId"], "dev-1");
  EXPECT_EQ(presented[1]["secret"], "rahasia-perangkat");
  device.on([&] {
    ASSERT_TRUE(device.replicas->getOpenReplica()->read([](ReplicaTx& tx) { EXPECT_EQ(getDeviceSlot(tx), 2); }));
    // t2's copy is no longer the open one, but its slot 5 has to be there still.
    auto other = *device.replicas->openReplica("t2");
    ASSERT_TRUE(other->read([](ReplicaTx& tx) { EXPECT_EQ(getDeviceSlot(tx), 5); }));
  });
}

TEST(StoreSwitch, ALapsedSampleStoreIsMadeAnewInsteadOfEntered) {
  AuthService service;
  std::string tokenOne = jwt({{"tid", "t1"}, {"sub", "u1"}}), sampleToken = jwt({{"tid", "t3"}, {"sub", "u1"}});
  service.handlers["/me"] = [&](const httplib::Request& req, httplib::Response& res) {
    answer(res, 200, meOf(req.get_header_value("Authorization") == "Bearer " + sampleToken ? "t3" : "t1"));
  };
  // The switch is refused with a 409 and the code "demo_gagal"; the switcher is then expected to
  // ask /tenants/demo for a new sample store and enter that.
  service.handlers["/tenants/switch"] = [&](const httplib::Request&, httplib::Response& res) {
    answer(res, 409, {{"error", "Masa toko contoh sudah habis."}, {"code", "demo_gagal"}});
  };
  int made = 0;
  service.handlers["/tenants/demo"] = [&](const httplib::Request&, httplib::Response& res) {
    ++made;
    answer(res, 201,
           {{"token", sampleToken},
            {"tenantId", "t3"},
            {"device", {{"deviceId", "dev-9"}, {"slot", 1}, {"name", "PC Linux"}, {"secret", "s9"}}}});
  };
  SessionDevice device(service.url());
  device.holdStore("t1", "t1");
  device.on([&] { device.tokens->set(tokenOne); });
  ASSERT_EQ(device.resolve().session->tenantId, "t1");
  auto switcher = device.on([&] {
    return std::make_shared<StoreSwitcher>(*device.api, *device.tokens, *device.replicas, device.local, *device.session,
                                           SessionHooks{});
  });

  ASSERT_TRUE(device.run(switcher->switchStore("t2")));
  EXPECT_EQ(made, 1);
  // The request was for t2, but the session ends in t3, the store named in the sample answer.
  EXPECT_EQ(device.on([&] { return device.session->state().session->tenantId; }), "t3");
  // Opened on purpose from the account page, with the sentence the page shows.
  auto opened = device.run(switcher->openSampleStore());
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, "Toko contoh siap — coba apa saja, toko Anda sendiri tidak ikut berubah.");
  // openSampleStore asks the service again though t3 is already open, so the count goes from 1 to
  // 2.
  EXPECT_EQ(made, 2);
}
