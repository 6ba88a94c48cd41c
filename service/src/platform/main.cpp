// lumbara-service — the reference online service: accounts, stores, devices, sessions, roles and
// settings over JSON/HTTP, stored in PostgreSQL.
//   lumbara-service [--listen 127.0.0.1:6005] [--data-dir DIR] [--database-url URL] [--seed-demo]
//                   [--min-version PLATFORM=VERSION]… [--current-version V] [--download-url URL]
//                   [--demo-email E] [--demo-password P] [--trusted-proxy ADDRESS]…
//   lumbara-service --bump-replica-epoch STORE_ID   a new data generation: devices wipe and re-pull
//   lumbara-service --view-link STORE_ID [--view-by NAME]   a one-time read-only view link (2 minutes)
#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

#include <fmt/format.h>

#include "access/view_sessions.hpp"
#include "base/diagnostics.hpp"
#include "base/private_files.hpp"
#include "catalog/uploads.hpp"
#include "db/postgres_cluster.hpp"
#include "platform/credentials.hpp"
#include "platform/demo_seed.hpp"
#include "platform/router.hpp"
#include "platform/routes.hpp"
#include "platform/schema.hpp"
#include "platform/service_config.hpp"
#include "shop/discount_password.hpp"
#include "sync/sync_pull.hpp"
#include "web/connection_guard.hpp"

using namespace lumbara;
using namespace lumbara::service;

namespace {

// A start-up that cannot go on. Thrown rather than exiting on the spot, so the private database
// cluster, once started, is stopped on the way out instead of being left running.
struct FatalStartup : std::runtime_error {
  using std::runtime_error::runtime_error;
};
[[noreturn]] void fatal(const std::string& message) { throw FatalStartup(message); }

ServiceConfig parse(int argc, char** argv) {
  ServiceConfig config;
  std::optional<std::string> dataDir;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) fatal(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--listen") {
      std::string listen = value();
      auto colon = listen.rfind(':');
      if (colon == std::string::npos) fatal("--listen takes HOST:PORT");
      config.listenHost = listen.substr(0, colon);
      config.port = std::atoi(listen.c_str() + colon + 1);
    } else if (arg == "--data-dir") {
      dataDir = value();
    } else if (arg == "--database-url") {
      config.databaseUrl = value();
    } else if (arg == "--seed-demo") {
      config.seedDemo = true;
    } else if (arg == "--min-version") {
      std::string pair = value();
      auto eq = pair.find('=');
      if (eq == std::string::npos) fatal("--min-version takes PLATFORM=VERSION");
      config.minVersions[pair.substr(0, eq)] = pair.substr(eq + 1);
    } else if (arg == "--current-version") {
      config.currentVersion = value();
    } else if (arg == "--download-url") {
      config.downloadUrl = value();
    } else if (arg == "--demo-email") {
      config.demoEmail = value();
    } else if (arg == "--demo-password") {
      config.demoPassword = value();
    } else if (arg == "--bump-replica-epoch") {
      config.bumpEpochOf = value();
    } else if (arg == "--view-link") {
      config.viewLinkFor = value();
    } else if (arg == "--view-by") {
      config.viewedBy = value();
    } else if (arg == "--public-url") {
      config.publicUrl = value();
      while (config.publicUrl.ends_with('/')) config.publicUrl.pop_back();
    } else if (arg == "--trusted-proxy") {
      config.trustedProxies.insert(value());
    } else if (arg == "--help" || arg == "-h") {
      std::puts(
          "usage: lumbara-service [--listen 127.0.0.1:6005] [--data-dir DIR] [--database-url URL] [--seed-demo]\n"
          "                       [--min-version PLATFORM=VERSION]... [--current-version V] [--download-url URL]\n"
          "                       [--demo-email E] [--demo-password P] [--trusted-proxy ADDRESS]...\n"
          "                       [--public-url URL] (the address clients use, for links to pictures)\n"
          "       lumbara-service --bump-replica-epoch STORE_ID [--data-dir DIR] [--database-url URL]\n"
          "       lumbara-service --view-link STORE_ID [--view-by NAME] [--data-dir DIR] [--database-url URL]\n"
          "         (every device of the store wipes its copy and pulls it again)");
      std::exit(0);
    } else {
      fatal("unknown option " + arg);
    }
  }
  if (const char* url = std::getenv("LUMBARA_DATABASE_URL"); url && !config.databaseUrl) config.databaseUrl = url;
  if (const char* password = std::getenv("LUMBARA_DEMO_PASSWORD"); password && !config.demoPassword)
    config.demoPassword = password;
  config.dataDir = dataDir ? std::filesystem::absolute(*dataDir) : defaultDataDir().parent_path() / "lumbara-service";
  return config;
}

// Asked to stop by a signal; the main thread notices within its wait.
volatile sig_atomic_t stopRequested = 0;

int run(int argc, char** argv) {
  ServiceConfig config = parse(argc, argv);
  try {
    std::filesystem::create_directories(config.dataDir);
  } catch (const std::exception& e) {
    fatal(e.what());
  }
  // Others may pass through (the cluster's account must reach its folder) but not list or read.
  chmod(config.dataDir.c_str(), 0711);

  auto signer = TokenSigner::fromFile(config.dataDir / "signing.key");
  if (!signer) fatal(signer.error().message);

  std::unique_ptr<PostgresCluster> cluster;
  std::string conninfo;
  if (config.databaseUrl) {
    conninfo = *config.databaseUrl;
  } else {
    ClusterOptions options{config.dataDir / "postgres"};
    // The operator's one-shot commands run beside the service and must not stop its database.
    options.leaveRunningServer = config.viewLinkFor.has_value() || config.bumpEpochOf.has_value();
    auto started = PostgresCluster::start(options);
    if (!started) fatal(started.error().message);
    cluster = std::move(*started);
    if (auto made = cluster->createDatabase("lumbara"); !made) fatal(made.error().message);
    conninfo = cluster->conninfo("lumbara");
  }

  {
    auto db = pg::Connection::open(conninfo);
    if (!db) fatal(db.error().message);
    if (auto migrated = migrate(**db); !migrated) fatal(migrated.error().message);
    if (config.viewLinkFor) {
      // For support staff: opens the store read-only once, within two minutes. Printed to the
      // operator's console only.
      auto code = issueViewCode(**db, *config.viewLinkFor, config.viewedBy);
      if (!code) fatal(code.error().message);
      std::printf("/impersonasi?code=%s\n", code->c_str());
      return 0;
    }
    if (config.bumpEpochOf) {
      auto bumped = bumpReplicaEpoch(**db, *config.bumpEpochOf);
      if (!bumped) fatal(bumped.error().message);
      if (!*bumped) fatal("no store " + *config.bumpEpochOf);
      std::printf("replica epoch of store %s bumped\n", config.bumpEpochOf->c_str());
      return 0;
    }
    if (config.seedDemo) {
      auto seeded = seedDemo(**db, config);
      if (!seeded) fatal(seeded.error().message);
      if (*seeded)
        // Printed once, for the operator at the console; it is never written to a file or a log.
        std::fprintf(stderr, "sample shop: sign in as %s (cashier kasir@contoh.lumbara.id) with password %s\n",
                     config.demoEmail.c_str(), (*seeded)->c_str());
    }
  }

  httplib::Server server;
  web::ConnectionGuard guard({config.workers, std::chrono::milliseconds(config.readDeadlineMs), 8});
  guard.attach(server);
  // Pictures are the largest bodies; every JSON route still reads within `bodyLimit`.
  server.set_payload_max_length(std::max(config.bodyLimit, MAX_UPLOAD_BYTES));
  server.set_read_timeout(std::chrono::milliseconds(config.readDeadlineMs));
  server.set_write_timeout(std::chrono::milliseconds(config.readDeadlineMs));
  server.set_keep_alive_timeout(5);
  // A syncing device sends one request after another; the library's default closes its connection
  // after every fifth, and each new connection costs a handshake.
  server.set_keep_alive_max_count(100);
  server.set_tcp_nodelay(true);
  server.set_logger([&guard](const httplib::Request& req, const httplib::Response&) { guard.finished(req); });
  DatabasePool pool(conninfo);
  Router router(server, guard, pool, config, *signer);
  addAuthRoutes(router);
  addViewRoutes(router);
  addAccountRoutes(router);
  addAccessRoutes(router);
  addSettingsRoutes(router);
  addSyncRoutes(router);
  addCatalogRoutes(router);
  addPromoRoutes(router);
  addSaleRoutes(router);
  addCustomerRoutes(router);
  addCashRoutes(router);
  addPaymentAccountRoutes(router);
  addCustomerCategoryRoutes(router);
  addDiscountPasswordRoutes(router);
  addStockRoutes(router);
  addUploadRoutes(router);
  addOauthRoutes(router);
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    std::string message = res.status == 413   ? "Permintaan terlalu besar."
                          : res.status == 404 ? "Alamat tidak dikenal."
                                              : "Permintaan tidak dapat dilayani.";
    res.set_content(Json{{"error", message}}.dump(), "application/json");
  });

  int port = config.port == 0 ? server.bind_to_any_port(config.listenHost)
                              : (server.bind_to_port(config.listenHost, config.port) ? config.port : -1);
  if (port < 0) fatal(fmt::format("cannot listen on {}:{}", config.listenHost, config.port));
  guard.setPort(port);
  if (config.publicUrl.empty()) config.publicUrl = fmt::format("http://{}:{}", config.listenHost, port);
  struct sigaction action {};
  action.sa_handler = [](int) { stopRequested = 1; };
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);  // a client that hangs up is an error on its socket, not the end of the service
  // The HTTP library stops listening for good on a failed accept (Linux passes a connection's
  // pending network error to accept). A service that runs on without listening looks alive to
  // whatever supervises it, so it ends instead and can be started again.
  std::atomic<bool> listening{true};
  std::thread serving([&server, &listening] {
    if (!server.listen_after_bind() && !stopRequested)
      std::fprintf(stderr, "fatal: stopped accepting connections: %s\n", std::strerror(errno));
    listening = false;
  });
  // A stop asked for before the server runs would be lost (and the service never end).
  while (!server.is_running() && listening) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::printf("service: http://%s:%d\n", config.listenHost.c_str(), port);
  std::fflush(stdout);
  while (!stopRequested && listening) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Stopping closes every connection, so the workers end whatever the clients are doing.
  server.stop();
  serving.join();
  return stopRequested ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const FatalStartup& e) {
    std::fprintf(stderr, "fatal: %s\n", e.what());
    return 1;
  }
}
