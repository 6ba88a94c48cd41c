/*
 * Sends a print job to a network printer over TCP and turns each failure into a message for the
 * shop's user. printLan checks the host text, resolves it, keeps only addresses on a local
 * network, connects to the first that answers, sends the bytes in chunks and ends the connection
 * in order. It reaches the network only through NetPlatform and NetConnection, whose POSIX
 * versions make up the second half. The two halves share a contract on errors: connect reports
 * Rejected for a refusal and Offline otherwise, and printLan chooses its advice by that.
 */
#include "lan_transport.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "text_rules.hpp"

namespace lumbara::printer {

namespace {
// Both values are in host byte order. For prefix 12 the mask is 0xFFF00000, so 0xAC140105 becomes
// 0xAC100000 and matches that network. Prefix 0 is handled apart because shifting a 32-bit value
// by 32 is undefined.
bool inV4Range(std::uint32_t address, std::uint32_t network, int prefix) {
  std::uint32_t mask = prefix == 0 ? 0 : ~0u << (32 - prefix);
  return (address & mask) == (network & mask);
}

// Covers the private ranges, the shared range of carrier networks and link-local. Loopback is not
// among them, so a name that resolves to this machine is turned down.
bool isLocalV4(std::uint32_t a) {
  return inV4Range(a, 0x0A000000, 8) || inV4Range(a, 0x64400000, 10) || inV4Range(a, 0xA9FE0000, 16) ||
         inV4Range(a, 0xAC100000, 12) || inV4Range(a, 0xC0A80000, 16);
}
}  // namespace

bool isLocalNetworkAddress(const NetAddress& address) {
  if (address.storage.ss_family == AF_INET) {
    auto* v4 = reinterpret_cast<const sockaddr_in*>(&address.storage);
    return isLocalV4(ntohl(v4->sin_addr.s_addr));
  }
  if (address.storage.ss_family == AF_INET6) {
    auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address.storage);
    const std::uint8_t* b = v6->sin6_addr.s6_addr;
    // An IPv4 address wrapped in IPv6 is judged by its last four bytes under the IPv4 rules;
    // without this, a mapped local address would reach the final false. The cast on the first byte
    // keeps its shift by 24 out of the sign bit of int.
    if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr))
      return isLocalV4((std::uint32_t(b[12]) << 24) | (b[13] << 16) | (b[14] << 8) | b[15]);
    if ((b[0] & 0xFE) == 0xFC) return true;                  // fc00::/7
    // The mask keeps the top two bits of the second byte, so fe80 to febf match.
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return true;  // fe80::/10
  }
  return false;
}

// Returns the message to show, or nullopt when the text may be a host. It looks at the form only;
// whether the address is local is decided after resolving.
std::optional<std::string> lanHostProblem(std::string_view host) {
  std::string_view bare = host;
  if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
  bool invalid = bare.empty() || hasWhiteSpace(bare) || hasControlCharacter(bare) ||
                 bare.find_first_of("/@") != std::string_view::npos || std::count(bare.begin(), bare.end(), ':') == 1;
  if (!invalid) return std::nullopt;
  return fmt::format("\"{}\" bukan alamat printer. Tulis alamat IP saja, mis. 192.168.1.50.", host);
}

Result<void> printLan(NetPlatform& platform, std::string_view hostField, std::uint16_t port, std::string_view bytes,
                      const LanTimeouts& timeouts) {
  std::string trimmed = trimUnicode(hostField);
  if (trimmed.empty()) return fail(ErrorCategory::Unavailable, "Alamat IP printer masih kosong.");
  if (auto problem = lanHostProblem(trimmed)) return fail(ErrorCategory::Invalid, *problem);
  // The brackets come off after the check, because the resolver expects a bare IPv6 address.
  std::string host = trimmed;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (port == 0) return fail(ErrorCategory::Unavailable, "Port printer harus antara 1 dan 65535 (umumnya 9100).");

  auto resolved = platform.resolve(host, port);
  if (resolved.empty())
    return fail(ErrorCategory::Unavailable, fmt::format("Alamat printer \"{}\" tidak dikenal di jaringan ini.", host));
  // The filter works on resolved addresses, so a host name is judged by where it leads. The
  // connection below uses these same entries without resolving again, so what was checked is what
  // gets connected.
  std::vector<NetAddress> local;
  for (const auto& address : resolved)
    if (isLocalNetworkAddress(address)) local.push_back(address);
  if (local.empty())
    return fail(
        ErrorCategory::Unavailable,
        fmt::format("\"{}\" bukan alamat di jaringan toko. Printer LAN harus beralamat lokal, mis. 192.168.1.50.",
                    host));

  std::unique_ptr<NetConnection> connection;
  // Remembers a refusal from any address tried. If one refuses and another stays silent, the user
  // is told to check the port, since something at that address did answer.
  bool refused = false;
  // Each address gets the full connect timeout, so two silent ones take twice as long before the
  // failure is reported.
  for (const auto& address : local) {
    auto attempt = platform.connect(address, timeouts.connect);
    if (attempt) {
      connection = std::move(*attempt);
      break;
    }
    refused = refused || attempt.error().category == ErrorCategory::Rejected;
  }
  if (!connection) {
    if (refused)
      return fail(ErrorCategory::Unavailable,
                  fmt::format("Printer {}:{} menolak sambungan. Periksa nomor port (umumnya 9100).", host, port));
    return fail(
        ErrorCategory::Unavailable,
        fmt::format("Printer {}:{} tidak menjawab. Pastikan printer menyala dan satu jaringan dengan perangkat ini.",
                    host, port));
  }

  connection->setNoDelay();
  if (auto ready = connection->setSendTimeout(timeouts.send); !ready)
    return fail(ErrorCategory::Unavailable,
                fmt::format("Sambungan ke printer {}:{} gagal disiapkan: {}", host, port, ready.error().message));
  auto broken = [&](const Error& error) {
    return fail(ErrorCategory::Unavailable,
                fmt::format("Pengiriman ke printer {}:{} terputus: {}", host, port, error.message));
  };
  // substr shortens the last chunk to what is left, and an empty job sends nothing yet still
  // succeeds. After a failure here, earlier chunks may already have reached the printer, so
  // sending the job again can print part of it twice.
  for (std::size_t offset = 0; offset < bytes.size(); offset += CHUNK_SIZE)
    if (auto sent = connection->sendAll(bytes.substr(offset, CHUNK_SIZE)); !sent) return broken(sent.error());
  // Closing only the sending side tells the printer the job is complete while its replies can
  // still arrive. Reading them until it closes matters because closing a TCP socket with unread
  // data can reset the connection and lose bytes the printer has not yet taken.
  if (auto closed = connection->shutdownSend(); !closed) return broken(closed.error());
  connection->drain(timeouts.drain, 64);
  return {};
}

// ---- POSIX sockets ----

namespace {

std::unexpected<Error> systemFailure(int error) { return fail(ErrorCategory::Unavailable, std::strerror(error)); }

// Owns a connected socket and closes it on destruction. The socket must be in blocking mode: the
// timeouts set here act on blocking calls, and sendAll treats a call that would block as a
// failure.
class PosixConnection final : public NetConnection {
 public:
  explicit PosixConnection(int fd) : fd_(fd) {}
  ~PosixConnection() override { ::close(fd_); }

  void setNoDelay() override {
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  Result<void> setSendTimeout(std::chrono::milliseconds timeout) override {
    // Splits milliseconds into seconds and microseconds: 2500 becomes 2 s and 500000 µs. Zero
    // would mean no time limit at all.
    timeval tv{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
    if (setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) return systemFailure(errno);
    return {};
  }
  Result<void> sendAll(std::string_view bytes) override {
    while (!bytes.empty()) {
      // MSG_NOSIGNAL makes a connection closed by the printer return an error here; without it
      // SIGPIPE would by default end the whole process. send may take only part of the bytes, so
      // the loop drops what was taken and goes on with the rest.
      ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR) continue;
        return systemFailure(errno);
      }
      if (sent == 0) return fail(ErrorCategory::Unavailable, "sambungan tidak menerima data");
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return {};
  }
  Result<void> shutdownSend() override {
    if (::shutdown(fd_, SHUT_WR) != 0) return systemFailure(errno);
    return {};
  }
  // Reads and discards until the printer closes, an error occurs or one read waits longer than the
  // timeout. The limit applies to each read, not to the whole loop.
  void drain(std::chrono::milliseconds readTimeout, std::size_t bufferSize) override {
    timeval tv{static_cast<time_t>(readTimeout.count() / 1000),
               static_cast<suseconds_t>(readTimeout.count() % 1000 * 1000)};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::vector<char> buffer(bufferSize);
    for (;;) {
      ssize_t got = ::recv(fd_, buffer.data(), buffer.size(), 0);
      if (got > 0) continue;
      if (got < 0 && errno == EINTR) continue;
      return;  // closed by the printer, timed out or failed: nothing to report
    }
  }

 private:
  int fd_;
};

class PosixNetPlatform final : public NetPlatform {
 public:
  std::vector<NetAddress> resolve(const std::string& host, std::uint16_t port) override {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo could list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    std::vector<NetAddress> out;
    // A failed lookup gives an empty list, which printLan reports as an unknown address.
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0) return out;
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
      NetAddress address;
      std::memcpy(&address.storage, ai->ai_addr, ai->ai_addrlen);
      address.length = ai->ai_addrlen;
      out.push_back(address);
    }
    freeaddrinfo(list);
    return out;
  }

  // Opens the socket in non-blocking mode so that poll can limit the wait, which a plain blocking
  // connect would leave to the system. Until PosixConnection takes over the descriptor, each
  // failure path has to close it.
  Result<std::unique_ptr<NetConnection>> connect(const NetAddress& address,
                                                 std::chrono::milliseconds timeout) override {
    auto noAnswer = [] { return fail(ErrorCategory::Offline, "no answer"); };
    int fd = ::socket(address.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return noAnswer();
    int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length);
    int error = rc == 0 ? 0 : errno;
    if (rc != 0 && errno == EINPROGRESS) {
      pollfd waiter{fd, POLLOUT, 0};
      int ready;
      do ready = ::poll(&waiter, 1, static_cast<int>(timeout.count()));
      while (ready < 0 && errno == EINTR);
      if (ready <= 0) {
        ::close(fd);
        return noAnswer();
      }
      // Writable only means the attempt has ended, in success or failure. SO_ERROR tells which,
      // and replaces the EINPROGRESS held in error.
      socklen_t length = sizeof error;
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    }
    if (error != 0) {
      ::close(fd);
      if (error == ECONNREFUSED) return fail(ErrorCategory::Rejected, "refused");
      return noAnswer();
    }
    // Back to blocking mode, which sendAll and drain depend on.
    int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return std::unique_ptr<NetConnection>(std::make_unique<PosixConnection>(fd));
  }
};

}  // namespace

// One shared instance, built on the first call, which the language makes safe between threads; it
// holds no state of its own.
NetPlatform& posixNetPlatform() {
  static PosixNetPlatform platform;
  return platform;
}

}  // namespace lumbara::printer
