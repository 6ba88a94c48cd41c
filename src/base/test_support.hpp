#pragma once
// Helpers shared by the core's tests.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/diagnostics.hpp"

namespace lumbara::testing {

// A fresh directory removed at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Captures diagnostic lines while alive.
class CapturedDiagnostics {
 public:
  CapturedDiagnostics();
  ~CapturedDiagnostics();
  std::vector<std::string> lines();
  bool contains(const std::string& text);

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Waits until `done` holds, asking again every few milliseconds; false when `limit` passes first.
// Tests wait for what they need, never for a fixed time.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace lumbara::testing

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace lumbara::testing {

// A real HTTP server on loopback for client tests. Routes are set before start().
class FakeService {
 public:
  struct Seen {
    std::string method, path, body;
    std::multimap<std::string, std::string> headers;  // lower-case names
    std::string header(const std::string& name) const;
    bool has(const std::string& name) const;
  };
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  FakeService();
  ~FakeService();
  void route(const std::string& method, const std::string& path, Handler handler);
  void start();
  std::string baseUrl() const;
  std::vector<Seen> requests();
  std::size_t count(const std::string& path);

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<Seen> seen_;
};

// A plain TCP connection to a loopback port (for clients that misbehave on purpose); -1 on failure.
int connectTo(int port);

}  // namespace lumbara::testing
