#pragma once
// The core: one object that builds and owns the loop, the device's storage, the replicas, the API
// client, the device status and every area's services, and publishes their functions in one
// command table. The host creates it and wires it to the window and the bridge; tests and tools
// create it the same way.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/command_table.hpp"
#include "base/error.hpp"
#include "base/event_loop.hpp"
#include "base/json.hpp"
#include "printing/printer_host.hpp"

namespace lumbara {

class ApiClient;
class DeviceStatusStore;
class LocalStorage;
class ReplicaStore;
class SessionStorage;
class TokenStore;

// Events from the core to the page: called on the core loop with the event's name and payload.
using CoreEventSink = std::function<void(std::string_view event, const Json& payload)>;

struct CoreOptions {
  std::filesystem::path dataDir;
  std::string apiBase;  // empty: the development default
  unsigned workerThreads = 4;
  CoreEventSink events;
  PrinterHostCall printerHost;      // none: no printer bridge (receipts go through the print dialog)
  HostCall updaterHost;             // none: no desktop updater
  std::filesystem::path exportDir;  // where exports are written; empty: "ekspor" in the data folder
};

class Core {
 public:
  static Result<std::unique_ptr<Core>> create(CoreOptions options);
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  EventLoop& loop() { return *loop_; }
  const CommandTable& commands() const { return *commands_; }
  const std::filesystem::path& dataDir() const { return options_.dataDir; }

  // The services, for code that runs on the loop.
  ReplicaStore& replicas();
  ApiClient& api();
  DeviceStatusStore& deviceStatus();
  TokenStore& tokens();
  LocalStorage& localStorage();
  SessionStorage& sessionStorage();

 private:
  explicit Core(CoreOptions options);
  Result<void> build();  // on the loop
  void emit(std::string_view event, const Json& payload) const;

  struct Services;
  CoreOptions options_;
  std::unique_ptr<EventLoop> loop_;
  std::unique_ptr<CommandTable> commands_;
  std::unique_ptr<Services> services_;
};

}  // namespace lumbara
