#pragma once
// The bridge over HTTP on loopback, for browser tests and automation: the same dispatcher and
// permissions as the window `main`, guarded by a fresh random token and a Host check.
//   POST /ipc {"cmd": "plugin:…|…", "args": {…}} with "Authorization: Bearer {token}"
//   GET  /events?token=…   server-sent events from the core
//   GET  /…                the UI's files, with the content security policy
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app_config.hpp"
#include "base/error.hpp"
#include "base/subscription.hpp"
#include "bridge.hpp"
#include "web/connection_guard.hpp"

namespace lumbara::host {

// Limits of the bridge: what a request may weigh, how long sending one may take, how many event
// streams may be open, and how many workers serve it.
inline constexpr std::size_t BRIDGE_BODY_LIMIT = 4 * 1024 * 1024;
inline constexpr std::size_t BRIDGE_VALUE_LIMIT = 200'000;
inline constexpr std::chrono::milliseconds BRIDGE_READ_DEADLINE{5000};
inline constexpr std::size_t BRIDGE_STREAMS = 4;
inline constexpr std::size_t BRIDGE_WORKERS = 16;

struct ListenAddress {
  std::string host;
  int port = 0;
};
// "127.0.0.1:0", "localhost:8080", "[::1]:0"; only loopback addresses are accepted.
Result<ListenAddress> parseLoopbackAddress(std::string_view text);

class HttpBridge {
 public:
  HttpBridge(const AppContext& context, const Bridge& bridge, EventHub& events);
  ~HttpBridge();

  // Binds and starts serving on its own threads.
  Result<void> start(const ListenAddress& address);
  void stop();
  int port() const { return port_; }
  const std::string& token() const { return token_; }
  std::string url() const;

 private:
  const AppContext& context_;
  const Bridge& bridge_;
  EventHub& events_;
  web::ConnectionGuard guard_{{BRIDGE_WORKERS, BRIDGE_READ_DEADLINE, BRIDGE_STREAMS}};
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::string host_;
  int port_ = 0;
  std::string token_;
  struct Streams;
  std::shared_ptr<Streams> streams_;
  Subscription eventSubscription_;
};

// 32 random bytes as hex.
std::string newBridgeToken();

}  // namespace lumbara::host
