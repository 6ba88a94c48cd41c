#pragma once
// Printers on the shop's network: raw bytes over one TCP connection, only ever to an address of
// the local network.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/socket.h>

#include "base/error.hpp"

namespace lumbara::printer {

struct NetAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// True for the ranges of the shop's network (IPv4-mapped IPv6 judged by the IPv4 part).
bool isLocalNetworkAddress(const NetAddress& address);
// The message for a host field that is not a bare address, or nullopt when it is acceptable.
// `host` is already trimmed; brackets around an IPv6 address are allowed.
std::optional<std::string> lanHostProblem(std::string_view host);

// The operating system's side, one small interface so another platform can slot in.
class NetConnection {
 public:
  virtual ~NetConnection() = default;
  virtual void setNoDelay() = 0;  // failure ignored
  // Failures carry the system's text.
  virtual Result<void> setSendTimeout(std::chrono::milliseconds) = 0;
  virtual Result<void> sendAll(std::string_view bytes) = 0;
  virtual Result<void> shutdownSend() = 0;
  virtual void drain(std::chrono::milliseconds readTimeout, std::size_t bufferSize) = 0;
};

class NetPlatform {
 public:
  virtual ~NetPlatform() = default;
  // The resolver's answers in its order; empty when nothing resolves.
  virtual std::vector<NetAddress> resolve(const std::string& host, std::uint16_t port) = 0;
  // Rejected when the peer refused the connection, Offline when it did not answer.
  virtual Result<std::unique_ptr<NetConnection>> connect(const NetAddress& address,
                                                         std::chrono::milliseconds timeout) = 0;
};

NetPlatform& posixNetPlatform();

struct LanTimeouts {
  std::chrono::milliseconds connect{3000}, send{5000}, drain{300};
};

Result<void> printLan(NetPlatform& platform, std::string_view host, std::uint16_t port, std::string_view bytes,
                      const LanTimeouts& timeouts = {});

}  // namespace lumbara::printer
