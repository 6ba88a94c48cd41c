// The reference service over HTTP, driven by the client's own API client.
#include <gtest/gtest.h>

#include <httplib.h>

#include "lib/api_client.hpp"
#include "lib/device_status.hpp"
#include "lib/replica_meta.hpp"
#include "service_process.hpp"

using namespace lumbara;
using lumbara::testing::ServiceProcess;

namespace {

// One device: its storage, token store and API client.
struct Device {
  SessionStorage local, session;
  TokenStore tokens{local, session};
  ApiClient api;
  explicit Device(const std::string& url) : api(url, tokens) {}

  ApiResult post(const std::string& path, Json body, std::optional<std::string> token = std::nullopt) {
    ApiOptions options;
    options.method = "POST";
    options.body = std::move(body);
    options.token = std::move(token);
    return api.apiResult(path, options);
  }
  ApiResult call(const std::string& method, const std::string& path, Json body = nullptr) {
    ApiOptions options;
    options.method = method;
    if (!body.is_null()) options.body = std::move(body);
    return api.apiResult(path, options);
  }
  // Signs up or in and keeps the token; answers the whole answer.
  Json signIn(const std::string& path, Json body) {
    auto result = post(path, std::move(body), "");
    if (!result.ok) throw std::runtime_error(path + ": " + result.error->message);
    tokens.set(result.data["token"].get<std::string>());
    return result.data;
  }
};

Json registration(const std::string& email, const std::string& toko) {
  return Json{{"name", "Ani"}, {"email", email}, {"password", "rahasia123"}, {"tokoName", toko},
              {"phone", "081234567890"}, {"device", {{"name", "PC Linux"}}}};
}

}  // namespace

TEST(Service, RegisterSignInMeAndWrongPassword) {
  ServiceProcess service;
  Device device(service.url());
  Json registered = device.signIn("/auth/register", registration("Ani@Contoh.id ", "Toko Ani"));
  EXPECT_TRUE(registered["device"]["fresh"].get<bool>());
  EXPECT_EQ(registered["device"]["slot"], 1);
  EXPECT_EQ(tenantIdFromToken(device.tokens.get().value()), registered["tenantId"]);

  auto me = device.api.api("/me");
  ASSERT_TRUE(me) << me.error().message;
  for (const char* field : {"userId", "tenantId", "roleId", "tokoName", "role", "policies", "email", "name", "tourSeenAt",
                            "emailVerifiedAt", "hasPassword", "onboarding", "demo", "migrasi", "flags"})
    EXPECT_TRUE(me->contains(field)) << field;
  EXPECT_EQ((*me)["role"], "OWNER");
  EXPECT_EQ((*me)["email"], "ani@contoh.id");
  EXPECT_EQ((*me)["tokoName"], "Toko Ani");
  EXPECT_TRUE((*me)["emailVerifiedAt"].is_null());

  Device other(service.url());
  auto wrong = other.post("/auth/login", {{"email", "ani@contoh.id"}, {"password", "salah-sekali"}}, "");
  ASSERT_FALSE(wrong.ok);
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.error->message, "Email atau kata sandi salah.");
  EXPECT_EQ(other.post("/auth/register", registration("ani@contoh.id", "Lagi"), "").status, 409);

  // Repeated failures are refused for a while; the right password does not get through either.
  for (int i = 0; i < 4; ++i) other.post("/auth/login", {{"email", "ani@contoh.id"}, {"password", "salah"}}, "");
  auto limited = other.post("/auth/login", {{"email", "ani@contoh.id"}, {"password", "rahasia123"}}, "");
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.error->kind, ApiErrorKind::RateLimited);

  // Bad input: unreadable JSON, a missing field, an oversized body.
  httplib::Client raw(service.url());
  auto unreadable = raw.Post("/auth/login", "{oops", "application/json");
  EXPECT_EQ(unreadable->status, 400);
  EXPECT_EQ(Json::parse(unreadable->body)["error"], "Data permintaan bukan JSON yang sah");
  EXPECT_EQ(other.post("/auth/register", {{"email", "b@contoh.id"}}, "").error->message, "Nama wajib diisi");
  EXPECT_EQ(raw.Post("/auth/login", std::string(2 * 1024 * 1024, ' '), "application/json")->status, 413);
}

TEST(Service, DevicesKeepTheirSlotAndRefreshAndRevocationWork) {
  ServiceProcess service;
  Device first(service.url());
  Json registered = first.signIn("/auth/register", registration("budi@contoh.id", "Toko Budi"));
  Json credential = registered["device"];

  // The same device signing in again presents its credential and keeps its slot.
  Device again(service.url());
  Json reused = again.signIn("/auth/login", {{"email", "budi@contoh.id"}, {"password", "rahasia123"},
                                             {"device", {{"deviceId", credential["deviceId"]},
                                                         {"secret", credential["secret"]}, {"name", "PC Linux"}}}});
  EXPECT_EQ(reused["device"]["deviceId"], credential["deviceId"]);
  EXPECT_EQ(reused["device"]["slot"], 1);
  EXPECT_FALSE(reused["device"].contains("secret"));

  // A second device gets the next slot.
  Device second(service.url());
  Json minted = second.signIn("/auth/login", {{"email", "budi@contoh.id"}, {"password", "rahasia123"},
                                              {"device", {{"name", "Tablet Android"}}}});
  EXPECT_EQ(minted["device"]["slot"], 2);
  EXPECT_TRUE(minted["device"].contains("secret"));

  // The second device renews its token through the client's own refresh, from its replica.
  lumbara::testing::TempDir replicaDir;
  ReplicaStore replicas(replicaDir.path());
  auto replica = replicas.openReplica(minted["tenantId"]);
  ASSERT_TRUE(replica);
  ASSERT_TRUE((*replica)->write([&](ReplicaTx& tx) {
    setDeviceCredential(tx, {minted["device"]["deviceId"], minted["device"]["secret"], 2, "Tablet Android"});
  }));
  DeviceStatusStore status(second.api, replicas);
  RefreshOutcome refreshed = status.refreshDeviceToken();
  ASSERT_EQ(refreshed.kind, RefreshOutcome::Kind::Refreshed) << refreshed.message.value_or("");
  EXPECT_EQ(refreshed.role["code"], "OWNER");
  EXPECT_TRUE(second.api.api("/me")) << "the renewed token works";

  // The owner revokes it: its next refresh is refused as revoked and its credential deleted.
  auto devices = first.api.api("/devices");
  ASSERT_TRUE(devices);
  EXPECT_EQ((*devices)["devices"].size(), 2u);
  auto revoked = first.call("POST", "/devices/" + minted["device"]["deviceId"].get<std::string>() + "/revoke");
  ASSERT_TRUE(revoked.ok) << revoked.error->message;
  RefreshOutcome dead = status.refreshDeviceToken();
  EXPECT_EQ(dead.kind, RefreshOutcome::Kind::Dead);
  EXPECT_EQ(dead.reason, "revoked");
  EXPECT_EQ(status.get().blocked, "revoked");
  (*replica)->read([](ReplicaTx& tx) { EXPECT_FALSE(getDeviceCredential(tx)); });

  // Rename: 1 to 40 characters.
  std::string firstId = credential["deviceId"];
  EXPECT_TRUE(first.call("PATCH", "/devices/" + firstId, {{"name", "Kasir depan"}}).ok);
  EXPECT_EQ(first.call("PATCH", "/devices/" + firstId, {{"name", std::string(41, 'x')}}).status, 400);
}

TEST(Service, StoresAreSeparateAndPermissionsAreEnforced) {
  ServiceProcess service;
  Device ani(service.url()), budi(service.url());
  Json storeA = ani.signIn("/auth/register", registration("ani@contoh.id", "Toko A"));
  Json storeB = budi.signIn("/auth/register", registration("budi@contoh.id", "Toko B"));

  // Ani's token never reaches store B.
  EXPECT_EQ(ani.post("/tenants/switch", {{"tenantId", storeB["tenantId"]}, {"device", {{"name", "x"}}}}).status, 403);
  std::string deviceB = storeB["device"]["deviceId"];
  EXPECT_EQ(ani.call("POST", "/devices/" + deviceB + "/revoke").status, 404);
  auto listed = ani.api.api("/devices");
  ASSERT_TRUE(listed);
  EXPECT_EQ((*listed)["devices"].size(), 1u);
  EXPECT_TRUE(budi.api.api("/me")) << "store B's device still works";

  // A cashier of store A without the users permission gets 403.
  auto roles = ani.api.api("/assignable-roles");
  ASSERT_TRUE(roles);
  std::string kasirRole;
  for (const auto& role : (*roles)["roles"])
    if (role["code"] == "KASIR") kasirRole = role["id"];
  auto added = ani.post("/users", {{"name", "Citra"}, {"email", "citra@contoh.id"}, {"roleId", kasirRole},
                                   {"password", "kasir12345"}});
  ASSERT_TRUE(added.ok) << added.error->message;
  EXPECT_EQ(added.data["status"], "AKTIF");
  auto invited = ani.post("/users", {{"name", "Dodi"}, {"email", "dodi@contoh.id"}, {"roleId", kasirRole}});
  EXPECT_EQ(invited.data["status"], "DIUNDANG");

  Device citra(service.url());
  citra.signIn("/auth/login", {{"email", "citra@contoh.id"}, {"password", "kasir12345"}, {"device", {{"name", "HP"}}}});
  auto me = citra.api.api("/me");
  ASSERT_TRUE(me);
  EXPECT_EQ((*me)["role"], "KASIR");
  EXPECT_NE(std::find((*me)["policies"].begin(), (*me)["policies"].end(), "sale:list:create"), (*me)["policies"].end());
  auto forbidden = citra.api.apiResult("/users");
  EXPECT_EQ(forbidden.status, 403);
  EXPECT_EQ(forbidden.error->kind, ApiErrorKind::Forbidden);
  EXPECT_EQ(citra.call("PUT", "/settings", {{"address", "x"}}).status, 403);

  // Giving the cashier role the users permission opens it at once.
  auto granted = ani.call("PUT", "/roles/" + kasirRole + "/policies",
                          {{"policyIds", {"sale:list:create", "setting:user:list"}}});
  ASSERT_TRUE(granted.ok) << granted.error->message;
  EXPECT_TRUE(citra.api.api("/users"));
  EXPECT_EQ(citra.call("PUT", "/roles/" + kasirRole + "/policies", {{"policyIds", Json::array()}}).status, 403);

  // Store settings: validation texts, then the row.
  EXPECT_EQ(ani.call("PUT", "/settings", {{"address", std::string(301, 'a')}}).error->message, "Alamat maksimal 300 karakter");
  EXPECT_EQ(ani.call("PUT", "/settings", {{"openTime", "21:00"}, {"closeTime", "08:00"}}).error->message,
            "Jam tutup harus lebih malam dari jam buka");
  EXPECT_EQ(ani.call("PUT", "/toko", {{"name", "Toko A"}, {"notaPrefix", "la"}}).error->message,
            "Awalan nota hanya huruf kapital dan angka, maksimal 8 karakter (contoh: LB)");
  auto saved = ani.call("PUT", "/toko", {{"name", " Toko Ani Jaya "}, {"notaPrefix", "TAJ"}});
  ASSERT_TRUE(saved.ok);
  EXPECT_EQ(saved.data["tokoName"], "Toko Ani Jaya");
  EXPECT_EQ((*ani.api.api("/me"))["tokoName"], "Toko Ani Jaya");
}

TEST(Service, EndedSessionsAndOldClients) {
  ServiceProcess service({"--min-version", "desktop-linux=0.3.0", "--download-url", "https://unduh.example/lumbara"});
  Device device(service.url());
  std::vector<GateSignal> gates;
  device.api.setApiGateHandler([&](const GateSignal& signal) { gates.push_back(signal); });

  // This client (0.2.32) is below the minimum for its platform.
  auto refused = device.post("/auth/register", registration("eka@contoh.id", "Toko Eka"), "");
  EXPECT_EQ(refused.status, 426);
  ASSERT_EQ(gates.size(), 1u);
  EXPECT_EQ(gates[0].kind, "update-required");
  EXPECT_EQ(gates[0].minVersion, "0.3.0");
  EXPECT_EQ(gates[0].downloadUrl, "https://unduh.example/lumbara");

  ApiOptions newer;
  newer.method = "POST";
  newer.token = "";
  newer.headers = {{"X-App-Version", "0.3.1"}};
  newer.body = registration("eka@contoh.id", "Toko Eka");
  auto registered = device.api.apiResult("/auth/register", newer);
  ASSERT_TRUE(registered.ok) << registered.error->message;
  std::string token = registered.data["token"];

  ApiOptions asNewer;
  asNewer.token = token;
  asNewer.headers = {{"X-App-Version", "0.3.1"}};
  EXPECT_TRUE(device.api.apiResult("/me", asNewer).ok);
  auto config = device.api.api("/app/config", ApiOptions{.query = {{"platform", "desktop-linux"}, {"version", "0.3.1"}},
                                                         .headers = {{"X-App-Version", "0.3.1"}}});
  ASSERT_TRUE(config);
  EXPECT_EQ((*config)["updateRequired"], false);
  EXPECT_EQ((*config)["gate"]["minVersion"], "0.3.0");

  // Signing out ends the session: its token now answers session_revoked.
  ApiOptions logout = asNewer;
  logout.method = "POST";
  EXPECT_EQ(device.api.apiResult("/auth/logout", logout).status, 204);
  auto ended = device.api.apiResult("/me", asNewer);
  EXPECT_EQ(ended.status, 401);
  EXPECT_EQ(apiErrorCode(*ended.error), "session_revoked");
  EXPECT_EQ(gates.back().kind, "session-revoked");
}

TEST(Service, SampleShopOwnerCanSignIn) {
  ServiceProcess service({"--seed-demo", "--demo-password", "contoh12345"});
  Device owner(service.url());
  Json answer = owner.signIn("/auth/login", {{"email", "pemilik@contoh.lumbara.id"}, {"password", "contoh12345"},
                                             {"device", {{"name", "PC Linux"}}}});
  auto me = owner.api.api("/me");
  ASSERT_TRUE(me);
  EXPECT_EQ((*me)["tokoName"], "Toko Sembako Contoh");
  auto users = owner.api.api("/users");
  ASSERT_TRUE(users);
  EXPECT_EQ((*users)["users"].size(), 2u) << "the owner and a cashier";
}
