// Sales recorded offline on three devices, each a process of its own, reach the service exactly
// once through a network that drops requests, loses answers after the service committed, fails with
// 5xx and rate limits; every device ends with the service's sales and stock ledger.
#include <gtest/gtest.h>

#include "base/test_support.hpp"

#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "base/id.hpp"
#include "counter_device.hpp"
#include "service_process.hpp"
#include "store/replica_meta.hpp"
#include "sync/outbox.hpp"
#include "sync/outbox_drain.hpp"
#include "sync/pull.hpp"

using namespace lumbara;
using namespace lumbara::testing;
using lumbara::testing::CounterDevice;
using lumbara::testing::ServiceProcess;

namespace {

constexpr int DEVICES = 3;
constexpr int SALES_PER_DEVICE = 200;

// Stands between the devices and the service and misbehaves on purpose.
class FaultyNetwork {
 public:
  explicit FaultyNetwork(int servicePort) : upstreamPort_(servicePort) {
    auto relay = [this](const httplib::Request& req, httplib::Response& res) {
      int roll;
      {
        std::lock_guard lock(mutex_);
        roll = std::uniform_int_distribution<int>(0, 99)(random_);
      }
      if (roll < 10) return fault(res, 502, "dropped");      // never reached the service
      if (roll < 15) return fault(res, 503, "unavailable");  // 5xx
      if (roll < 20) return fault(res, 429, "rate-limited");
      httplib::Headers headers;
      for (const auto& [name, value] : req.headers)
        if (name == "Authorization" || name.starts_with("X-")) headers.emplace(name, value);
      httplib::Result answer = req.method == "GET" ? upstream().Get(req.target, headers)
                                                   : upstream().Post(req.target, headers, req.body, "application/json");
      if (!answer) return fault(res, 502, "upstream");
      if (roll < 35) return fault(res, 504, "answer lost");  // the service committed, the device never hears
      res.status = answer->status;
      res.set_content(answer->body, "application/json");
    };
    server_.Get(".*", relay);
    server_.Post(".*", relay);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] {
      // The library gives up listening on a failed accept; every device would then be refused.
      if (!server_.listen_after_bind() && !stopping_)
        std::fprintf(stderr, "faulty network stopped listening: %s\n", std::strerror(errno));
    });
    if (!lumbara::testing::waitUntil([&] { return server_.is_running(); }))
      throw std::runtime_error("the test server did not start");
  }
  ~FaultyNetwork() {
    stopping_ = true;
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::atomic<int> faults{0};

 private:
  void fault(httplib::Response& res, int status, const char* what) {
    ++faults;
    res.status = status;
    res.set_content(Json{{"error", what}}.dump(), "application/json");
  }
  httplib::Client& upstream() {
    thread_local std::unique_ptr<httplib::Client> client;
    if (!client) client = std::make_unique<httplib::Client>("127.0.0.1", upstreamPort_);
    return *client;
  }
  int upstreamPort_;
  std::mutex mutex_;
  std::mt19937 random_{std::random_device{}()};
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
};

// One counter device in a process of its own: it pulls the catalog, sells offline and drains its
// outbox through the bad network, says so on `drained`, and once `go` says every device got there,
// pulls until converged. What it recorded and what it ends up holding are written to
// `{data}/result.json`; the exit code says how far it got.
int runCounterProcess(const std::string& serviceUrl, const std::string& networkUrl, const std::filesystem::path& data,
                      int drained, int go) {
  CounterDevice device(serviceUrl, networkUrl, SAMPLE_OWNER, SAMPLE_PASSWORD, data);
  Json unit;
  // A busy machine may take a while to serve the first pages through the bad network.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (unit.is_null() && std::chrono::steady_clock::now() < giveUp) {
    auto pulled = device.run(device.puller->pullAll(*device.replica, PullOptions(), CancellationToken(), nullptr));
    if (pulled && pulled->drained)
      device.on([&] {
        (void)device.replica->read([&](ReplicaTx& tx) {
          auto units = tx.all("itemUnits");
          if (!units.empty()) unit = units.front();
        });
      });
  }
  if (unit.is_null()) return 2;  // the catalog never arrived
  std::vector<std::string> recorded;
  device.recordSales(SALES_PER_DEVICE, unit, recorded);
  for (int round = 0; round < 400 && device.outstanding() > 0; ++round) {
    DrainOptions small;  // small batches: more requests for the network to spoil
    small.chunkSize = 10;
    (void)device.run(device.drainer->drainOutbox(device.replica, small, CancellationToken()));
  }
  if (device.outstanding() > 0) return 3;  // could not empty its outbox
  char signal = 'd';
  if (write(drained, &signal, 1) != 1 || read(go, &signal, 1) != 1) return 4;
  for (int tries = 0; tries < 100; ++tries) {
    auto pulled = device.run(device.puller->pullAll(*device.replica, PullOptions(), CancellationToken(), nullptr));
    if (pulled && pulled->drained) break;
  }
  Json result = {
      {"recorded", recorded}, {"sales", device.idsOf("sales")}, {"movements", device.idsOf("stockMovements")}};
  std::ofstream(data / "result.json") << result.dump();
  return 0;
}

// A forked device never returns into the test: unwinding its copy of the test would stop the
// service and the network under the other devices.
template <class Body>
[[noreturn]] void runAsChild(Body body) {
  int code = 5;
  try {
    code = body();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "device process %d: %s\n", static_cast<int>(getpid()), e.what());
  }
  std::fflush(stderr);
  _exit(code);
}

}  // namespace

TEST(SyncChaos, OfflineSalesArriveExactlyOnceThroughABadNetwork) {
  ServiceProcess service({"--seed-demo", "--demo-password", SAMPLE_PASSWORD});
  FaultyNetwork network(service.port());
  lumbara::testing::TempDir dir;

  // Three programs, each with its own data directory, selling and syncing at the same time.
  std::vector<pid_t> children;
  int drained[2], go[2];
  ASSERT_EQ(pipe(drained), 0);
  ASSERT_EQ(pipe(go), 0);
  for (int i = 0; i < DEVICES; ++i) {
    const auto data = dir.path() / ("device-" + std::to_string(i));
    std::filesystem::create_directories(data);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
      runAsChild([&] { return runCounterProcess(service.url(), network.url(), data, drained[1], go[0]); });
    children.push_back(child);
  }
  close(drained[1]);
  close(go[0]);
  // Every device has pushed everything before any of them pulls what the others sold.
  char signal;
  int ready = 0;
  while (ready < DEVICES && read(drained[0], &signal, 1) == 1) ++ready;
  for (int i = 0; i < ready; ++i) (void)!write(go[1], "g", 1);
  close(go[1]);
  close(drained[0]);
  std::vector<std::string> recorded;
  std::vector<Json> results;
  for (int i = 0; i < DEVICES; ++i) {
    int status = 0;
    waitpid(children[i], &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "device " << i << " stopped early (exit " << WEXITSTATUS(status) << ")";
    std::ifstream in(dir.path() / ("device-" + std::to_string(i)) / "result.json");
    results.push_back(Json::parse(in));
    for (const auto& id : results.back()["recorded"]) recorded.push_back(id);
  }
  ASSERT_EQ(recorded.size(), static_cast<std::size_t>(DEVICES * SALES_PER_DEVICE));

  // What the service holds, asked directly.
  httplib::Client direct("127.0.0.1", service.port());
  auto signedIn = direct.Post("/auth/login", Json{{"email", SAMPLE_OWNER}, {"password", SAMPLE_PASSWORD}}.dump(),
                              "application/json");
  std::string token = Json::parse(signedIn->body)["token"];
  std::map<std::string, std::size_t> paymentsOf;
  std::map<std::string, double> movedFor;  // sale line → stock it moved
  std::set<std::string> movements;
  Json cursors = Json::object();
  for (bool more = true; more;) {
    httplib::Params params = {{"tables", "sales,stockMovements"}};
    if (!cursors.empty()) params.emplace("cursors", cursors.dump());
    Json answer = Json::parse(direct.Get("/sync/pull", params, {{"Authorization", "Bearer " + token}})->body);
    for (const auto& sale : answer["tables"]["sales"]["rows"]) {
      paymentsOf[sale["id"]] += sale["payments"].size();
      movedFor.emplace(sale["items"][0]["id"], 0.0);
    }
    for (const auto& row : answer["tables"]["stockMovements"]["rows"]) {
      movements.insert(row["id"].get<std::string>());
      if (row["saleItemId"].is_string()) movedFor[row["saleItemId"]] += row["delta"].get<double>();
    }
    for (const char* table : {"sales", "stockMovements"}) cursors[table] = answer["tables"][table]["cursor"];
    more = answer["hasMore"];
  }
  // Every sold unit left the shelf once: from a layer, or as a shortage when the shelf ran dry.
  int stockMovedWrongly = 0;
  for (const auto& [line, moved] : movedFor) stockMovedWrongly += moved != -1.0;
  EXPECT_EQ(stockMovedWrongly, 0);
  int lost = 0, duplicated = 0;
  for (const auto& id : recorded) {
    auto found = paymentsOf.find(id);
    if (found == paymentsOf.end() || found->second == 0)
      ++lost;
    else if (found->second > 1)
      duplicated += static_cast<int>(found->second - 1);
  }
  std::printf("lost %d duplicated %d (%d sales, %d faults injected)\n", lost, duplicated,
              static_cast<int>(recorded.size()), network.faults.load());
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(duplicated, 0);
  EXPECT_EQ(paymentsOf.size(), recorded.size());
  EXPECT_GT(network.faults.load(), 30) << "the network misbehaved";
  std::set<std::string> held;
  for (const auto& [id, count] : paymentsOf) held.insert(id);
  for (const Json& result : results) {
    EXPECT_EQ(result["sales"].get<std::set<std::string>>(), held) << "every device converged on the service";
    EXPECT_EQ(result["movements"].get<std::set<std::string>>(), movements) << "and on its stock ledger";
  }
}

TEST(SyncChaos, ADeviceKilledInTheMiddleOfAPushLosesAndRepeatsNothing) {
  ServiceProcess service({"--seed-demo", "--demo-password", SAMPLE_PASSWORD});
  lumbara::testing::TempDir dir;
  const auto data = dir.path() / "device";
  std::filesystem::create_directories(data);
  Json unit = {{"id", "u-free"}, {"itemId", nullptr}, {"sellPrice", 1000}};

  // The program records 300 sales and pushes them; it is killed while pushing.
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0)
    runAsChild([&]() -> int {
      close(report[0]);
      CounterDevice device(service.url(), service.url(), SAMPLE_OWNER, SAMPLE_PASSWORD, data);
      std::vector<std::string> ids;
      device.recordSales(300, unit, ids);
      for (const auto& id : ids) (void)!write(report[1], id.data(), 36);
      close(report[1]);
      for (;;) {
        DrainOptions small;
        small.chunkSize = 5;
        (void)device.run(device.drainer->drainOutbox(device.replica, small, CancellationToken()));
      }
    });
  close(report[1]);
  std::vector<std::string> recorded;
  char id[36];
  while (read(report[0], id, 36) == 36) recorded.emplace_back(id, 36);
  close(report[0]);
  std::this_thread::sleep_for(std::chrono::milliseconds(
      std::uniform_int_distribution<int>(50, 400)(*std::make_unique<std::mt19937>(std::random_device{}()))));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ASSERT_EQ(recorded.size(), 300u);

  // Restarted on the same data: whatever was in flight is pushed again, and only once applied.
  CounterDevice restarted(service.url(), service.url(), SAMPLE_OWNER, SAMPLE_PASSWORD, data);
  EXPECT_GT(restarted.outstanding(), 0) << "the kill came while records were still on their way";
  for (int round = 0; round < 100 && restarted.outstanding() > 0; ++round)
    (void)restarted.run(restarted.drainer->drainOutbox(restarted.replica, DrainOptions(), CancellationToken()));
  EXPECT_EQ(restarted.outstanding(), 0);
  httplib::Client direct("127.0.0.1", service.port());
  auto signedIn = direct.Post("/auth/login", Json{{"email", SAMPLE_OWNER}, {"password", SAMPLE_PASSWORD}}.dump(),
                              "application/json");
  std::string token = Json::parse(signedIn->body)["token"];
  Json answer = Json::parse(
      direct.Get("/sync/pull", {{"tables", "sales"}, {"limit", "1000"}}, {{"Authorization", "Bearer " + token}})->body);
  std::map<std::string, std::size_t> paymentsOf;
  for (const auto& sale : answer["tables"]["sales"]["rows"]) paymentsOf[sale["id"]] = sale["payments"].size();
  int lost = 0, duplicated = 0;
  for (const auto& saleId : recorded) {
    auto found = paymentsOf.find(saleId);
    if (found == paymentsOf.end() || found->second == 0)
      ++lost;
    else
      duplicated += static_cast<int>(found->second - 1);
  }
  std::printf("after a kill mid-push: lost %d duplicated %d\n", lost, duplicated);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(duplicated, 0);
}
