// The service's pull, over HTTP: pages and cursors, cost prices by permission, the data generation,
// and refusals of unreadable parameters.
#include <gtest/gtest.h>

#include <httplib.h>

#include <set>

#include "base/json.hpp"
#include "contract/token_claims.hpp"
#include "device/device_fixture.hpp"
#include "service_process.hpp"
#include "sync/pull.hpp"
#include "sync/pull_state.hpp"

using namespace lumbara;
using namespace lumbara::testing;
using lumbara::testing::ServiceProcess;

namespace {

// Runs the pull endpoint of a real service process and compares one pull with the next. The tests
// talk to it over plain HTTP, and the last one also through the device's own puller and replica.
// Signing in comes first, because the pull needs the bearer token. After that, cursors carry the
// state: each answer returns one per table, the next request sends them back, and the service
// continues from there. A test that wants a full copy for comparison makes a single request
// without cursors, which leaves the stored ones as they were.
struct HttpPuller {
  // Signs in while constructing, so an instance that exists holds a token. A missing answer or
  // another status throws, which fails the test; gtest's ASSERT macros return from the function
  // and cannot be used in a constructor.
  HttpPuller(const ServiceProcess& service, const std::string& email, const std::string& password)
      : http("127.0.0.1", service.port()) {
    auto answer =
        http.Post("/auth/login", Json{{"email", email}, {"password", password}, {"device", {{"name", "PC"}}}}.dump(),
                  "application/json");
    if (!answer || answer->status != 200) throw std::runtime_error("sign-in failed");
    token = Json::parse(answer->body)["token"];
  }
  // Hands back the raw result, whatever its status, so a test can look at a refusal. `pull` builds
  // on it and throws unless the status is 200.
  httplib::Result get(const httplib::Params& params) {
    return http.Get("/sync/pull", params, {{"Authorization", "Bearer " + token}});
  }
  Json pull(const httplib::Params& params) {
    auto answer = get(params);
    if (!answer || answer->status != 200) throw std::runtime_error("pull failed: " + (answer ? answer->body : ""));
    return Json::parse(answer->body);
  }
  // Pulls until nothing more waits, keeping the cursors; answers rows per table and the rounds.
  std::pair<std::map<std::string, std::vector<Json>>, int> pullAll(httplib::Params extra = {}) {
    std::map<std::string, std::vector<Json>> rows;
    int rounds = 0;
    // `rounds` goes up after the last pass too, so it ends as the number of requests sent: three
    // pages give 3. The first request of a new instance has no `cursors` parameter and starts at
    // the beginning.
    for (bool more = true; more; ++rounds) {
      httplib::Params params = extra;
      if (!cursors.empty()) params.emplace("cursors", cursors.dump());
      Json answer = pull(params);
      for (const auto& [table, entry] : answer["tables"].items()) {
        // A table gets a key in `rows` only when a row of it arrives. A test can therefore count
        // the keys to see how many tables had something new.
        for (const auto& row : entry["rows"]) rows[table].push_back(row);
        // The cursor is taken even when the table sent no rows, and it replaces the one from the
        // round before. Tables absent from an answer keep the cursor they had.
        cursors[table] = entry["cursor"];
      }
      more = answer["hasMore"];
      // Stops a service that keeps answering `hasMore`, which would otherwise hang the test.
      if (rounds > 100) throw std::runtime_error("the pull does not end");
    }
    return {rows, rounds};
  }
  httplib::Client http;
  std::string token;
  // Outlives a single `pullAll`, so a second call asks only for what came since. A test may also
  // set it, to continue from where another session stopped.
  Json cursors = Json::object();
};

}  // namespace

TEST(SyncPull, TheSampleShopArrivesInPagesAndEachChangeOnce) {
  ServiceProcess service({"--seed-demo", "--demo-password", SAMPLE_PASSWORD});
  HttpPuller owner(service, SAMPLE_OWNER, SAMPLE_PASSWORD);

  // Paged, the shop arrives as it does in one answer.
  Json whole = owner.pull({{"tables", "categories,brands,items,itemUnits,stockMovements,customers"}})["tables"];
  // The tables advance side by side, up to 25 rows of each per answer, so the largest table
  // decides the number of rounds. The division rounds up: 60 rows give (60 + 24) / 25 = 3
  // requests, and 50 rows give 2.
  std::size_t largest = 0;
  for (const auto& [table, answer] : whole.items()) largest = std::max(largest, answer["rows"].size());
  auto [rows, rounds] = owner.pullAll({{"limit", "25"}});
  EXPECT_EQ(rounds, static_cast<int>((largest + 24) / 25)) << "the largest table 25 rows at a time";
  ASSERT_EQ(rows["tenantSettings"].size(), 1u);
  const Json& settings = rows["tenantSettings"][0];
  EXPECT_TRUE(settings["tenantId"].is_string());
  EXPECT_EQ(settings["replicaEpoch"], 1);
  EXPECT_EQ(rows["customers"].size(), 3u);
  for (const char* table : {"categories", "brands", "items", "itemUnits", "stockMovements"}) {
    std::size_t expected = whole[table]["rows"].size();
    // With one row or none, a table would prove nothing about repeats across pages.
    EXPECT_GT(expected, 1u) << table;
    ASSERT_EQ(rows[table].size(), expected) << table;
    std::set<std::string> ids;
    for (const auto& row : rows[table]) ids.insert(row["id"].get<std::string>());
    // The row count alone could hide a row sent twice in place of a missing one. The set of ids
    // then comes out smaller than the count.
    EXPECT_EQ(ids.size(), expected) << table << ": no row twice across pages";
  }
  // The shapes devices read: the price on the unit, stock only in the ledger.
  const Json& item = rows["items"][0];
  EXPECT_EQ(item["kind"], "BARANG");
  EXPECT_FALSE(item.contains("price") || item.contains("stock") || item.contains("costPrice"));
  EXPECT_TRUE(rows["itemUnits"][0]["sellPrice"].is_number_integer());
  EXPECT_EQ(rows["stockMovements"][0]["type"], "KOREKSI");
  EXPECT_EQ(rows["stockMovements"][0]["reason"], "Stok awal");

  // Nothing new: nothing comes again. A change comes alone, once.
  auto [again, _] = owner.pullAll();
  EXPECT_TRUE(again.empty() || std::all_of(again.begin(), again.end(), [](auto& e) { return e.second.empty(); }));
  httplib::Client http("127.0.0.1", service.port());
  auto changed = http.Put("/settings", {{"Authorization", "Bearer " + owner.token}},
                          Json{{"receiptFooter", "Sampai jumpa lagi"}}.dump(), "application/json");
  ASSERT_EQ(changed->status, 200) << changed->body;
  auto [afterChange, __] = owner.pullAll();
  ASSERT_EQ(afterChange["tenantSettings"].size(), 1u);
  EXPECT_EQ(afterChange["tenantSettings"][0]["receiptFooter"], "Sampai jumpa lagi");
  EXPECT_EQ(afterChange.size(), 1u) << "only the changed table";

  // A limited pull answers only the tables asked for, with the window and the app gate.
  Json limited = owner.pull({{"tables", "items,bogus"}});
  // An unknown table name is left out of the answer and does not fail the request: two names asked
  // for, one table answered.
  EXPECT_EQ(limited["tables"].size(), 1u);
  // `pull` does not send the stored cursors, so the items come in full again although `pullAll`
  // had already fetched them.
  EXPECT_EQ(limited["tables"]["items"]["rows"].size(), whole["items"]["rows"].size());
  EXPECT_EQ(limited["windowDays"], 90);
  EXPECT_TRUE(limited["windowFrom"].is_string());
  EXPECT_TRUE(limited["appGate"].contains("gate"));
  EXPECT_TRUE(limited["serverTime"].is_string());
}

TEST(SyncPull, CostPricesOnlyForThoseWhoMaySeeThem) {
  ServiceProcess service({"--seed-demo", "--demo-password", SAMPLE_PASSWORD});
  HttpPuller owner(service, SAMPLE_OWNER, SAMPLE_PASSWORD), cashier(service, SAMPLE_CASHIER, SAMPLE_PASSWORD);
  Json seenByOwner = owner.pull({{"tables", "stockMovements"}});
  Json seenByCashier = cashier.pull({{"tables", "stockMovements"}});
  EXPECT_TRUE(seenByOwner["costVisible"].get<bool>());
  EXPECT_FALSE(seenByCashier["costVisible"].get<bool>());
  for (const auto& row : seenByOwner["tables"]["stockMovements"]["rows"]) EXPECT_TRUE(row["unitCost"].is_number());
  // The cashier still gets the movement rows; the cost is withheld by sending null in its field.
  for (const auto& row : seenByCashier["tables"]["stockMovements"]["rows"]) EXPECT_TRUE(row["unitCost"].is_null());

  // A device that pulled without costs and may now see them gets the movements again.
  Json cursors = {{"stockMovements", seenByOwner["tables"]["stockMovements"]["cursor"]}};
  // Both requests send the same cursor, which already stands at the end of the movements, and
  // differ only in `costSeen`. With 0 the cursor is passed over and the full set comes again with
  // its costs; with 1 the cursor holds and nothing comes.
  Json resent = owner.pull({{"tables", "stockMovements"}, {"cursors", cursors.dump()}, {"costSeen", "0"}});
  EXPECT_EQ(resent["tables"]["stockMovements"]["rows"].size(), seenByOwner["tables"]["stockMovements"]["rows"].size());
  Json nothing = owner.pull({{"tables", "stockMovements"}, {"cursors", cursors.dump()}, {"costSeen", "1"}});
  EXPECT_EQ(nothing["tables"]["stockMovements"]["rows"].size(), 0u);
}

TEST(SyncPull, ANewDataGenerationReachesDevices) {
  lumbara::testing::TempDir dir;
  chmod(dir.path().c_str(), 0711);
  auto data = dir.path() / "data";
  Json cursors;
  std::string tenant;
  {
    // The inner scope ends this service before the command below opens the same data directory.
    // The cursors and the store's id are copied out first.
    ServiceProcess service({"--seed-demo", "--demo-password", SAMPLE_PASSWORD}, data);
    HttpPuller owner(service, SAMPLE_OWNER, SAMPLE_PASSWORD);
    owner.pullAll();
    cursors = owner.cursors;
    tenant = owner.pull({{"tables", "tenantSettings"}})["tables"]["tenantSettings"]["rows"][0]["tenantId"];
  }
  // Runs the service binary as a one-off command on the same data and answers the exit status,
  // where 0 means the generation was raised.
  auto bump = [&](const std::string& store) {
    std::string command = std::string(LUMBARA_SERVICE_BIN) + " --data-dir " + data.string() + " --bump-replica-epoch " +
                          store + " > /dev/null 2>&1";
    return std::system(command.c_str());
  };
  // A refused command stops the database it started, so the next one can start it again.
  EXPECT_NE(bump("00000000-0000-0000-0000-000000000000"), 0);
  ASSERT_EQ(bump(tenant), 0);
  ServiceProcess service({}, data);
  HttpPuller owner(service, SAMPLE_OWNER, SAMPLE_PASSWORD);
  // These cursors date from before the command, so the settings row comes only because raising the
  // generation counts as a change to it. The value goes from 1 to 2, and the refused attempt added
  // nothing.
  owner.cursors = cursors;
  auto [rows, rounds] = owner.pullAll();
  ASSERT_EQ(rows["tenantSettings"].size(), 1u);
  EXPECT_EQ(rows["tenantSettings"][0]["replicaEpoch"], 2);
}

TEST(SyncPull, UnreadableParametersAndStrangersAreRefused) {
  ServiceProcess service({"--seed-demo", "--demo-password", SAMPLE_PASSWORD});
  HttpPuller owner(service, SAMPLE_OWNER, SAMPLE_PASSWORD);
  struct Case {
    httplib::Params params;
    std::string message;
  };
  // Each case spoils one parameter and expects its own message. The last date has the right shape
  // but a month 13, so matching the pattern is not enough.
  for (const auto& c : std::vector<Case>{
           {{{"cursors", "{bukan json"}}, "Parameter cursors tidak terbaca"},
           {{{"costSeen", "ya"}}, "Parameter costSeen harus 0 atau 1"},
           {{{"limit", "-5"}}, "Parameter limit harus bilangan bulat positif"},
           {{{"salesFrom", "2026-13-01"}}, "Parameter salesFrom harus tanggal YYYY-MM-DD"},
       }) {
    // Uses `get`, since `pull` would throw on the 400 that is expected here.
    auto answer = owner.get(c.params);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400) << c.message;
    EXPECT_EQ(Json::parse(answer->body)["error"], c.message);
  }
  // A cursor that is not ours starts the table over instead of failing.
  Json fresh = owner.pull({{"tables", "items"}});
  Json restarted = owner.pull({{"tables", "items"}, {"cursors", R"({"items":"zz"})"}});
  EXPECT_EQ(restarted["tables"]["items"]["rows"].size(), fresh["tables"]["items"]["rows"].size());
  httplib::Client stranger("127.0.0.1", service.port());
  EXPECT_EQ(stranger.Get("/sync/pull")->status, 401);
}

TEST(SyncPull, ADeviceCopiesTheSampleShopAndThenOnlyChanges) {
  ServiceProcess service({"--seed-demo", "--demo-password", SAMPLE_PASSWORD});
  lumbara::testing::TestDevice device(service.url());
  auto signedIn = device.post(
      "/auth/login", {{"email", SAMPLE_OWNER}, {"password", SAMPLE_PASSWORD}, {"device", {{"name", "PC"}}}}, "");
  ASSERT_TRUE(signedIn.ok);
  std::string token = signedIn.data["token"];
  std::string tenant = *tenantIdFromToken(token);
  std::unique_ptr<Puller> puller;
  ReplicaHandle replica;
  // The puller and the replica are created, read and released inside `device.on`, while the pulls
  // go through `device.run`. New steps that touch them should keep to this.
  device.on([&] {
    device.tokens->set(token);
    puller = std::make_unique<Puller>(*device.api, [&] { return device.tokens->get(); });
    replica = *device.replicas->openReplica(tenant);
  });
  auto pullAll = [&] { return device.run(puller->pullAll(*replica, PullOptions(), CancellationToken(), nullptr)); };

  // What the shop holds, as another device reads it over HTTP.
  HttpPuller reference(service, SAMPLE_OWNER, SAMPLE_PASSWORD);
  auto [shop, referenceRounds] = reference.pullAll();
  // The total over all tables is what the device's first pull must report as written; a row
  // skipped or written twice would change the sum.
  std::size_t shopRows = 0;
  for (const auto& [table, rows] : shop) shopRows += rows.size();

  auto cold = pullAll();
  ASSERT_TRUE(cold) << cold.error().message;
  EXPECT_TRUE(cold->coldStart);
  EXPECT_TRUE(cold->drained);
  EXPECT_EQ(cold->written, static_cast<std::int64_t>(shopRows)) << "every row of every table, once";
  device.on([&] {
    EXPECT_TRUE(replica->read([&](ReplicaTx& tx) {
      EXPECT_EQ(tx.count("items"), static_cast<std::int64_t>(shop["items"].size()));
      EXPECT_EQ(getReplicaEpoch(tx), 1);
      EXPECT_EQ(getPullCostVisible(tx), true);
      EXPECT_TRUE(getLastPullAt(tx));
      EXPECT_EQ(getPullWindow(tx)->days, 90);
    }));
  });

  auto warm = pullAll();
  ASSERT_TRUE(warm);
  EXPECT_FALSE(warm->coldStart);
  // The second pull continues from the first, so an unchanged shop writes nothing. Starting over
  // would write `shopRows` again.
  EXPECT_EQ(warm->written, 0);

  auto changed = device.call("PUT", "/settings", {{"receiptFooter", "Sampai jumpa"}}, token);
  ASSERT_TRUE(changed.ok);
  auto after = pullAll();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->written, 1);
  device.on([&] {
    EXPECT_TRUE(replica->read(
        [&](ReplicaTx& tx) { EXPECT_EQ(tx.get("tenantSettings", tenant).value()["receiptFooter"], "Sampai jumpa"); }));
    // Left to the end of the test, these two would be destroyed outside `device.on`.
    puller.reset();
    replica.reset();
  });
}
