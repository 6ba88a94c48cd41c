#pragma once
// Guards an HTTP server's workers against clients that hold them: every connection gets a deadline
// for reading a request (headers and body), and a connection that passes it is shut down. A request
// being handled, or an event stream being written, has no deadline. Stopping the guard shuts every
// connection down, so a server stops at once whatever its clients do.
//
// It is the server's task queue: cpp-httplib hands each accepted connection to enqueue(), where the
// guard learns its socket and runs it on one of a fixed number of workers.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace lumbara::web {

struct GuardOptions {
  std::size_t workers = 32;
  std::chrono::milliseconds readDeadline{5000};  // for one request's headers and body
  std::size_t maxStreams = 8;                    // event streams open at once
};

class ConnectionGuard {
 public:
  explicit ConnectionGuard(GuardOptions options);
  ~ConnectionGuard();
  ConnectionGuard(const ConnectionGuard&) = delete;
  ConnectionGuard& operator=(const ConnectionGuard&) = delete;

  // Installs the guard as the server's task queue. `port` is the server's listening port.
  void attach(httplib::Server& server);
  // Also widens the listening socket's queue: cpp-httplib listens with a queue of 5, and a burst of
  // clients beyond it waits for the kernel's connection retries.
  void setPort(int port);

  // Marks for the connection of `request`: its handler runs (no deadline), it finished (a new read
  // deadline), or it became an event stream (no deadline; false when too many are open).
  void handling(const httplib::Request& request);
  void finished(const httplib::Request& request);
  bool streaming(const httplib::Request& request);
  void streamEnded(const httplib::Request& request);

  // Shuts every connection down; the server's workers then end their work promptly.
  void closeAll();

  std::size_t openConnections();

 private:
  class Queue;
  struct Connection {
    int fd;
    std::uint64_t generation;  // tells a reused descriptor number from its earlier connection
    std::string peer;          // "address:port"
    enum class Phase { Reading, Handling, Streaming } phase = Phase::Reading;
    std::chrono::steady_clock::time_point deadline;
  };

  // The socket accepted last: connected to our port and not known yet. Answers {fd, generation}.
  std::pair<int, std::uint64_t> adopt();
  void release(int fd, std::uint64_t generation);
  // Answers false (and changes nothing) for a stream beyond the limit.
  bool setPhase(const httplib::Request& request, Connection::Phase phase);
  void watch();

  GuardOptions options_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<int, Connection> connections_;
  std::uint64_t nextGeneration_ = 1;
  bool stopping_ = false;
  std::thread watcher_;
};

}  // namespace lumbara::web
