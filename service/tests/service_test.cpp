// The reference service over HTTP, driven by the client's own API client.
#include <gtest/gtest.h>

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "contract/token_claims.hpp"
#include "device/credential.hpp"
#include "device/device_fixture.hpp"
#include "service_process.hpp"

using namespace lumbara;
using lumbara::testing::ServiceProcess;

namespace {

// One device: its storage, token store, replicas and API client on a loop of its own.
struct Device : lumbara::testing::TestDevice {
  using TestDevice::TestDevice;
  // For calls that should succeed: the caller checks the expected value and reads the JSON.
  // `result` below also carries the HTTP status, which the tests of refusals need.
  std::expected<Json, ApiError> fetch(const std::string& path, ApiOptions options = ApiOptions()) {
    return run(api->api(path, std::move(options)));
  }
  ApiResult result(const std::string& path, ApiOptions options = ApiOptions()) {
    return run(api->apiResult(path, std::move(options)));
  }
  // Signs up or in and keeps the token; answers the whole answer.
  Json signIn(const std::string& path, Json body) {
    auto answer = post(path, std::move(body), "");
    // A failed sign-in ends the test here with the path and the service's message, instead of
    // letting later calls fail for want of a token.
    if (!answer.ok) throw std::runtime_error(path + ": " + answer.error->message);
    // From here on the device's calls use this token, so a second sign-in on the same Device
    // replaces the first.
    setToken(answer.data["token"].get<std::string>());
    return answer.data;
  }
};

// The password is the same for every shop, and the logins below repeat it. The device has just a
// name, so registering creates a new one.
Json newShop(const std::string& email, const std::string& toko) {
  return Json{{"name", "Ani"},    {"email", email},          {"password", "rahasia123"},
              {"tokoName", toko}, {"phone", "081234567890"}, {"device", {{"name", "PC Linux"}}}};
}

}  // namespace

TEST(Service, RegisterSignInMeAndWrongPassword) {
  ServiceProcess service;
  Device device(service.url());
  // The address has capitals and a trailing space on purpose. The service stores it trimmed and in
  // lower case, as `/me` and the later login show.
  Json registered = device.signIn("/auth/register", newShop("Ani@Contoh.id ", "Toko Ani"));
  EXPECT_TRUE(registered["device"]["fresh"].get<bool>());
  EXPECT_EQ(registered["device"]["slot"], 1);
  // The client reads the store's id out of the token itself, so the claim must agree with the id
  // in the answer.
  EXPECT_EQ(tenantIdFromToken(device.token().value()), registered["tenantId"]);

  auto me = device.fetch("/me");
  ASSERT_TRUE(me) << me.error().message;
  // This checks that the fields are there, not that they are filled: `emailVerifiedAt` passes here
  // and is null below.
  for (const char* field : {"userId", "tenantId", "roleId", "tokoName", "role", "policies", "email", "name",
                            "tourSeenAt", "emailVerifiedAt", "hasPassword", "onboarding", "demo", "migrasi", "flags"})
    EXPECT_TRUE(me->contains(field)) << field;
  EXPECT_EQ((*me)["role"], "OWNER");
  EXPECT_EQ((*me)["email"], "ani@contoh.id");
  EXPECT_EQ((*me)["tokoName"], "Toko Ani");
  EXPECT_TRUE((*me)["emailVerifiedAt"].is_null());

  // A device of its own, so the refusals below do not touch the signed-in one.
  Device other(service.url());
  auto wrong = other.post("/auth/login", {{"email", "ani@contoh.id"}, {"password", "salah-sekali"}}, "");
  ASSERT_FALSE(wrong.ok);
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.error->message, "Email atau kata sandi salah.");
  EXPECT_EQ(other.post("/auth/register", newShop("ani@contoh.id", "Lagi"), "").status, 409);

  // Repeated failures are refused for a while; the right password does not get through either.
  for (int i = 0; i < 4; ++i) other.post("/auth/login", {{"email", "ani@contoh.id"}, {"password", "salah"}}, "");
  // The wrong password above and the four in the loop make five failures. The sixth try has the
  // right password and still gets 429.
  auto limited = other.post("/auth/login", {{"email", "ani@contoh.id"}, {"password", "rahasia123"}}, "");
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.error->kind, ApiErrorKind::RateLimited);

  // Bad input: unreadable JSON, a missing field, an oversized body.
  httplib::Client raw(service.url());
  // A plain HTTP client is used because the body must go out exactly as written, which is not
  // valid JSON.
  auto unreadable = raw.Post("/auth/login", "{oops", "application/json");
  EXPECT_EQ(unreadable->status, 400);
  EXPECT_EQ(Json::parse(unreadable->body)["error"], "Data permintaan bukan JSON yang sah");
  // Several fields are missing, and the answer names the first one found, the name.
  EXPECT_EQ(other.post("/auth/register", {{"email", "b@contoh.id"}}, "").error->message, "Nama wajib diisi");
  // Spaces alone are no JSON document and would give 400 if they were parsed. The 413 shows that
  // the size is checked first.
  EXPECT_EQ(raw.Post("/auth/login", std::string(2 * 1024 * 1024, ' '), "application/json")->status, 413);
}

// Follows two devices of one account through their life: `first` and `again` share one credential
// and one slot, while `second` gets its own, renews its token with it and is then revoked by the
// owner.
TEST(Service, DevicesKeepTheirSlotAndRefreshAndRevocationWork) {
  ServiceProcess service;
  Device first(service.url());
  Json registered = first.signIn("/auth/register", newShop("budi@contoh.id", "Toko Budi"));
  // Holds the id and secret the service hands out when it creates the device; the next sign-in
  // presents both.
  Json credential = registered["device"];

  // The same device signing in again presents its credential and keeps its slot.
  Device again(service.url());
  Json reused = again.signIn(
      "/auth/login",
      {{"email", "budi@contoh.id"},
       {"password", "rahasia123"},
       {"device", {{"deviceId", credential["deviceId"]}, {"secret", credential["secret"]}, {"name", "PC Linux"}}}});
  EXPECT_EQ(reused["device"]["deviceId"], credential["deviceId"]);
  EXPECT_EQ(reused["device"]["slot"], 1);
  // The secret is handed out once. A missing field and a null one both pass, since `value` falls
  // back to null.
  EXPECT_TRUE(reused["device"].value("secret", Json()).is_null());

  // A second device gets the next slot.
  Device second(service.url());
  // No id or secret is sent, so the service creates another device and includes its secret in the
  // answer.
  Json minted = second.signIn(
      "/auth/login",
      {{"email", "budi@contoh.id"}, {"password", "rahasia123"}, {"device", {{"name", "Tablet Android"}}}});
  EXPECT_EQ(minted["device"]["slot"], 2);
  EXPECT_TRUE(minted["device"].contains("secret"));

  // The second device renews its token through the client's own refresh, from its replica.
  auto replica = second.on([&] { return second.replicas->openReplica(minted["tenantId"].get<std::string>()); });
  ASSERT_TRUE(replica);
  // The refresh below takes its credential from the replica, so it must be written first. Replica
  // and status are reached through `on`, which works on the device's own loop.
  ASSERT_TRUE(second.on([&] {
    return (*replica)->write([&](ReplicaTx& tx) {
      setDeviceCredential(tx, {minted["device"]["deviceId"], minted["device"]["secret"], 2, "Tablet Android"});
    });
  }));
  // Unlike the calls above, this goes through the client's own code, so it tests that client and
  // service agree on the refresh.
  RefreshOutcome refreshed = second.run(second.status->refreshDeviceToken());
  ASSERT_EQ(refreshed.kind, RefreshKind::Refreshed) << refreshed.message.value_or("");
  ASSERT_TRUE(refreshed.role);
  EXPECT_EQ(refreshed.role->code, "OWNER");
  EXPECT_TRUE(second.fetch("/me")) << "the renewed token works";

  // The owner revokes it: its next refresh is refused as revoked and its credential deleted.
  auto devices = first.fetch("/devices");
  ASSERT_TRUE(devices);
  // Three Device objects have signed in, but `again` came back as the first device, so the store
  // has two.
  EXPECT_EQ((*devices)["devices"].size(), 2u);
  auto revoked = first.call("POST", "/devices/" + minted["device"]["deviceId"].get<std::string>() + "/revoke");
  ASSERT_TRUE(revoked.ok) << revoked.error->message;
  // The same call succeeded a moment ago; the revocation is what changed. The client must tell
  // this final refusal from a passing failure, because it now blocks itself and deletes the
  // credential.
  RefreshOutcome dead = second.run(second.status->refreshDeviceToken());
  EXPECT_EQ(dead.kind, RefreshKind::Dead);
  EXPECT_EQ(dead.reason, "revoked");
  EXPECT_EQ(second.on([&] { return second.status->get().blocked; }), "revoked");
  // The check sits inside the read because the transaction is handed to the lambda and the
  // credential is looked up through it.
  second.on([&] { (void)(*replica)->read([](ReplicaTx& tx) { EXPECT_FALSE(getDeviceCredential(tx)); }); });

  // Rename: 1 to 40 characters.
  std::string firstId = credential["deviceId"];
  EXPECT_TRUE(first.call("PATCH", "/devices/" + firstId, {{"name", "Kasir depan"}}).ok);
  // Renaming refuses 41 characters with 400, whereas signing in with a name that long shortens it.
  EXPECT_EQ(first.call("PATCH", "/devices/" + firstId, {{"name", std::string(41, 'x')}}).status, 400);
}

// Two stores on one service show the wall between them. After that a cashier of store A shows the
// permissions within one store, and last the owner's settings are checked.
TEST(Service, StoresAreSeparateAndPermissionsAreEnforced) {
  ServiceProcess service;
  Device ani(service.url()), budi(service.url());
  Json storeA = ani.signIn("/auth/register", newShop("ani@contoh.id", "Toko A"));
  Json storeB = budi.signIn("/auth/register", newShop("budi@contoh.id", "Toko B"));

  // Ani's token never reaches store B.
  EXPECT_EQ(ani.post("/tenants/switch", {{"tenantId", storeB["tenantId"]}, {"device", {{"name", "x"}}}}).status, 403);
  std::string deviceB = storeB["device"]["deviceId"];
  // The answer is 404, not 403: to Ani, a device of another store does not exist.
  EXPECT_EQ(ani.call("POST", "/devices/" + deviceB + "/revoke").status, 404);
  auto listed = ani.fetch("/devices");
  ASSERT_TRUE(listed);
  // One entry, her own, although the service now knows two devices.
  EXPECT_EQ((*listed)["devices"].size(), 1u);
  EXPECT_TRUE(budi.fetch("/me")) << "store B's device still works";

  // A cashier of store A without the users permission gets 403.
  auto roles = ani.fetch("/assignable-roles");
  ASSERT_TRUE(roles);
  std::string kasirRole;
  // The role's id is made by the service, so it is found by its code. If none matched, the id
  // would stay empty and adding Citra below would show it.
  for (const auto& role : (*roles)["roles"])
    if (role["code"] == "KASIR") kasirRole = role["id"];
  // With a password the new user is AKTIF and can sign in at once; without one, as with Dodi, the
  // status is DIUNDANG.
  auto added = ani.post(
      "/users", {{"name", "Citra"}, {"email", "citra@contoh.id"}, {"roleId", kasirRole}, {"password", "kasir12345"}});
  ASSERT_TRUE(added.ok) << added.error->message;
  EXPECT_EQ(added.data["status"], "AKTIF");
  auto invited = ani.post("/users", {{"name", "Dodi"}, {"email", "dodi@contoh.id"}, {"roleId", kasirRole}});
  EXPECT_EQ(invited.data["status"], "DIUNDANG");

  Device citra(service.url());
  citra.signIn("/auth/login", {{"email", "citra@contoh.id"}, {"password", "kasir12345"}, {"device", {{"name", "HP"}}}});
  auto me = citra.fetch("/me");
  ASSERT_TRUE(me);
  EXPECT_EQ((*me)["role"], "KASIR");
  // Shows that the cashier does hold some policies, so the 403s that follow come from the
  // particular ones missing.
  EXPECT_NE(std::find((*me)["policies"].begin(), (*me)["policies"].end(), "sale:list:create"), (*me)["policies"].end());
  auto forbidden = citra.result("/users");
  EXPECT_EQ(forbidden.status, 403);
  EXPECT_EQ(forbidden.error->kind, ApiErrorKind::Forbidden);
  EXPECT_EQ(citra.call("PUT", "/settings", {{"address", "x"}}).status, 403);

  // Giving the cashier role the users permission opens it at once.
  auto granted =
      ani.call("PUT", "/roles/" + kasirRole + "/policies", {{"policyIds", {"sale:list:create", "setting:user:list"}}});
  ASSERT_TRUE(granted.ok) << granted.error->message;
  // Citra has not signed in again and still uses her old token, so the service must look up the
  // role's policies at the time of the request.
  EXPECT_TRUE(citra.fetch("/users"));
  // The list she may now read does not include the right to change roles, not even her own.
  EXPECT_EQ(citra.call("PUT", "/roles/" + kasirRole + "/policies", {{"policyIds", Json::array()}}).status, 403);

  // Store settings: validation texts, then the row.
  EXPECT_EQ(ani.call("PUT", "/settings", {{"address", std::string(301, 'a')}}).error->message,
            "Alamat maksimal 300 karakter");
  // Each time is valid alone; the check is between the two.
  EXPECT_EQ(ani.call("PUT", "/settings", {{"openTime", "21:00"}, {"closeTime", "08:00"}}).error->message,
            "Jam tutup harus lebih malam dari jam buka");
  // The first row breaks two rules at once and expects the message for `minDpPercent`, so one
  // message is reported and the down payment comes before the tax rate. The other rows break one
  // rule each, at or beyond an edge: 0 days is just below the lowest allowed value of 1.
  for (const auto& [change, message] : std::vector<std::pair<Json, std::string>>{
           {{{"minDpPercent", 500}, {"ppnRate", -5}}, "Minimal DP harus antara 0 dan 100 persen"},
           {{{"ppnRate", -5}}, "Tarif PPN harus bilangan bulat antara 0 dan 100 persen"},
           {{{"pesananTungguDays", 0}}, "Batas pesanan menunggu harus antara 1 dan 365 hari"},
           {{{"labelPaper", "99x99"}}, "Pilihan labelPaper tidak dikenal"},
       })
    EXPECT_EQ(ani.call("PUT", "/settings", change).error->message, message) << change.dump();
  // 80 times a two-byte letter makes 160 bytes, so a limit counted in bytes would refuse the name.
  std::string accented;
  for (int i = 0; i < 80; ++i) accented += "é";
  EXPECT_EQ(ani.call("PUT", "/toko", {{"name", accented}, {"notaPrefix", "TAE"}}).status, 200)
      << "80 characters of two bytes each make a valid name";
  // The name is valid here, so the message must be about the lower-case prefix.
  EXPECT_EQ(ani.call("PUT", "/toko", {{"name", "Toko A"}, {"notaPrefix", "la"}}).error->message,
            "Awalan nota hanya huruf kapital dan angka, maksimal 8 karakter (contoh: LB)");
  // The spaces around the name are trimmed before saving. Reading `/me` afterwards shows that the
  // new name was stored and not just echoed.
  auto saved = ani.call("PUT", "/toko", {{"name", " Toko Ani Jaya "}, {"notaPrefix", "TAJ"}});
  ASSERT_TRUE(saved.ok);
  EXPECT_EQ(saved.data["tokoName"], "Toko Ani Jaya");
  EXPECT_EQ((*ani.fetch("/me"))["tokoName"], "Toko Ani Jaya");
}

// The client's own version is below the minimum, so the test first meets the refusal, then sends a
// newer version in the header to get through, and at the end signs out to see the second kind of
// gate signal.
TEST(Service, EndedSessionsAndOldClients) {
  ServiceProcess service({"--min-version", "desktop-linux=0.3.0", "--download-url", "https://unduh.example/lumbara"});
  Device device(service.url());
  std::vector<GateSignal> gates;
  // The handler collects every signal in order, so the tests below can look at the first one and
  // at the latest.
  device.on([&] { device.api->setApiGateHandler([&](const GateSignal& signal) { gates.push_back(signal); }); });

  // This client is below the minimum for its platform.
  auto refused = device.post("/auth/register", newShop("eka@contoh.id", "Toko Eka"), "");
  EXPECT_EQ(refused.status, 426);
  // An assertion, because the next lines read element 0 and must not run on an empty list.
  ASSERT_EQ(gates.size(), 1u);
  EXPECT_EQ(gates[0].kind, "update-required");
  EXPECT_EQ(gates[0].minVersion, "0.3.0");
  EXPECT_EQ(gates[0].downloadUrl, "https://unduh.example/lumbara");
  // What to update to stays readable by the old client itself.
  auto tooOld = device.fetch("/app/config", ApiOptions{.query = {{"platform", "desktop-linux"}, {"version", "0.2.0"}}});
  // No newer version is claimed in the headers here, so this path must be exempt from the minimum
  // that just refused the registration.
  ASSERT_TRUE(tooOld) << tooOld.error().message;
  EXPECT_EQ((*tooOld)["updateRequired"], true);

  ApiOptions newer;
  newer.method = "POST";
  newer.token = "";
  // 0.3.1 is above the minimum of 0.3.0, so the request that got 426 before is now accepted.
  newer.headers = {{"X-App-Version", "0.3.1"}};
  newer.body = newShop("eka@contoh.id", "Toko Eka");
  auto registered = device.result("/auth/register", newer);
  ASSERT_TRUE(registered.ok) << registered.error->message;
  std::string token = registered.data["token"];

  // `result` does not keep the token as `signIn` does, so it is passed along by hand together with
  // the version.
  ApiOptions asNewer;
  asNewer.token = token;
  asNewer.headers = {{"X-App-Version", "0.3.1"}};
  EXPECT_TRUE(device.result("/me", asNewer).ok);
  // The query names the version being asked about, and the header the version that is asking. The
  // first request asked about 0.2.0 and was told to update; this one asks about 0.3.1 and is not.
  auto config = device.fetch("/app/config", ApiOptions{.query = {{"platform", "desktop-linux"}, {"version", "0.3.1"}},
                                                       .headers = {{"X-App-Version", "0.3.1"}}});
  ASSERT_TRUE(config);
  EXPECT_EQ((*config)["updateRequired"], false);
  EXPECT_EQ((*config)["gate"]["minVersion"], "0.3.0");

  // Signing out ends the session: its token now answers session_revoked.
  ApiOptions logout = asNewer;
  // The copy keeps the token and the version header; without the header the old client version
  // would be refused before the sign-out.
  logout.method = "POST";
  EXPECT_EQ(device.result("/auth/logout", logout).status, 204);
  // These are the very options that worked before the sign-out, so the ended session is the cause
  // of the 401.
  auto ended = device.result("/me", asNewer);
  EXPECT_EQ(ended.status, 401);
  EXPECT_EQ(apiErrorCode(*ended.error), "session_revoked");
  // The latest signal is checked, since the refused registration is already at the front of the
  // list.
  EXPECT_EQ(gates.back().kind, "session-revoked");
}

TEST(Service, SampleShopOwnerCanSignIn) {
  // Nothing is registered in this test: the shop, its two users and their password must come from
  // these start options.
  ServiceProcess service({"--seed-demo", "--demo-password", "contoh12345"});
  Device owner(service.url());
  Json answer = owner.signIn(
      "/auth/login",
      {{"email", "pemilik@contoh.lumbara.id"}, {"password", "contoh12345"}, {"device", {{"name", "PC Linux"}}}});
  auto me = owner.fetch("/me");
  ASSERT_TRUE(me);
  EXPECT_EQ((*me)["tokoName"], "Toko Sembako Contoh");
  auto users = owner.fetch("/users");
  ASSERT_TRUE(users);
  EXPECT_EQ((*users)["users"].size(), 2u) << "the owner and a cashier";
}

// The HTTP library stops listening for good when an accept fails (Linux hands a connection's
// pending network error to accept). The service then ends with an error for its supervisor to see
// and restart, instead of running on without answering anyone. Shutting its listening socket down
// from outside makes the next accept fail.
TEST(Service, EndsWhenItCanNoLongerAcceptConnections) {
  ServiceProcess service;
  // A handle on the process is needed to copy descriptors out of it. It is opened with a raw
  // system call.
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, service.pid(), 0));
  ASSERT_GE(pidfd, 0) << std::strerror(errno);
  int listening = -1;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(service.pid()) + "/fd")) {
    // The copy refers to the same open socket as the service's own descriptor, so what is done to
    // the socket through it also reaches the service.
    int copy = static_cast<int>(syscall(SYS_pidfd_getfd, pidfd, std::stoi(entry.path().filename()), 0));
    // A descriptor may have been closed since the listing, or the system may forbid the copy; both
    // are passed over.
    if (copy < 0) continue;
    int accepting = 0;
    socklen_t size = sizeof accepting;
    sockaddr_in address{};
    socklen_t addressSize = sizeof address;
    // Three things must hold: the socket is listening, it is IPv4, and its port is the one the
    // service printed. The type check comes before the port is read, since other families lay out
    // their address differently.
    if (getsockopt(copy, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &size) == 0 && accepting &&
        getsockname(copy, reinterpret_cast<sockaddr*>(&address), &addressSize) == 0 && address.sin_family == AF_INET &&
        ntohs(address.sin_port) == service.port()) {
      listening = copy;
      // The match is left open here; the other copies are closed at the end of each round, so the
      // test does not hold on to the service's files.
      break;
    }
    close(copy);
  }
  close(pidfd);
  // Without the right to copy descriptors nothing has been tested, so this counts as skipped and
  // not as failed.
  if (listening < 0) GTEST_SKIP() << "this machine does not let the test reach the service's socket";
  // Closing alone would drop just the test's copy. Shutting down acts on the socket that both
  // processes share, which makes the service's accept fail.
  shutdown(listening, SHUT_RDWR);
  close(listening);
  // Once the exit has been seen, ServiceProcess forgets the process id, so its destructor sends no
  // signal.
  auto code = service.awaitExit(std::chrono::seconds(30));
  ASSERT_TRUE(code) << "the service runs on without listening";
  // A service killed by a signal would give 128 or more, so 1 means that it ended by itself.
  EXPECT_EQ(*code, 1);
  EXPECT_NE(service.log().find("stopped accepting connections"), std::string::npos) << service.log();
}
