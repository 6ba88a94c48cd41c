/*
 * Serves the UI, its commands and its events to HTTP clients on loopback. start() installs the
 * handlers, binds the port and only then runs the listening loop on thread_. A command goes from
 * /ipc to the Bridge while its worker waits for the reply; an event goes from the EventHub into
 * one queue per open stream, which that stream's worker drains under the shared Streams mutex.
 * stop() wakes the streams before it ends the server, and the destructor calls it.
 */
#include "http_bridge.hpp"

#include <arpa/inet.h>
#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <future>

#include <fmt/format.h>

#include "base/diagnostics.hpp"
#include "base/random.hpp"
#include "web/request_body.hpp"

namespace lumbara::host {

std::string newBridgeToken() { return randomHex(32); }

Result<ListenAddress> parseLoopbackAddress(std::string_view text) {
  const auto refuse = [&] {
    return fail(
        ErrorCategory::Invalid,
        fmt::format("--listen hanya menerima alamat loopback (127.0.0.1, ::1 atau localhost), bukan \"{}\"", text));
  };
  std::string_view host, port;
  if (text.starts_with("[")) {
    // For "[::1]:0" the "]:" is at 4, so host is "::1" and port is "0".
    auto close = text.find("]:");
    if (close == std::string_view::npos) return refuse();
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return refuse();
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  int portNumber = 0;
  // At most five digits keeps the number below 100,000, well within int; 70000 gets past this test
  // and is refused by the range check after the loop.
  if (port.empty() || port.size() > 5) return refuse();
  for (char c : port) {
    if (c < '0' || c > '9') return refuse();
    portNumber = portNumber * 10 + (c - '0');
  }
  if (portNumber > 65535) return refuse();
  std::string hostText(host);
  // The name is mapped here and not resolved, so a hosts file or DNS can't point it elsewhere.
  if (hostText == "localhost") return ListenAddress{"127.0.0.1", portNumber};
  in_addr v4{};
  if (inet_pton(AF_INET, hostText.c_str(), &v4) == 1) {
    if ((ntohl(v4.s_addr) >> 24) != 127) return refuse();
    return ListenAddress{hostText, portNumber};
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, hostText.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6))
    return ListenAddress{hostText, portNumber};
  return refuse();
}

// Server-sent event subscribers: one queue per open stream.
struct HttpBridge::Streams {
  std::mutex mutex;
  std::condition_variable wake;
  bool closing = false;
  std::uint64_t nextId = 1;
  std::map<std::uint64_t, std::deque<std::string>> queues;
};

HttpBridge::HttpBridge(const AppContext& context, const Bridge& bridge, EventHub& events)
    : context_(context),
      bridge_(bridge),
      events_(events),
      token_(newBridgeToken()),
      streams_(std::make_shared<Streams>()) {}

HttpBridge::~HttpBridge() { stop(); }

std::string HttpBridge::url() const {
  bool v6 = host_.find(':') != std::string::npos;
  return fmt::format("http://{}{}{}:{}", v6 ? "[" : "", host_, v6 ? "]" : "", port_);
}

namespace {
bool sameToken(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // The loop covers the full length even after a mismatch, so its running time doesn't show where
  // the first difference lies.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

void answerJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}
}  // namespace

Result<void> HttpBridge::start(const ListenAddress& address) {
  server_ = std::make_unique<httplib::Server>();
  host_ = address.host;
  auto& server = *server_;
  guard_.attach(server);
  server.set_payload_max_length(BRIDGE_BODY_LIMIT);
  server.set_read_timeout(BRIDGE_READ_DEADLINE);
  server.set_write_timeout(BRIDGE_READ_DEADLINE);
  server.set_logger([this](const httplib::Request& req, const httplib::Response&) { guard_.finished(req); });

  // DNS-rebinding guard: only our own loopback names may address us.
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    std::string hostHeader = req.get_header_value("Host");
    bool v6 = host_.find(':') != std::string::npos;
    std::string own = v6 ? fmt::format("[{}]:{}", host_, port_) : fmt::format("{}:{}", host_, port_);
    if (hostHeader != own && hostHeader != fmt::format("127.0.0.1:{}", port_) &&
        hostHeader != fmt::format("localhost:{}", port_)) {
      answerJson(res, 403, {{"ok", false}, {"error", "Host tidak diizinkan"}});
      return httplib::Server::HandlerResponse::Handled;
    }
    res.set_header("X-Content-Type-Options", "nosniff");
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server.Post("/ipc", [this](const httplib::Request& req, httplib::Response& res,
                             const httplib::ContentReader& reader) {
    guard_.handling(req);
    // A stranger's body is never read.
    std::string auth = req.get_header_value("Authorization");
    if (!auth.starts_with("Bearer ") || !sameToken(std::string_view(auth).substr(7), token_)) {
      // The body is still unread on the socket; on a kept-alive connection its bytes would be
      // taken for the next request.
      res.set_header("Connection", "close");
      answerJson(res, 401, {{"ok", false}, {"error", "Token jembatan tidak cocok"}});
      return;
    }
    auto text = web::readBody(req, reader, BRIDGE_BODY_LIMIT);
    if (!text) {
      res.set_header("Connection", "close");
      answerJson(res, text.error().category == ErrorCategory::TooLarge ? 413 : 400,
                 {{"ok", false}, {"error", text.error().message}});
      return;
    }
    auto body = parseJson(*text, JsonLimits{BRIDGE_BODY_LIMIT, 64, BRIDGE_VALUE_LIMIT});
    web::releaseFreedMemory(text->size());
    text->clear();
    if (!body || !body->is_object() || !(*body)["cmd"].is_string()) {
      std::string reason = body ? "Permintaan harus berupa objek JSON dengan \"cmd\" dan \"args\""
                                : "Permintaan tidak terbaca: " + body.error().message;
      answerJson(res, 400, {{"ok", false}, {"error", reason}});
      return;
    }
    Json args = body->contains("args") ? std::move((*body)["args"]) : Json::object();
    std::string cmd = (*body)["cmd"].get<std::string>();
    body->clear();
    auto promise = std::make_shared<std::promise<Result<Json>>>();
    auto answer = promise->get_future();
    // The reply may come on another thread after dispatch() has returned, while this worker blocks
    // in get(). It must come exactly once: a second set_value() throws, and dropping the callback
    // unanswered makes get() throw.
    bridge_.dispatch(MAIN_WINDOW, cmd, args, [promise](Result<Json> result) { promise->set_value(std::move(result)); });
    // args is emptied while the answer may still be pending, so a command that replies later must
    // not hold a reference to it.
    args = nullptr;
    // A failed command is also sent with status 200; callers tell the outcome from the JSON.
    answerJson(res, 200, pageAnswer(answer.get()));
  });

  server.Get("/events", [this](const httplib::Request& req, httplib::Response& res) {
    // A browser's EventSource can't set an Authorization header, so the token comes in the query
    // here.
    if (!sameToken(req.get_param_value("token"), token_)) {
      answerJson(res, 401, {{"ok", false}, {"error", "Token jembatan tidak cocok"}});
      return;
    }
    // Streams stay open; only a few at once, so the requests always find a worker.
    if (!guard_.streaming(req)) {
      answerJson(res, 503, {{"ok", false}, {"error", "Terlalu banyak aliran peristiwa terbuka"}});
      return;
    }
    auto streams = streams_;
    std::uint64_t id;
    {
      std::lock_guard lock(streams->mutex);
      id = streams->nextId++;
      streams->queues[id];
    }
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider(
        "text/event-stream",
        [streams, id](size_t, httplib::DataSink& sink) {
          std::unique_lock lock(streams->mutex);
          // After 15 seconds without events a comment line goes out, which SSE clients ignore; if
          // that write fails, the client has gone and the stream ends.
          streams->wake.wait_for(lock, std::chrono::seconds(15),
                                 [&] { return streams->closing || !streams->queues[id].empty(); });
          if (streams->closing) return false;
          auto& queue = streams->queues[id];
          std::string chunk = queue.empty() ? std::string(": keep-alive\n\n") : std::string();
          while (!queue.empty()) {
            chunk += queue.front();
            queue.pop_front();
          }
          // Writing can block on a slow client, and holding the mutex meanwhile would stall the
          // event source and the other streams.
          lock.unlock();
          return sink.write(chunk.data(), chunk.size());
        },
        [streams, id](bool) {
          std::lock_guard lock(streams->mutex);
          streams->queues.erase(id);
        });
  });

  // httplib tries handlers in the order they were added, so this catch-all must come after
  // "/events".
  server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    auto asset = context_.files.getPageOrAsset(req.path);
    if (!asset) {
      res.status = 404;
      res.set_content("Tidak ditemukan", "text/plain; charset=utf-8");
      return;
    }
    res.set_header("Content-Security-Policy", context_.csp);
    // Files under /assets/ may be kept for 365 days without asking again, so changed content there
    // needs a new name; other paths, the page included, are revalidated on each use.
    res.set_header("Cache-Control", req.path.starts_with("/assets/") ? "max-age=31536000, immutable" : "no-cache");
    res.set_content(std::move(asset->bytes), asset->contentType);
  });

  eventSubscription_ = events_.add([streams = streams_](std::string_view event, const Json& payload) {
    std::string line = fmt::format("data: {}\n\n", Json{{"event", event}, {"payload", payload}}.dump());
    std::lock_guard lock(streams->mutex);
    for (auto& [id, queue] : streams->queues) queue.push_back(line);
    streams->wake.notify_all();
  });

  port_ = address.port == 0 ? server.bind_to_any_port(address.host)
                            : (server.bind_to_port(address.host, address.port) ? address.port : -1);
  if (port_ < 0)
    return fail(ErrorCategory::Unavailable,
                fmt::format("Tidak dapat mendengarkan di {}:{}", address.host, address.port));
  guard_.setPort(port_);
  // port_ is set before this thread starts, because the Host check reads it on every request.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return {};
}

void HttpBridge::stop() {
  if (!server_) return;
  {
    // Streams may be asleep for up to 15 seconds; waking them first lets their workers finish, so
    // the server can stop promptly.
    std::lock_guard lock(streams_->mutex);
    streams_->closing = true;
    streams_->wake.notify_all();
  }
  eventSubscription_.cancel();
  server_->stop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
}

}  // namespace lumbara::host
