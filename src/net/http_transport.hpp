#pragma once
// One HTTP exchange, blocking the calling thread: run it on a worker (EventLoop::blocking). Safe to
// use from several threads at once; exchanges share connections, name lookups and TLS sessions. A
// deadline or a cancellation ends the exchange at once.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/cancellation.hpp"

namespace lumbara {

using ResponseHeaders = std::map<std::string, std::string>;  // lower-case names

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  double timeoutMs = 15000;  // zero, negative or not finite: no deadline
  CancellationToken signal;
  // Bytes of the body sent so far and in all, as they go; called on the exchanging thread.
  std::function<void(std::uint64_t sent, std::uint64_t total)> uploadProgress;
};

struct HttpResponse {
  enum class Outcome { Answered, Failed, TimedOut, Canceled } outcome = Outcome::Failed;
  int status = 0;
  std::string body;
  ResponseHeaders headers;
  std::string failure;  // curl's reason, for diagnostics
};

class HttpTransport {
 public:
  HttpTransport();
  ~HttpTransport();
  HttpTransport(const HttpTransport&) = delete;
  HttpTransport& operator=(const HttpTransport&) = delete;

  HttpResponse perform(const HttpRequest& request);

 private:
  struct Shared;
  std::unique_ptr<Shared> shared_;
};

}  // namespace lumbara
