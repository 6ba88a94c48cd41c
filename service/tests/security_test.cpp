// Attacks on the service, each bounded and on loopback, and what must stop them.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <regex>
#include <thread>

#include "base/json.hpp"
#include "service_process.hpp"

using namespace lumbara;
using lumbara::testing::connectTo;
using lumbara::testing::ServiceProcess;

namespace {

// A plain HTTP client for one service, keeping a token.
struct Client {
  // The port is read once here, so the service must already be up; the ServiceProcess constructor
  // returns after it has read the address line.
  explicit Client(const ServiceProcess& service) : http("127.0.0.1", service.port()) {
    // A service that hangs turns into a failed result after 20 seconds instead of blocking the
    // test for good.
    http.set_read_timeout(std::chrono::seconds(20));
  }
  // Sends the kept token as a bearer header beside the headers the caller passes. A null body goes
  // out as an empty string, and a method other than GET, POST, PUT or PATCH is sent as DELETE.
  httplib::Result send(const std::string& method, const std::string& path, const Json& body = nullptr,
                       httplib::Headers headers = {}) {
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    std::string text = body.is_null() ? "" : body.dump();
    if (method == "GET") return http.Get(path, headers);
    if (method == "POST") return http.Post(path, headers, text, "application/json");
    if (method == "PUT") return http.Put(path, headers, text, "application/json");
    if (method == "PATCH") return http.Patch(path, headers, text, "application/json");
    return http.Delete(path, headers, text, "application/json");
  }
  // Gives -1 when no answer came. That is no HTTP status, so an expectation fails with a readable
  // number instead of reading an empty result.
  int status(const std::string& method, const std::string& path, const Json& body = nullptr) {
    auto answer = send(method, path, body);
    return answer ? answer->status : -1;
  }
  // Throws when there is no answer but does not look at the status, so a test can read the `code`
  // or `status` field of a refusal. An empty body gives a null Json.
  Json json(const std::string& method, const std::string& path, const Json& body = nullptr) {
    auto answer = send(method, path, body);
    if (!answer) throw std::runtime_error(path + ": no answer");
    return answer->body.empty() ? Json() : Json::parse(answer->body);
  }
  // Registers or signs in and keeps the token.
  Json signIn(const std::string& path, const Json& body) {
    // A token kept from an earlier sign-in is sent here too. On a refusal the exception leaves
    // that old token in place, since it is replaced after the answer has been parsed.
    auto answer = send("POST", path, body);
    if (!answer || answer->status >= 300) throw std::runtime_error(path + ": " + (answer ? answer->body : "no answer"));
    Json parsed = Json::parse(answer->body);
    token = parsed["token"];
    return parsed;
  }
  httplib::Client http;
  std::string token;
};

// Every account gets the same password, which the later logins in these tests rely on. A device
// with just a name is a new one; a device with `deviceId` and `secret` presents itself as known.
Json registration(const std::string& email, const std::string& toko, const Json& device = {{"name", "PC Linux"}}) {
  return Json{{"name", "Pemilik"}, {"email", email},  {"password", "rahasia123"},
              {"tokoName", toko},  {"phone", "0812"}, {"device", device}};
}

Json login(const std::string& email, const std::string& password, const Json& device = {{"name", "PC Linux"}}) {
  return Json{{"email", email}, {"password", password}, {"device", device}};
}

// Role ids come from the running service, so tests look them up by code. The client must be signed
// in, and an unknown code gives an empty string.
std::string roleByCode(Client& owner, const std::string& code) {
  // The answer is held in a local because the loop walks a part of it, which must outlive the
  // loop.
  Json roles = owner.json("GET", "/assignable-roles");
  for (const auto& role : roles["roles"])
    if (role["code"] == code) return role["id"];
  return "";
}

// The password link the service "mailed" last for an address (it logs links while it has no mail server).
std::string lastPasswordLink(const ServiceProcess& service, const std::string& email) {
  // Group 1 catches the token itself: letters, digits, hyphens and underscores, up to the first
  // other character.
  std::regex link("password link for " + email + " is /atur-password\\?token=([A-Za-z0-9_-]+)");
  // The regex iterators point into this string, so the log is copied into a local that lives as
  // long as the loop. Each match overwrites the one before, which leaves the newest link, or an
  // empty string when there was none.
  std::string log = service.log(), token;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), link); it != std::sregex_iterator(); ++it)
    token = (*it)[1];
  return token;
}

}  // namespace

// Ani has an account of her own before Budi adds her. The test then checks three things from her
// side: his passwords fail, her open session goes on, and her own password still signs her in.
TEST(Security, AddingAnExistingAccountNeverTouchesItsCredentials) {
  ServiceProcess service;
  Client ani(service), budi(service);
  ani.signIn("/auth/register", registration("ani@contoh.id", "Toko Ani"));
  budi.signIn("/auth/register", registration("budi@contoh.id", "Toko Budi"));
  std::string aniSession = ani.token;

  // Budi adds Ani's address to his store, with a password of his choosing, then tries to set another.
  std::string kasir = roleByCode(budi, "KASIR");
  auto added = budi.json("POST", "/users",
                         {{"name", "Ani"}, {"email", "ani@contoh.id"}, {"roleId", kasir}, {"password", "punyabudi1"}});
  // An address that already has an account is AKTIF at once. Citra below, new and without a
  // password, starts as DIUNDANG.
  ASSERT_EQ(added["status"], "AKTIF") << added.dump();
  std::string aniId = added["userId"];
  EXPECT_EQ(budi.status("PATCH", "/users/" + aniId, {{"password", "punyabudi2"}}), 403);

  // A client without a token, so the answer depends on the password alone. Both guesses count: the
  // one sent while adding Ani and the one from the refused PATCH.
  Client attacker(service);
  for (const char* guess : {"punyabudi1", "punyabudi2"})
    EXPECT_EQ(attacker.status("POST", "/auth/login", login("ani@contoh.id", guess)), 401) << guess;
  EXPECT_EQ(ani.status("GET", "/me"), 200) << "Ani's session lives on";
  Client again(service);
  again.signIn("/auth/login", login("ani@contoh.id", "rahasia123"));
  bool seesBudi = false;
  Json memberships = again.json("GET", "/memberships");
  // The flag gathers over the whole list, because Ani's own store is in it as well and the order
  // is not assumed.
  for (const auto& store : memberships["memberships"]) seesBudi |= store["name"] == "Toko Budi";
  EXPECT_TRUE(seesBudi) << "the account holder finds the new store in her list";

  // An account Budi's store created without a password gets its first one from Budi, once.
  auto citra = budi.json("POST", "/users", {{"name", "Citra"}, {"email", "citra@contoh.id"}, {"roleId", kasir}});
  ASSERT_EQ(citra["status"], "DIUNDANG");
  std::string citraId = citra["userId"];
  // This has to come before the password is set, since the refusal depends on the account having
  // none.
  EXPECT_EQ(budi.status("PATCH", "/users/" + citraId, {{"status", "AKTIF"}}), 400)
      << "a user without a password is not made active by a status change";
  // The first PATCH succeeds because the account has no password yet. After it the account is in
  // the same position as Ani's, so the second PATCH gets 403.
  EXPECT_EQ(budi.status("PATCH", "/users/" + citraId, {{"password", "pertama123"}}), 200);
  EXPECT_EQ(budi.status("PATCH", "/users/" + citraId, {{"password", "kedua12345"}}), 403);
}

// Eka's role may list and create roles, change their policies, and list, invite and update users.
// The refusals below therefore come from what she tries to hand out, not from a missing right to
// make the request.
TEST(Security, StaffGiveOnlyWhatTheyHold) {
  ServiceProcess service;
  Client owner(service);
  owner.signIn("/auth/register", registration("pemilik@contoh.id", "Toko"));
  auto role = owner.json("POST", "/roles", {{"name", "Pengelola"}});
  std::string roleId = role["id"];
  ASSERT_EQ(owner.status("PUT", "/roles/" + roleId + "/policies",
                         {{"policyIds",
                           {"admin:role:list", "admin:role:create", "admin:role:update:policy", "setting:user:list",
                            "setting:user:invite", "setting:user:update", "dashboard:main:read"}}}),
            200);
  // A password is given here so that Eka can sign in straight away.
  ASSERT_EQ(owner.status("POST", "/users",
                         {{"name", "Eka"}, {"email", "eka@contoh.id"}, {"roleId", roleId}, {"password", "ekaeka123"}}),
            201);
  Client eka(service);
  eka.signIn("/auth/login", login("eka@contoh.id", "ekaeka123"));

  EXPECT_EQ(eka.status("POST", "/roles", {{"name", "Kasir Baru"}, {"template", "KASIR"}}), 403)
      << "a template with policies Eka lacks";
  // The owner looks up the role id, so the request is complete and valid apart from what the role
  // would grant.
  EXPECT_EQ(eka.status("POST", "/users",
                       {{"name", "Fajar"},
                        {"email", "fajar@contoh.id"},
                        {"roleId", roleByCode(owner, "KASIR")},
                        {"password", "fajar1234"}}),
            403)
      << "a role with policies Eka lacks";
  // Without a template the role brings no policies Eka lacks. A refusal would also come back as
  // JSON, so the test checks for an id before using it.
  auto own = eka.json("POST", "/roles", {{"name", "Penjaga"}});
  ASSERT_TRUE(own.contains("id")) << own.dump();
  // `dashboard:main:read` is one of the seven policies in Eka's own role, so she may pass it on.
  EXPECT_EQ(eka.status("PUT", "/roles/" + own["id"].get<std::string>() + "/policies",
                       {{"policyIds", {"dashboard:main:read"}}}),
            200);
  // Name, address and password are those of the refused request above. The role alone differs, so
  // the role decided the outcome.
  EXPECT_EQ(
      eka.status("POST", "/users",
                 {{"name", "Fajar"}, {"email", "fajar@contoh.id"}, {"roleId", own["id"]}, {"password", "fajar1234"}}),
      201);
}

// Two clients hold one device secret. Its refresh answers go 200, 401 after sign-out, 200 after a
// new sign-in, and 401 after a password reset, while the secret itself never changes.
TEST(Security, ADeviceCredentialRenewsOnlyALiveSignIn) {
  ServiceProcess service;
  Client owner(service), device(service);
  owner.signIn("/auth/register", registration("pemilik@contoh.id", "Toko"));
  Json credential = device.signIn("/auth/login", login("pemilik@contoh.id", "rahasia123"))["device"];
  // Serves twice: as the body of a refresh, and as the device part of a later login.
  Json refresh = {{"deviceId", credential["deviceId"]}, {"secret", credential["secret"]}};
  Client thief(service);
  // `status` does not keep the token from the answer, so this client stays without one and each
  // later refresh rests on the device id and secret.
  EXPECT_EQ(thief.status("POST", "/auth/refresh", refresh), 200);

  // Sign-out: the stolen secret renews nothing; the device keeps its slot for its next sign-in.
  ASSERT_EQ(device.status("POST", "/auth/logout"), 204);
  EXPECT_EQ(thief.status("POST", "/auth/refresh", refresh), 401);
  // Signing in with the credential instead of a name takes up the existing device again, which the
  // equal slot number shows.
  Json again = device.signIn("/auth/login", login("pemilik@contoh.id", "rahasia123", refresh));
  EXPECT_EQ(again["device"]["slot"], credential["slot"]);
  EXPECT_EQ(thief.status("POST", "/auth/refresh", refresh), 200);

  // A password reset ends every session and every device sign-in of the account.
  ASSERT_EQ(thief.status("POST", "/auth/password/lupa", {{"email", "pemilik@contoh.id"}}), 200);
  // The variable holds the bare token, not the whole link. The service writes it to its standard
  // error, which ServiceProcess keeps in a file.
  std::string link = lastPasswordLink(service, "pemilik@contoh.id");
  ASSERT_FALSE(link.empty()) << service.log();
  ASSERT_EQ(thief.status("POST", "/auth/password/atur", {{"token", link}, {"password", "baru12345"}}), 200);
  // Three separate things must have ended: the device secret, the device's session, and the
  // owner's session from registration, which was never signed out.
  EXPECT_EQ(thief.status("POST", "/auth/refresh", refresh), 401);
  EXPECT_EQ(device.status("GET", "/me"), 401);
  EXPECT_EQ(owner.status("GET", "/me"), 401);

  // Revocation ends the device's sessions at once.
  owner.signIn("/auth/login", login("pemilik@contoh.id", "baru12345", {{"name", "Laptop"}}));
  // Both clients need the new password now. A login with just a name makes a new device, and its
  // id is what the owner revokes below.
  Json tablet = device.signIn("/auth/login", login("pemilik@contoh.id", "baru12345", {{"name", "Tablet"}}))["device"];
  // Shows that the session works before the revocation, so the refusal afterwards has one cause.
  ASSERT_EQ(device.status("GET", "/me"), 200);
  ASSERT_EQ(owner.status("POST", "/devices/" + tablet["deviceId"].get<std::string>() + "/revoke"), 204);
  auto ended = device.json("GET", "/me");
  EXPECT_EQ(ended["code"], "session_revoked");
  EXPECT_EQ(device.status("PUT", "/settings", {{"address", "x"}}), 401);
}

// Each group of uploads is followed by a plain request, which shows that the service still answers
// and was not brought down by the body before it.
TEST(Security, HostileBodiesAreRefusedCheaply) {
  ServiceProcess service;
  Client client(service);
  // 400 KB of nested arrays: refused without parsing, and the service lives on.
  auto deep = client.http.Post("/auth/register", std::string(400'000, '['), "application/json");
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->status, 400);
  EXPECT_EQ(client.status("GET", "/app/config"), 200);

  // Chunked uploads stop at the limit: 20 MB offered, the service reads about 1 MB and refuses.
  auto chunked = [&](std::size_t total) {
    // Each upload has a client of its own, since the service may close the connection halfway
    // through.
    httplib::Client raw("127.0.0.1", service.port());
    std::size_t sent = 0;
    auto started = std::chrono::steady_clock::now();
    // No length is given, so the library sends the body in chunks and the service cannot refuse it
    // by an announced size. It has to count while it reads.
    auto answer = raw.Post(
        "/auth/login",
        [&](std::size_t, httplib::DataSink& sink) {
          if (sent >= total) {
            sink.done();
            return true;
          }
          std::string chunk(64 * 1024, '7');
          sent += chunk.size();
          // A failed write returns false and ends the upload, which is how the client notices that
          // the service has closed the connection.
          return sink.write(chunk.data(), chunk.size());
        },
        "application/json");
    return std::pair{answer ? answer->status : -1, std::chrono::steady_clock::now() - started};
  };
  auto [status, took] = chunked(20 * 1024 * 1024);
  // Both outcomes are a refusal. When the connection closes while the client is still writing, it
  // may never get to read the 413 and reports -1.
  EXPECT_TRUE(status == 413 || status == -1) << status;
  EXPECT_LT(took, std::chrono::seconds(5));
  // Ten times the data under the same five seconds: the time must not grow with the amount
  // offered.
  auto [junkStatus, junkTook] = chunked(200 * 1024 * 1024);
  EXPECT_TRUE(junkStatus == 413 || junkStatus == -1) << junkStatus;
  EXPECT_LT(junkTook, std::chrono::seconds(5)) << "200 MB of junk is not read";
  // The figure is the process's high-water mark, so a short peak during an earlier upload counts
  // too. The bound is 200 MiB.
  EXPECT_LT(service.peakMemoryKiB(), 200 * 1024) << "memory stays near the body limit";
  EXPECT_EQ(client.status("GET", "/app/config"), 200);
}

TEST(Security, SlowClientsHoldNeitherWorkersNorShutdown) {
  ServiceProcess service;
  // Far more trickling connections than the service has workers.
  std::vector<int> slow;
  for (int i = 0; i < 40; ++i) slow.push_back(connectTo(service.port()));
  // Written by the test and read by the trickling thread, hence atomic.
  std::atomic<bool> trickling{true};
  std::thread trickle([&] {
    // The header block is never finished. These 55 bytes and 100 more of padding, one every 200
    // ms, last about 31 seconds, longer than the checks below need.
    const std::string request = "POST /auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: ";
    for (std::size_t i = 0; trickling && i < request.size() + 100; ++i) {
      // The service is expected to close these sockets while the thread still writes, so the
      // result is ignored and no SIGPIPE is raised.
      for (int fd : slow) (void)send(fd, i < request.size() ? &request[i] : "x", 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  // Gives each connection about three bytes before the normal client arrives, so the slow requests
  // are already under way.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Client normal(service);
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(normal.status("GET", "/app/config"), 200);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));

  // Past the read deadline the trickling connections are closed by the service.
  std::this_thread::sleep_for(std::chrono::seconds(6));
  int closed = 0;
  for (int fd : slow) {
    char byte;
    // A socket that is still open costs 100 ms here instead of blocking the test; 40 of them would
    // take four seconds.
    timeval tv{0, 100'000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ssize_t got = recv(fd, &byte, 1, 0);
    // Zero is an orderly close, and a reset can follow when bytes arrive after the close. A
    // timeout or a received byte does not count as closed.
    closed += got == 0 || (got < 0 && errno == ECONNRESET);
  }
  EXPECT_EQ(closed, 40);

  // A fresh set of tricklers does not hold up a shutdown either.
  std::vector<int> more;
  for (int i = 0; i < 20; ++i) {
    more.push_back(connectTo(service.port()));
    (void)send(more.back(), "POST /x HTTP/1.1\r\n", 18, MSG_NOSIGNAL);
  }
  // Lets the service take up the new connections, so that the stop really meets unfinished
  // requests.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LT(service.stop(), std::chrono::seconds(5));
  trickling = false;
  // The thread uses the descriptors in `slow`, so it must end before they are closed. The checks
  // above are EXPECTs, which do not leave the test early and skip this join.
  trickle.join();
  for (int fd : slow) close(fd);
  for (int fd : more) close(fd);
}

TEST(Security, WrongPasswordsWaitTheirTurnAndTheirDelay) {
  // The option makes the service heed X-Forwarded-For from this machine, which the last part of
  // the test needs.
  ServiceProcess service({"--trusted-proxy", "127.0.0.1"});
  Client owner(service);
  owner.signIn("/auth/register", registration("pemilik@contoh.id", "Toko"));

  // 40 wrong passwords at once: a few reach the hash check, the rest are told to wait.
  std::vector<int> statuses(40);
  std::vector<std::thread> burst;
  for (int i = 0; i < 40; ++i)
    burst.emplace_back([&, i] {
      Client attacker(service);
      // Each thread writes its own element of a vector sized beforehand, so no lock is needed; the
      // results are read after the joins.
      statuses[i] = attacker.status("POST", "/auth/login", login("pemilik@contoh.id", "salah" + std::to_string(i)));
    });
  for (auto& t : burst) t.join();
  int checked = static_cast<int>(std::count(statuses.begin(), statuses.end(), 401));
  int waited = static_cast<int>(std::count(statuses.begin(), statuses.end(), 429));
  EXPECT_LE(checked, 5);
  // At most 5 answers are 401, so at least 35 must be 429. The sum of 40 rules out any other
  // status and any lost answer.
  EXPECT_EQ(checked + waited, 40) << ::testing::PrintToString(statuses);
  EXPECT_LT(service.peakMemoryKiB(), 600 * 1024) << "hashing runs a few at a time";

  // The holder is delayed, not locked out: after the back-off the right password works.
  Client holder(service);
  bool in = false;
  for (int i = 0; i < 40 && !in; ++i) {
    in = holder.status("POST", "/auth/login", login("pemilik@contoh.id", "rahasia123")) == 200;
    // Forty tries with 250 ms between them give the delay at least ten seconds to run out.
    if (!in) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  EXPECT_TRUE(in);

  // Behind a trusted proxy, one address guessing many accounts does not block another address.
  auto from = [&](const std::string& address, const std::string& email, const std::string& password) {
    Client client(service);
    auto answer = client.send("POST", "/auth/login", login(email, password), {{"X-Forwarded-For", address}});
    return answer ? answer->status : -1;
  };
  // Every guess names another account, so no single account collects failures and the sending
  // address is what gets limited.
  for (int i = 0; i < 22; ++i) from("10.0.0.1", "orang" + std::to_string(i) + "@contoh.id", "tebakan1");
  EXPECT_EQ(from("10.0.0.1", "lagi@contoh.id", "tebakan1"), 429);
  EXPECT_EQ(from("10.0.0.2", "pemilik@contoh.id", "rahasia123"), 200);
}

TEST(Security, BadTextIsRefusedWithAMessageNotAFault) {
  ServiceProcess service;
  Client client(service);
  // A device name whose 40th byte falls inside a character.
  std::string name = std::string(39, 'a') + "é";
  // 39 letters and one two-byte é make 40 characters in 41 bytes. Counting bytes would cut or
  // refuse the name.
  auto registered = client.signIn("/auth/register", registration("ani@contoh.id", "Toko", {{"name", name}}));
  EXPECT_EQ(registered["device"]["name"], name) << "40 characters are within the limit";
  // With a second é the name has 41 characters. Sign-in shortens it to the first 40, which is
  // `name` again.
  auto longName = client.json("POST", "/auth/login", login("ani@contoh.id", "rahasia123", {{"name", name + "é"}}));
  EXPECT_EQ(longName["device"]["name"], name) << "cut at 40 characters, never inside one";

  // The length of 9 is needed: without it the string would end at the zero byte and the service
  // would receive plain "Toko".
  auto nul = client.send("POST", "/auth/register", registration("budi@contoh.id", std::string("Toko\0Budi", 9)));
  ASSERT_TRUE(nul);
  EXPECT_EQ(nul->status, 400);
  EXPECT_EQ(Json::parse(nul->body)["error"], "Nama toko berisi karakter yang tidak diizinkan");
  EXPECT_EQ(client.status("POST", "/auth/register", registration("citra@contoh.id", std::string(80, 'e') + "é")), 400);
  // The address is that of the refused request above, so 201 also shows that the refusal left no
  // account behind.
  EXPECT_EQ(client.status("POST", "/auth/register", registration("citra@contoh.id", std::string(79, 'e') + "é")), 201)
      << "80 characters, 81 bytes";

  // Ten registrations of one address at once: one account, nine clear refusals.
  std::vector<int> statuses(10);
  std::vector<std::thread> race;
  for (int i = 0; i < 10; ++i)
    race.emplace_back([&, i] {
      Client racer(service);
      statuses[i] = racer.status("POST", "/auth/register", registration("sama@contoh.id", "Toko " + std::to_string(i)));
    });
  for (auto& t : race) t.join();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 201), 1);
  // One 201 and nine 409 add up to all ten requests, so none ended in a server error or without an
  // answer.
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 409), 9);

  // One address, however its letters are cased.
  client.signIn("/auth/register", registration("ÄNI.Ölmez@contoh.id", "Toko Äni"));
  // The letters Ä and Ö must be folded as well as the plain ones, in the name and in the domain.
  EXPECT_EQ(client.status("POST", "/auth/login", login("äni.ölmez@CONTOH.id", "rahasia123")), 200);
}

TEST(Security, ASigningKeyOthersCanReadIsRefused) {
  lumbara::testing::TempDir dir;
  // ServiceProcess does this for its own temporary directory; this one belongs to the test, so the
  // test does it.
  chmod(dir.path().c_str(), 0711);
  // Lies outside the first service's own directory, so the key is still there when the second one
  // starts.
  std::filesystem::path data = dir.path() / "data";
  { ServiceProcess first({}, data); }
  // The first service has made its key and has been stopped at the end of its block. The assertion
  // also fails if there is no such key file.
  ASSERT_EQ(chmod((data / "signing.key").c_str(), 0644), 0);
  try {
    // A service that exits prints no address line, so the constructor throws and puts the
    // service's log in the message. That is where the reason is looked for below.
    ServiceProcess again({}, data);
    ADD_FAILURE() << "the service started with a key others can read";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("readable by others"), std::string::npos) << e.what();
  }
}
