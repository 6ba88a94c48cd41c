/*
 * Tracks each accepted socket from its arrival until a worker has finished with it. Queue::enqueue
 * has the guard adopt the socket, then passes the job to the workers at once or parks it with the
 * waiter thread until its head is complete. The request marks move the connection between phases,
 * and the watcher thread shuts down those that stay in Reading past their deadline. The guard's
 * mutex covers the connection table, while the queue has its own mutex for its job lists. A worker
 * releases the entry after the job has run.
 */
#include "web/connection_guard.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include <fmt/format.h>

#include "base/diagnostics.hpp"

namespace lumbara::web {

namespace {

// The result is stored as Connection::peer and later compared as text. A family other than IPv4 or
// IPv6 gives ":0".
std::string addressText(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  int port = 0;
  if (address.ss_family == AF_INET) {
    auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    port = ntohs(v4->sin_port);
  } else if (address.ss_family == AF_INET6) {
    auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
    inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    port = ntohs(v6->sin6_port);
  }
  return fmt::format("{}:{}", text, port);
}

// Answers -1 on failure or for a socket of another family. That is no valid port, so such
// descriptors drop out of the comparison with port_.
int localPort(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  return -1;
}

std::optional<std::string> peerOf(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return std::nullopt;
  return addressText(address);
}

// setPhase finds a connection by comparing this text with Connection::peer, so the format must
// stay the same as in addressText, including the lack of brackets around IPv6.
std::string peerOf(const httplib::Request& request) {
  return fmt::format("{}:{}", request.remote_addr, request.remote_port);
}

}  // namespace

// The task queue cpp-httplib runs connections on. A connection takes a worker only once its request
// headers have arrived (or it closed, or its deadline passed): clients that connect and trickle cost a
// socket, never a worker.
class ConnectionGuard::Queue final : public httplib::TaskQueue {
 public:
  Queue(ConnectionGuard& guard, std::size_t workers) : guard_(guard), wakeWaiter_(eventfd(0, EFD_NONBLOCK)) {
    for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { run(); });
    waiter_ = std::thread([this] { waitForHeaders(); });
  }
  // The threads are joined in shutdown(), which must have run before this: destroying a
  // std::thread that is still joinable ends the process.
  ~Queue() override { ::close(wakeWaiter_); }

  void enqueue(std::function<void()> fn) override {
    auto connection = guard_.adopt();
    Job job{connection.first, connection.second, std::move(fn)};
    // adopt() answers -1 when it finds no new socket. There is nothing to peek at then, so the job
    // goes straight to a worker.
    if (job.fd < 0 || headersArrived(job.fd)) {
      ready(std::move(job));
      return;
    }
    {
      std::lock_guard lock(mutex_);
      waiting_.push_back(std::move(job));
    }
    std::uint64_t one = 1;
    (void)!::write(wakeWaiter_, &one, sizeof one);
  }

  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    std::uint64_t one = 1;
    (void)!::write(wakeWaiter_, &one, sizeof one);
    // The order matters. Shutting the sockets down frees workers blocked on a client, and the
    // waiter is joined before the workers because it sets waiterDone_, without which they would
    // keep waiting for jobs.
    guard_.closeAll();
    waiter_.join();
    for (auto& thread : threads_) thread.join();
  }

 private:
  struct Job {
    int fd = -1;
    std::uint64_t generation = 0;
    std::function<void()> run;
  };

  // Whether the socket holds a whole request head, or will never send one (closed or failed).
  static bool headersArrived(int fd) {
    static constexpr std::size_t HEAD_LIMIT = 16 * 1024;  // larger heads are refused by the server itself
    thread_local std::string buffer(HEAD_LIMIT, '\0');
    // MSG_PEEK leaves the bytes in the socket, so the server still reads the request from its
    // first byte. The buffer is per thread because both enqueue() and the waiter call this.
    ssize_t got = ::recv(fd, buffer.data(), buffer.size(), MSG_PEEK | MSG_DONTWAIT);
    if (got == 0) return true;
    // These three errors only mean "nothing yet". After another error the socket counts as ready,
    // so that a worker runs the job and the connection gets closed.
    if (got < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    std::string_view head(buffer.data(), static_cast<std::size_t>(got));
    // A full buffer counts as arrived, since a peek can never show more than 16384 bytes and the
    // end of the head would never be seen.
    return head.find("\r\n\r\n") != std::string_view::npos || head.size() == buffer.size();
  }

  void ready(Job job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
  }

  // Watches connections whose heads are incomplete. Sockets with nothing yet are polled; those with a
  // part of a head are looked at again on a short tick, since poll() would report them ready at once.
  // The guard's watcher shuts down those past their deadline, which makes them ready to be closed.
  void waitForHeaders() {
    std::vector<Job> mine;
    std::vector<pollfd> polled;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        // From here on the parked jobs belong to this thread alone, so they can be polled and
        // peeked at without holding the lock.
        for (auto& entry : waiting_) mine.push_back(std::move(entry));
        waiting_.clear();
        if (stopping_) {
          // Jobs are handed over even with incomplete heads, because running them is what closes
          // their connections. waiterDone_ is set under the same lock, so a worker that sees it
          // also sees these jobs.
          for (auto& job : mine) jobs_.push_back(std::move(job));
          waiterDone_ = true;
          wake_.notify_all();
          return;
        }
      }
      // The first entry is the eventfd, through which enqueue() and shutdown() cut the poll short.
      polled.assign(1, pollfd{wakeWaiter_, POLLIN, 0});
      bool partial = false;
      for (const auto& job : mine) {
        char byte;
        bool empty = ::recv(job.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && errno == EAGAIN;
        partial |= !empty;
        polled.push_back(pollfd{job.fd, static_cast<short>(empty ? POLLIN : 0), 0});
      }
      ::poll(polled.data(), polled.size(), partial ? 20 : 200);
      // Reading resets the eventfd's counter; otherwise each later poll would return at once. The
      // descriptor is non-blocking, so this also returns when nobody has written.
      std::uint64_t count;
      (void)!::read(wakeWaiter_, &count, sizeof count);
      std::erase_if(mine, [&](Job& job) {
        if (!headersArrived(job.fd)) return false;
        ready(std::move(job));
        return true;
      });
    }
  }

  void run() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        // The condition is waiterDone_ and not stopping_, since the waiter may still add jobs
        // after the stop was requested. A worker leaves only once the list is empty as well.
        wake_.wait(lock, [&] { return waiterDone_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job.run();  // reads, handles and closes the connection
      guard_.release(job.fd, job.generation);
    }
  }

  ConnectionGuard& guard_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::vector<Job> waiting_;
  bool stopping_ = false;
  bool waiterDone_ = false;  // every connection has been handed to a worker
  std::vector<std::thread> threads_;
  int wakeWaiter_;
  std::thread waiter_;
};

// watcher_ is the last member declared, so the mutex, the table and the stop flag exist before its
// thread starts using them.
ConnectionGuard::ConnectionGuard(GuardOptions options) : options_(options), watcher_([this] { watch(); }) {}

ConnectionGuard::~ConnectionGuard() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  watcher_.join();
}

// Call this once the server is listening, since SO_ACCEPTCONN is set only on listening sockets,
// and before clients are served, since adopt() selects sockets by port_.
void ConnectionGuard::setPort(int port) {
  port_ = port;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    int fd = static_cast<int>(std::strtol(entry->d_name, &end, 10));
    // Skips "." and "..", which are not descriptor numbers.
    if (*end != '\0') continue;
    struct stat info {};
    int listening = 0;
    socklen_t length = sizeof listening;
    if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode) || localPort(fd) != port_) continue;
    // On Linux a second listen() on a listening socket just changes the length of its queue, which
    // the kernel caps at its own maximum.
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening) ::listen(fd, 512);
  }
  closedir(dir);
}

// The queue keeps a reference to this guard, so the guard must outlive the server's run.
void ConnectionGuard::attach(httplib::Server& server) {
  server.new_task_queue = [this] { return new Queue(*this, options_.workers); };
}

std::pair<int, std::uint64_t> ConnectionGuard::adopt() {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return {-1, 0};
  std::pair<int, std::uint64_t> found{-1, 0};
  std::lock_guard lock(mutex_);
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    int fd = static_cast<int>(std::strtol(entry->d_name, &end, 10));
    if (*end != '\0') continue;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode) || localPort(fd) != port_) continue;
    auto peer = peerOf(fd);
    if (!peer) continue;  // the listening socket
    auto known = connections_.find(fd);
    if (known != connections_.end() && known->second.peer == *peer) continue;
    // New, or a descriptor number reused before its earlier connection was released.
    found = {fd, nextGeneration_++};
    connections_[fd] = Connection{fd, found.second, *peer, Connection::Phase::Reading,
                                  std::chrono::steady_clock::now() + options_.readDeadline};
    break;
  }
  closedir(dir);
  return found;
}

void ConnectionGuard::release(int fd, std::uint64_t generation) {
  std::lock_guard lock(mutex_);
  auto it = connections_.find(fd);
  // The job closes its socket before the release, so the number may already serve a newer client.
  // If descriptor 12 was generation 5 and is now 6, release(12, 5) leaves the new entry alone.
  if (it == connections_.end() || it->second.generation != generation) return;
  connections_.erase(it);
}

bool ConnectionGuard::setPhase(const httplib::Request& request, Connection::Phase phase) {
  std::string peer = peerOf(request);
  std::lock_guard lock(mutex_);
  if (phase == Connection::Phase::Streaming) {
    // Counting and marking happen under one lock, so two requests cannot both take the last place.
    // With maxStreams at 8, the ninth stream is refused.
    std::size_t streams = 0;
    for (const auto& [fd, connection] : connections_) streams += connection.phase == Connection::Phase::Streaming;
    if (streams >= options_.maxStreams) return false;
  }
  for (auto& [fd, connection] : connections_) {
    if (connection.peer != peer) continue;
    connection.phase = phase;
    // The deadline is renewed for every phase, but watch() looks at it only in Reading. Going back
    // to Reading thus gives the next request on a kept connection its full time.
    connection.deadline = std::chrono::steady_clock::now() + options_.readDeadline;
  }
  return true;
}

void ConnectionGuard::handling(const httplib::Request& request) { setPhase(request, Connection::Phase::Handling); }
void ConnectionGuard::finished(const httplib::Request& request) { setPhase(request, Connection::Phase::Reading); }
bool ConnectionGuard::streaming(const httplib::Request& request) {
  return setPhase(request, Connection::Phase::Streaming);
}
void ConnectionGuard::streamEnded(const httplib::Request& request) { setPhase(request, Connection::Phase::Reading); }

void ConnectionGuard::closeAll() {
  std::lock_guard lock(mutex_);
  // The sockets are shut down, not closed: the descriptors still belong to the jobs, and closing
  // them here could let a number be reused under a running worker. The entries stay until
  // release().
  for (auto& [fd, connection] : connections_) ::shutdown(fd, SHUT_RDWR);
}

std::size_t ConnectionGuard::openConnections() {
  std::lock_guard lock(mutex_);
  return connections_.size();
}

void ConnectionGuard::watch() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // The lock is given up only during this wait. A pass runs about every 200 ms, so a connection
    // may outlive its deadline by roughly that much; an early wake merely costs one more pass.
    wake_.wait_for(lock, std::chrono::milliseconds(200));
    auto now = std::chrono::steady_clock::now();
    for (auto& [fd, connection] : connections_)
      if (connection.phase == Connection::Phase::Reading && connection.deadline < now) {
        diag::warn("[http]", "closing a connection that did not finish its request in time");
        ::shutdown(fd, SHUT_RDWR);
        connection.deadline = now + std::chrono::hours(1);  // shut once
      }
  }
}

}  // namespace lumbara::web
