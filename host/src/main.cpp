// lumbara — the desktop program: one window holding the UI, or a headless bridge on loopback.
//   lumbara [--data-dir DIR] [--api-base URL] [--listen 127.0.0.1:PORT] [--update-endpoint URL] [--open PATH]
//   lumbara --headless --listen 127.0.0.1:0 --data-dir DIR [--api-base URL]
//   lumbara --self-check   (answers its version and exits: an update proves it starts)
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <glib.h>

#include "app/core.hpp"
#include "app_config.hpp"
#include "base/diagnostics.hpp"
#include "base/private_files.hpp"
#include "base/version.hpp"
#include "bridge.hpp"
#include "http_bridge.hpp"
#include "printer_plugin.hpp"
#include "update_install.hpp"
#include "updater.hpp"
#include "window.hpp"

using namespace lumbara;
using namespace lumbara::host;

namespace {

struct Options {
  bool headless = false;
  std::optional<std::string> listen;
  std::optional<std::string> dataDir;
  std::optional<std::string> apiBase;
  std::optional<std::string> updateEndpoint;
  std::string openPath = "/";
};

// A page of the program ("/impersonasi?code=…"), never another origin.
bool isAppPath(std::string_view path) {
  if (!path.starts_with('/') || path.starts_with("//")) return false;
  return std::all_of(path.begin(), path.end(), [](unsigned char c) { return c > 0x20 && c < 0x7f && c != '\\'; });
}

// The desktop's downloads folder (XDG), else ~/Downloads; empty when there is no home.
std::filesystem::path downloadsDir() {
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); dir && *dir) return dir;
  if (const char* home = g_get_home_dir(); home && *home) return std::filesystem::path(home) / "Downloads";
  return {};
}

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "fatal: %s\n", message.c_str());
  std::exit(1);
}

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) fatal(fmt::format("{} needs a value", arg));
      return argv[++i];
    };
    if (arg == "--headless")
      options.headless = true;
    else if (arg == "--listen")
      options.listen = value();
    else if (arg == "--data-dir")
      options.dataDir = value();
    else if (arg == "--api-base")
      options.apiBase = value();
    else if (arg == "--update-endpoint")
      options.updateEndpoint = value();
    else if (arg == "--open") {
      options.openPath = value();
      if (!isAppPath(options.openPath)) fatal("--open takes a page of the program, such as /impersonasi?code=…");
    } else if (arg == "--self-check") {
      std::printf("lumbara %s\n", std::string(CLIENT_VERSION).c_str());
      std::exit(0);
    } else if (arg == "--help" || arg == "-h") {
      std::puts(
          "usage: lumbara [--headless] [--listen 127.0.0.1:PORT] [--data-dir DIR] [--api-base URL] "
          "[--update-endpoint URL] [--open PATH] [--self-check]");
      std::exit(0);
    } else {
      fatal(fmt::format("unknown option {}", arg));
    }
  }
  if (options.headless && !options.listen) fatal("--headless needs --listen 127.0.0.1:PORT");
  return options;
}

// The context is built on a thread with a large stack while the main thread waits.
struct ContextBuild {
  const Options* options;
  AppContext context;
  std::string error;
};

void* buildContext(void* data) {
  auto* build = static_cast<ContextBuild*>(data);
  try {
    AppContext& context = build->context;
    context.settings = buildSettings();
    context.csp = contentSecurityPolicy(context.settings);
    std::size_t count = 0;
    const EmbeddedFile* table = embeddedFiles(count);
    context.files = EmbeddedFiles(table, count);
    if (!context.files.contains("/index.html")) throw std::runtime_error("the embedded UI has no /index.html");
    context.permissions = Permissions::defaults();
    context.dataDir = build->options->dataDir ? std::filesystem::absolute(*build->options->dataDir) : defaultDataDir();
    ensurePrivateDir(context.dataDir);
    context.apiBase = build->options->apiBase ? *build->options->apiBase : context.settings.serviceUrl;
  } catch (const std::exception& e) {
    build->error = e.what();
  }
  return nullptr;
}

AppContext buildContextOnLargeStack(const Options& options) {
  ContextBuild build{&options, {}, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, buildContext, &build);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal("cannot start the thread that builds the application context");
  pthread_join(thread, nullptr);
  if (!build.error.empty()) fatal(fmt::format("cannot build the application context: {}", build.error));
  return std::move(build.context);
}

volatile sig_atomic_t stopRequested = 0;

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);  // a page or printer that hangs up is an error on its socket, not the end
  Options options = parseOptions(argc, argv);
  std::optional<ListenAddress> listenAddress;
  if (options.listen) {
    auto parsed = parseLoopbackAddress(*options.listen);
    if (!parsed) fatal(parsed.error().message);
    listenAddress = *parsed;
  }

  AppContext context = buildContextOnLargeStack(options);
  // A staged update is swapped in (or a failed one rolled back) before anything else runs.
  std::error_code noExe;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", noExe);
  if (!noExe) {
    StartDecision start = prepareStart(executable, context.dataDir, runSelfCheck);
    if (!start.note.empty()) std::fprintf(stderr, "[updater] %s\n", start.note.c_str());
    if (start.action == StartDecision::Action::Restart) {
      execv(executable.c_str(), argv);
      std::fprintf(stderr, "[updater] restarting failed; continuing with this version\n");
    }
  }
  Bridge bridge(context.permissions);
  // The manifest address: the build's, a shop's mirror from the command line or the environment.
  std::string updateEndpoint = context.settings.updateEndpoint;
  if (const char* fromEnvironment = std::getenv("LUMBARA_UPDATE_ENDPOINT"); fromEnvironment && *fromEnvironment)
    updateEndpoint = fromEnvironment;
  if (options.updateEndpoint) updateEndpoint = *options.updateEndpoint;
  HttpTransport updateHttp;
  WorkerPool updateWorkers(1);
  Updater updater(UpdaterConfig{manifestAddressOf(updateEndpoint), context.settings.updatePublicKey, context.dataDir,
                                std::string(CLIENT_VERSION), executable},
                  updateHttp);
  registerUpdater(bridge, updater, updateWorkers);
  EventHub events;
  // Printer jobs block on devices; they get workers of their own so the core's never wait for paper.
  WorkerPool printerWorkers(2);
  printer::registerPrinterPlugin(bridge, printer::systemPrinterPlatforms(), printerWorkers);

  // The core sends its print jobs through the same printer commands the page may call.
  PrinterHostCall printerHost = [&bridge](std::string_view command, const Json& args, PrinterHostReply reply) {
    bridge.dispatch(MAIN_WINDOW, fmt::format("plugin:printer|{}", command), args, std::move(reply));
  };
  HostCall updaterHost = [&bridge](std::string_view command, const Json& args, HostReply reply) {
    bridge.dispatch(MAIN_WINDOW, fmt::format("plugin:updater|{}", command), args, std::move(reply));
  };
  CoreOptions coreOptions{context.dataDir,
                          context.apiBase,
                          4,
                          [&events](std::string_view event, const Json& payload) { events.emit(event, payload); },
                          printerHost,
                          updaterHost};
  // The window's exports go where the desktop keeps downloads; headless ones stay in the data folder.
  if (!options.headless) coreOptions.exportDir = downloadsDir();
  auto core = Core::create(std::move(coreOptions));
  if (!core) fatal(core.error().message);
  confirmStarted(context.dataDir);
  bridge.registerNamespace("core", [&core](std::string_view command, const Json& args, Reply reply) {
    // No inputs may come as null or {} from callers that always send an object.
    bool none = args.is_null() || (args.is_object() && args.empty());
    (*core)->commands().dispatch(command, none ? Json::array() : args, std::move(reply));
  });

  std::unique_ptr<HttpBridge> http;
  if (listenAddress) {
    http = std::make_unique<HttpBridge>(context, bridge, events);
    if (auto started = http->start(*listenAddress); !started) fatal(started.error().message);
    // The parent process reads this one line to find the bridge and its token.
    std::printf("bridge: %s token=%s\n", http->url().c_str(), http->token().c_str());
    std::fflush(stdout);
  }

  if (options.headless) {
    struct sigaction action {};
    action.sa_handler = [](int) { stopRequested = 1; };
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    while (!stopRequested) pause();
    http->stop();
    return 0;
  }

  // Shop computers rarely have a GPU worth waking: software drawing starts faster and needs about a
  // third less memory. Either can be turned back on from the environment.
  setenv("GSK_RENDERER", "cairo", /*overwrite=*/0);
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", /*overwrite=*/0);
  WindowOptions windowOptions;
  windowOptions.smokeProbe = std::getenv("LUMBARA_SMOKE_PROBE") != nullptr;
  windowOptions.startPath = options.openPath;
  int code = runWindow(context, bridge, events, windowOptions);
  if (http) http->stop();
  return code;
}
