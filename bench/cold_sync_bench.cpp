// A minimarket cold-synced into a fresh device, and the service's push throughput.
//   bench_cold_sync [--scale F]     (F = 1: 5,000 items, 10,000 units, 300,000 movements, 150,000 sales)
// Starts lumbara-service with its own cluster in a temporary folder, loads the shop straight into its
// database, pulls it into an empty replica through the device's own pull, then pushes sale events.
// Prints wall time, rows/s and peak memory of the device, push events/s and p99 latency.
// Goals: cold sync < 20 s; push >= 2,000 events/s with p99 < 100 ms.
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/event_loop.hpp"
#include "base/id.hpp"
#include "db/pg.hpp"
#include "device/token_store.hpp"
#include "net/api_client.hpp"
#include "store/replica_store.hpp"
#include "sync/pull.hpp"

using namespace lumbara;
using Clock = std::chrono::steady_clock;

namespace {

// Reads this process's peak resident memory from the kernel's status text. The prefix "VmHWM:" is
// six characters long, and stol skips the blanks after it and stops before the unit. Returns -1 if
// the line is not there. The service is a separate process, so its memory is not counted.
long peakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  return -1;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Runs the service as a child process for as long as the object lives. The constructor returns
// once the child has printed its first line, from which it takes the port; the destructor ends the
// child and waits for it, so the data folder can be removed afterwards.
struct Service {
  explicit Service(const std::filesystem::path& data) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid = fork();
    if (pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      // Port 0 lets the system choose a free port, which is why it has to be read back from the
      // output. execl returns only on failure, and _exit then leaves without running exit handlers
      // or flushing buffers copied from the parent.
      execl(LUMBARA_SERVICE_BIN, LUMBARA_SERVICE_BIN, "--listen", "127.0.0.1:0", "--data-dir", data.c_str(), nullptr);
      _exit(127);
    }
    // The parent must give up its own write end: while it is open, a child that dies early would
    // never produce end of file and the fgets below would wait forever.
    close(out[1]);
    FILE* stream = fdopen(out[0], "r");
    char line[256] = {};
    if (!fgets(line, sizeof line, stream)) throw std::runtime_error("lumbara-service did not start");
    std::string text(line);
    port = std::stoi(text.substr(text.rfind(':') + 1));
  }
  ~Service() {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  pid_t pid = -1;
  int port = 0;
};

// The shop's rows, made by the database itself. The change numbers are given in one go (the
// per-row trigger would update the store's counter row once per row of a 300,000-row insert).
void loadShop(pg::Connection& db, const std::string& tenant, double scale) {
  // Scales a full-size count and never goes below one row: at scale 0.1, n(5000) is 500. The same
  // call serves as row count and as modulus, so generated references stay within the rows that
  // exist.
  auto n = [&](int full) { return std::to_string(std::max(1, static_cast<int>(full * scale))); };
  auto run = [&](const std::string& sql) {
    // The parameter is passed only when the statement mentions $1, because PostgreSQL refuses a
    // bound value that has no placeholder.
    auto done = sql.find("$1") == std::string::npos ? db.exec(sql) : db.exec(sql, {tenant});
    if (!done) throw std::runtime_error(done.error().message);
  };
  run("ALTER TABLE replicated_rows DISABLE TRIGGER replicated_rows_change");
  // The change numbers are set by hand, each kind from its own base: items from 1,000,000, units
  // from 2,000,000, movements from 3,000,000 and sales from 4,000,000. The ranges stay apart while
  // each kind has at most a million rows, which for the movements means a scale of up to about
  // 3.3.
  run("INSERT INTO replicated_rows (tenant_id, table_name, id, seq, row) SELECT $1, 'items', 'item-' || i, 1000000 + "
      "i, "
      "jsonb_build_object('id', 'item-' || i, 'kind', 'BARANG', 'brandId', 'brand-' || (i % 40), 'name', "
      "'Barang ' || i, 'code', 'B' || i, 'reorderPoint', null, 'images', '[]'::jsonb, 'deletedAt', null) "
      "FROM generate_series(1, " +
      n(5000) + ") i");
  // At full size the first 5,000 units are single pieces and the next 5,000 are packs of 12. Units
  // 1 and 5001 both point to item-2, so each item gets one of each.
  run("INSERT INTO replicated_rows (tenant_id, table_name, id, seq, row) SELECT $1, 'itemUnits', 'unit-' || i, 2000000 "
      "+ i, "
      "jsonb_build_object('id', 'unit-' || i, 'itemId', 'item-' || (1 + i % " +
      n(5000) +
      "), 'name', "
      "CASE WHEN i <= " +
      n(5000) + " THEN 'pcs' ELSE 'dus' END, 'packSize', CASE WHEN i <= " + n(5000) +
      " THEN 1 ELSE 12 END, 'sellPrice', 1000 + i % 977, 'barcode', '899' || lpad(i::text, 10, '0'), "
      "'deletedAt', null) FROM generate_series(1, " +
      n(10000) + ") i");
  // Every third movement a purchase layer of 24, the others sales consuming one unit of the layer
  // before them; layers keep what is left of them.
  run("ALTER TABLE stock_movements DISABLE TRIGGER stock_movements_change");
  // Quantities are in thousandths: 24000 is 24 units and -1000 is one sold. Movements 4 and 5 both
  // name layer mv-3, which is why a layer is written with 22000 remaining. At full size there are
  // 100,000 layers, 20 for each item.
  run("INSERT INTO stock_movements (tenant_id, id, item_id, type, delta_milli, unit_cost, layer_id, remaining_milli, "
      "sale_item_id, occurred_at, seq) SELECT $1, 'mv-' || i, 'item-' || (1 + i % " +
      n(5000) +
      "), CASE WHEN i % 3 = 0 THEN 'PEMBELIAN' ELSE 'PENJUALAN' END, CASE WHEN i % 3 = 0 THEN 24000 ELSE -1000 END, "
      "900 + i % 500, CASE WHEN i % 3 = 0 THEN NULL ELSE 'mv-' || (i - i % 3) END, "
      "CASE WHEN i % 3 = 0 THEN 22000 ELSE 0 END, CASE WHEN i % 3 = 0 THEN NULL ELSE 'line-' || i END, "
      "'2026-12-01T00:00:00Z', 3000000 + i FROM generate_series(1, " +
      n(300000) + ") i");
  run("ALTER TABLE stock_movements ENABLE TRIGGER stock_movements_change");
  run("ALTER TABLE sales DISABLE TRIGGER sales_change");
  // The order dates spread over the last 80 days counted from today, so the age of the sales does
  // not depend on when the benchmark is run.
  run("INSERT INTO sales (tenant_id, id, seq, doc) SELECT $1, 'sale-' || i, 4000000 + i, "
      "jsonb_build_object('id', 'sale-' || i, 'nota', 'MM-' || i, 'status', 'DIAMBIL', 'orderDate', "
      "to_char(now() - (i % 80) * interval '1 day', 'YYYY-MM-DD'), 'occurredAt', '2026-12-01T00:00:00.000Z') "
      "FROM generate_series(1, " +
      n(150000) + ") i");
  // One line and one payment per sale, both of 5000, so each loaded sale is paid in full.
  run("INSERT INTO sale_lines (tenant_id, sale_id, position, doc) SELECT $1, 'sale-' || i, 1, jsonb_build_object("
      "'id', 'line-' || i, 'itemId', 'item-' || (1 + i % " +
      n(5000) + "), 'qty', 1, 'price', 5000, 'discount', 0) FROM generate_series(1, " + n(150000) + ") i");
  run("INSERT INTO sale_payments (tenant_id, sale_id, position, doc) SELECT $1, 'sale-' || i, 1, jsonb_build_object("
      "'id', 'pay-' || i, 'kind', 'PAYMENT', 'method', 'CASH', 'amount', 5000) FROM generate_series(1, " +
      n(150000) + ") i");
  run("ALTER TABLE sales ENABLE TRIGGER sales_change");
  run("ALTER TABLE replicated_rows ENABLE TRIGGER replicated_rows_change");
  // With the triggers off the store's counter did not follow the load. It is set to the highest
  // number written, so that changes made afterwards are numbered above the loaded rows; the
  // conflict clause covers a counter row that already exists.
  run("INSERT INTO store_changes (tenant_id, seq) SELECT $1, greatest((SELECT max(seq) FROM replicated_rows WHERE "
      "tenant_id = $1), (SELECT max(seq) FROM stock_movements WHERE tenant_id = $1), "
      "(SELECT max(seq) FROM sales WHERE tenant_id = $1)) "
      "ON CONFLICT (tenant_id) DO UPDATE SET seq = EXCLUDED.seq");
  // Settled as a running database is some time after a load this size: statistics gathered, pages
  // visible to all, the load's changes written out.
  run("VACUUM ANALYZE replicated_rows");
  // Each VACUUM is a statement of its own, since PostgreSQL does not allow it inside a transaction
  // block.
  for (const char* table : {"sales", "sale_lines", "sale_payments"}) run(std::string("VACUUM ANALYZE ") + table);
  run("VACUUM ANALYZE stock_movements");
  run("CHECKPOINT");
}

}  // namespace

int main(int argc, char** argv) {
  double scale = 1.0;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--scale") scale = std::stod(argv[i + 1]);
  char folder[] = "/tmp/lumbara-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  std::filesystem::path root(folder);
  // mkdtemp makes the folder accessible to its owner alone. 0711 also lets other accounts pass
  // through to paths they know, without listing the folder.
  chmod(folder, 0711);
  {
    // Declared inside the block so that its destructor has stopped the service before the folder
    // is deleted.
    Service service(root / "service");
    httplib::Client http("127.0.0.1", service.port);
    http.set_tcp_nodelay(true);  // as the device's own client sends
    http.set_keep_alive(true);   // and keeps its connection for the next request
    auto registered = http.Post("/auth/register",
                                Json{{"name", "Bench"},
                                     {"email", "bench@contoh.id"},
                                     {"password", "rahasia123"},
                                     {"tokoName", "Minimarket Bench"},
                                     {"phone", "0812"},
                                     {"device", {{"name", "PC"}}}}
                                    .dump(),
                                "application/json");
    if (!registered || registered->status != 201) {
      std::fprintf(stderr, "registration failed\n");
      return 1;
    }
    Json account = Json::parse(registered->body);
    std::string tenant = account["tenantId"], token = account["token"];
    {
      // A host that begins with a slash is taken by libpq as the folder of a Unix socket, so this
      // connects to the service's own cluster without a TCP port.
      auto db = pg::Connection::open(
          fmt::format("host={} dbname=lumbara user=postgres", (root / "service" / "postgres" / "run").string()));
      if (!db) {
        std::fprintf(stderr, "database: %s\n", db.error().message.c_str());
        return 1;
      }
      loadShop(**db, tenant, scale);
    }

    // Cold sync into a fresh device.
    EventLoop loop(2);
    std::filesystem::create_directories(root / "device");
    std::unique_ptr<ReplicaStore> replicas;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<Puller> puller;
    ReplicaHandle replica;
    // The device's objects are created on the loop, and get() waits until they exist before the
    // clock starts. Both token callbacks capture token by reference, so it has to outlive the
    // client and the puller.
    loop.invoke([&] {
          replicas = std::make_unique<ReplicaStore>(root / "device");
          api = std::make_unique<ApiClient>(loop, fmt::format("http://127.0.0.1:{}", service.port));
          api->setTokenProvider([&] { return std::optional<std::string>(token); });
          puller = std::make_unique<Puller>(*api, [&] { return std::optional<std::string>(token); });
          replica = *replicas->openReplica(tenant);
        })
        .get();
    auto started = Clock::now();
    auto pulled = runOnLoop(loop, puller->pullAll(*replica, PullOptions(), CancellationToken(), nullptr));
    double took = seconds(Clock::now() - started);
    if (!pulled) {
      std::fprintf(stderr, "pull failed: %s\n", pulled->coldStart ? "" : pulled.error().message.c_str());
      return 1;
    }
    // The peak is read here, before the push phase, so the batches built below do not count
    // towards the device's memory.
    std::printf(
        "cold_sync_seconds %.2f rows %lld rows_per_second %.0f rounds %lld device_peak_mib %.0f (goal < 20 s)\n", took,
        static_cast<long long>(pulled->written), static_cast<double>(pulled->written) / took,
        static_cast<long long>(pulled->rounds), static_cast<double>(peakResidentKiB()) / 1024.0);
    // Torn down on the loop as well, users before what they use: the puller refers to the client,
    // and the replica came from the store. The loop is shut down only after that.
    loop.invoke([&] {
          puller.reset();
          replica.reset();
          api.reset();
          replicas.reset();
        })
        .get();
    loop.shutdown();

    // Push: batches of 50 sale events, one after another, each timed. Each sale hands over one line
    // of 1, 25 or 45 units across the shop's items; with 22 units left in each layer a line takes
    // goods from one, two or three layers.
    const int events = std::max(500, static_cast<int>(20000 * scale));
    // The same formula as the item count in loadShop, so each id sent below exists in the shop.
    const int items = std::max(1, static_cast<int>(5000 * scale));
    // From full layers of 22, a line of 25 takes 22 + 3 from two layers and a line of 45 takes 22
    // + 22 + 1 from three.
    constexpr int kLineQty[] = {1, 25, 45};
    std::vector<double> latencies;
    auto pushStarted = Clock::now();
    for (int sent = 0; sent < events; sent += 50) {
      Json batch = Json::array();
      for (int i = 0; i < 50; ++i) {
        std::string id = newId();
        // The position in the whole run chooses item and quantity: number 1 sells 25 of item-2,
        // and at full size number 5001 sells 1 of the same item, so an item meets different
        // quantities.
        int at = sent + i;
        Json line = {{"id", newId()},
                     {"itemId", fmt::format("item-{}", 1 + at % items)},
                     {"qty", kLineQty[at % 3]},
                     {"price", 5000}};
        batch.push_back({{"id", id},
                         {"kind", "sale.create"},
                         {"sale",
                          {{"id", id},
                           {"nota", "P-" + id.substr(0, 8)},
                           {"items", Json::array({std::move(line)})},
                           {"payments", Json::array()},
                           {"orderDate", "2026-12-15"},
                           {"pickedUpDate", "2026-12-15"},
                           {"occurredAt", "2026-12-15T03:00:00.000Z"}}}});
      }
      // The batch is built before this clock starts, though its conversion to text falls inside
      // it. The events per second are measured over the whole loop and include building too.
      auto before = Clock::now();
      auto answer = http.Post("/sync/push", {{"Authorization", "Bearer " + token}},
                              Json{{"pending", 0}, {"events", batch}}.dump(), "application/json");
      latencies.push_back(seconds(Clock::now() - before) * 1000.0);
      if (!answer || answer->status != 200) {
        std::fprintf(stderr, "push failed\n");
        return 1;
      }
    }
    double pushTook = seconds(Clock::now() - pushStarted);
    std::sort(latencies.begin(), latencies.end());
    // With 400 batches the index is 395, the fifth slowest; with the smallest run of 10 batches it
    // is 8, the second slowest.
    double p99 = latencies[static_cast<std::size_t>(0.99 * static_cast<double>(latencies.size() - 1))];
    std::printf("push_events_per_second %.0f p99_batch_ms %.1f events %d (goal >= 2000/s, p99 < 100 ms)\n",
                events / pushTook, p99, events);
    auto db = pg::Connection::open(
        fmt::format("host={} dbname=lumbara user=postgres", (root / "service" / "postgres" / "run").string()));
    if (!db) return 1;
    // Loaded movements have ids that begin with "mv-", so this counts only sales movements that
    // came from the push. Each event has one line, hence dividing by events gives the average
    // number of movements a line was split into.
    auto moved = (*db)->exec(
        "SELECT count(*) AS n FROM stock_movements WHERE tenant_id = $1 AND type = 'PENJUALAN' AND id NOT LIKE 'mv-%'",
        {tenant});
    if (!moved) return 1;
    std::printf("pushed_movements_per_line %.2f\n", static_cast<double>(moved->integer(0, "n")) / events);
  }
  std::filesystem::remove_all(root);
  return 0;
}
