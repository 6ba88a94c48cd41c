/*
 * Gives tests a temporary directory, a recorder of diagnostic lines, an HTTP server on loopback, a
 * raw TCP connection and a polling wait. The recorder and the server append under a mutex and hand
 * out copies, since other threads may write while the test reads. The server takes its routes
 * first, then start(), which settles the port that baseUrl() reports.
 */
#include "base/test_support.hpp"

#include <algorithm>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace lumbara::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lumbara-test-XXXXXX").string();
  // mkdtemp overwrites the six X in place, so the pattern is a mutable string and holds the real
  // name afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code, remove_all does not throw on a file system error, which in a destructor
  // would end the program.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

CapturedDiagnostics::CapturedDiagnostics() {
  diag::setSink([this](diag::Level, std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  });
}

// The sink captured `this`, so it is replaced before the mutex and the lines are destroyed.
CapturedDiagnostics::~CapturedDiagnostics() { diag::setSink({}); }

std::vector<std::string> CapturedDiagnostics::lines() {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool CapturedDiagnostics::contains(const std::string& text) {
  std::lock_guard lock(mutex_);
  for (const auto& line : lines_)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace lumbara::testing

#include <httplib.h>

#include <algorithm>
#include <cctype>

namespace lumbara::testing {

namespace {
std::string lowerName(std::string name) {
  // tolower is undefined for negative values other than EOF, hence the unsigned char.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return name;
}
}  // namespace

// A missing header and an empty one both give an empty string; has() tells them apart.
std::string FakeService::Seen::header(const std::string& name) const {
  auto it = headers.find(lowerName(name));
  return it == headers.end() ? std::string() : it->second;
}
bool FakeService::Seen::has(const std::string& name) const { return headers.contains(lowerName(name)); }

FakeService::FakeService() : server_(std::make_unique<httplib::Server>()) {}

FakeService::~FakeService() {
  // The thread sits in listen_after_bind until the server stops, so stopping comes before the
  // join. Without start() there is no thread to join.
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void FakeService::route(const std::string& method, const std::string& path, Handler inner) {
  // Recorded before the handler runs, so a test sees it as soon as the answer arrives.
  Handler handler = [this, inner = std::move(inner)](const httplib::Request& req, httplib::Response& res) {
    Seen seen{req.method, req.path, req.body, {}};
    for (const auto& [name, value] : req.headers) seen.headers.emplace(lowerName(name), value);
    {
      // The lock ends before the handler runs, so a slow handler holds up neither other requests
      // nor requests() and count().
      std::lock_guard lock(mutex_);
      seen_.push_back(std::move(seen));
    }
    inner(req, res);
  };
  if (method == "GET")
    server_->Get(path, handler);
  else if (method == "POST")
    server_->Post(path, handler);
  else if (method == "PUT")
    server_->Put(path, handler);
  else if (method == "PATCH")
    server_->Patch(path, handler);
  else if (method == "DELETE")
    server_->Delete(path, handler);
  else
    throw std::invalid_argument(method);
}

void FakeService::start() {
  // Binding here, before the thread exists, makes the port known when start() returns; the loop
  // below waits until the server runs.
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string FakeService::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<FakeService::Seen> FakeService::requests() {
  std::lock_guard lock(mutex_);
  return seen_;
}

std::size_t FakeService::count(const std::string& path) {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(seen_.begin(), seen_.end(), [&](const Seen& s) { return s.path == path; }));
}

// The caller owns the returned descriptor and has to close it.
int connectTo(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Asks `done` at least once, even with a limit of zero. The limit is checked between calls, so a
// slow `done` can overrun it.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  auto pause = std::chrono::microseconds(200);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(pause);
    // Pauses run 0.2, 0.4, 0.8, 1.6, 3.2, 6.4 and then 10 ms: quick conditions return soon, slow
    // ones cost little polling.
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace lumbara::testing
