/*
 * Runs a real HttpBridge on a loopback port and talks to it with HTTP clients and raw sockets from
 * the same process. The fixture wires a small file table, a Bridge with two commands and an
 * EventHub into it, so requests pass through the real Host check, token check, dispatcher and file
 * lookup. The last tests press on the limits with deep or oversized bodies, half-sent requests and
 * too many event streams, and expect an ordinary command to succeed all the same.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "base/test_support.hpp"
#include "host_test_support.hpp"
#include "http_bridge.hpp"

using namespace lumbara;
using lumbara::testing::connectTo;
using namespace lumbara::host;

TEST(LoopbackAddress, OnlyLoopbackIsAccepted) {
  struct Case {
    const char* text;
    const char* host;
    int port;
  };
  for (auto [text, host, port] : std::initializer_list<Case>{{"127.0.0.1:0", "127.0.0.1", 0},
                                                             {"127.10.0.3:8080", "127.10.0.3", 8080},
                                                             {"localhost:9", "127.0.0.1", 9},
                                                             {"[::1]:0", "::1", 0}}) {
    auto parsed = parseLoopbackAddress(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(parsed->host, host);
    EXPECT_EQ(parsed->port, port);
  }
  // These fail at different steps: addresses outside loopback, a name that isn't an address, no
  // port, a port over 65535, a sign in the port, an empty host, and a bracket without "]:".
  for (const char* refused : {"0.0.0.0:0", "192.168.1.5:80", "[::]:0", "example.com:80", "127.0.0.1", "127.0.0.1:70000",
                              "127.0.0.1:-1", ":80", "[::1]0"}) {
    auto parsed = parseLoopbackAddress(refused);
    ASSERT_FALSE(parsed) << refused;
    EXPECT_NE(parsed.error().message.find("loopback"), std::string::npos);
  }
}

// Members are destroyed in reverse order, so the client goes first and the HttpBridge next, while
// the context, Bridge and EventHub it refers to still exist; files likewise outlives
// context.files, which points into it. Keep that order when adding members.
class HttpBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files.add("/index.html", "<!doctype html><title>Lumbara</title>");
    files.add("/assets/app-1a2b.js", "console.log(1)");
    context.files = files.files();
    context.csp = "default-src 'self'";
    context.permissions = Permissions::defaults();
    bridge.registerCommand("core", "appInfo", [](const Json&, Reply reply) {
      std::thread([reply] { reply(Json{{"version", "0.2.32"}}); }).detach();  // answers later, elsewhere
    });
    bridge.registerCommand("core", "fails",
                           [](const Json&, Reply reply) { reply(fail(ErrorCategory::Invalid, "Stok tidak cukup")); });
    http = std::make_unique<HttpBridge>(context, bridge, events);
    // Port 0 lets the system choose a free one, so parallel runs don't collide; port() then gives
    // the real number.
    ASSERT_TRUE(http->start({"127.0.0.1", 0}));
    client = std::make_unique<httplib::Client>("127.0.0.1", http->port());
  }

  httplib::Result ipc(const Json& body, const std::string& token, const std::string& host = "") {
    httplib::Headers headers = {{"Authorization", "Bearer " + token}};
    if (!host.empty()) headers.emplace("Host", host);
    return client->Post("/ipc", headers, body.dump(), "application/json");
  }

  lumbara::host::testing::TestFiles files;
  AppContext context;
  Bridge bridge{context.permissions};
  EventHub events;
  std::unique_ptr<HttpBridge> http;
  std::unique_ptr<httplib::Client> client;
};

TEST_F(HttpBridgeTest, CommandsAnswerThroughTheSameDispatcher) {
  auto ok = ipc({{"cmd", "plugin:core|appInfo"}, {"args", Json::object()}}, http->token());
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(Json::parse(ok->body), (Json{{"ok", true}, {"value", {{"version", "0.2.32"}}}}));

  auto failed = ipc({{"cmd", "plugin:core|fails"}}, http->token());
  EXPECT_EQ(Json::parse(failed->body), (Json{{"ok", false}, {"error", "Stok tidak cukup"}, {"category", "invalid"}}))
      << "the page decides on the category, never on the words";

  auto refused = ipc({{"cmd", "plugin:shell|execute"}, {"args", Json::object()}}, http->token());
  EXPECT_EQ(Json::parse(refused->body)["error"], "Perintah plugin:shell|execute tidak diizinkan di jendela ini");
  EXPECT_EQ(Json::parse(refused->body)["category"], "forbidden");

  auto malformed =
      client->Post("/ipc", {{"Authorization", "Bearer " + http->token()}}, "{not json", "application/json");
  EXPECT_EQ(malformed->status, 400);
}

TEST_F(HttpBridgeTest, TokenAndHostAreChecked) {
  EXPECT_EQ(ipc({{"cmd", "plugin:core|appInfo"}}, "wrong")->status, 401);
  EXPECT_EQ(client->Post("/ipc", Json{{"cmd", "plugin:core|appInfo"}}.dump(), "application/json")->status, 401);
  // The token is right, yet the answer is 403, because the Host check runs before routing.
  EXPECT_EQ(ipc({{"cmd", "plugin:core|appInfo"}}, http->token(), "evil.example:80")->status, 403);
  EXPECT_EQ(ipc({{"cmd", "plugin:core|appInfo"}}, http->token(), "localhost:" + std::to_string(http->port()))->status,
            200);
  EXPECT_EQ(client->Get("/events?token=wrong")->status, 401);
  EXPECT_EQ(http->token().size(), 64u);
  // The token is made in the constructor, so this one needs no start(); its destructor's stop()
  // then finds no server and returns.
  HttpBridge other(context, bridge, events);
  EXPECT_NE(other.token(), http->token()) << "a fresh token per start";
}

TEST_F(HttpBridgeTest, ServesTheUiWithThePolicy) {
  auto index = client->Get("/");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->status, 200);
  EXPECT_EQ(index->body, "<!doctype html><title>Lumbara</title>");
  EXPECT_EQ(index->get_header_value("Content-Security-Policy"), "default-src 'self'");
  EXPECT_EQ(index->get_header_value("Content-Type"), "text/html; charset=utf-8");
  auto script = client->Get("/assets/app-1a2b.js");
  EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(client->Get("/assets/missing.js")->status, 404);
  EXPECT_EQ(client->Get("/index.html", {{"Host", "rebind.example"}})->status, 403);
}

TEST_F(HttpBridgeTest, EventsStreamToSubscribers) {
  std::mutex mutex;
  std::string received;
  std::atomic<bool> seen{false};
  std::thread reader([&] {
    // Get() blocks until the receiver returns false, so the stream has its own client and thread.
    httplib::Client streamClient("127.0.0.1", http->port());
    streamClient.Get(("/events?token=" + http->token()).c_str(), [&](const char* data, size_t length) {
      std::lock_guard lock(mutex);
      received.append(data, length);
      // An event can arrive split over several calls, so the search runs over all text received so
      // far.
      seen = received.find("replica-changed") != std::string::npos;
      return !seen;
    });
  });
  // Keep announcing until the stream has connected and seen it.
  for (int i = 0; i < 100 && !seen; ++i) {
    // An event reaches only the queues that exist at that moment, so one sent before the stream is
    // open is lost; 100 tries 20 ms apart allow about two seconds.
    events.emit("replica-changed", Json{{"tables", {"sales"}}});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  reader.join();
  EXPECT_NE(received.find(R"(data: {"event":"replica-changed","payload":{"tables":["sales"]}})"), std::string::npos)
      << received;
}

namespace {

long peakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in KiB, and it is a high-water mark that doesn't fall when memory is
  // freed.
  return usage.ru_maxrss;
}

}  // namespace

TEST_F(HttpBridgeTest, HostileBodiesAreRefusedWithinTheirSize) {
  const httplib::Headers auth = {{"Authorization", "Bearer " + http->token()}};
  // 92,000 nested arrays used to overflow the stack: now the decoder refuses them.
  std::string deep =
      R"({"cmd":"plugin:core|appInfo","args":)" + std::string(92'000, '[') + std::string(92'000, ']') + "}";
  auto nested = client->Post("/ipc", auth, deep, "application/json");
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->status, 400);
  EXPECT_TRUE(Json::parse(nested->body)["error"].get<std::string>().starts_with("Permintaan tidak terbaca"));

  long before = peakResidentKiB();
  // 15 MB announced or chunked: refused at the limit; memory stays near what was read.
  std::string big(15 * 1024 * 1024, ' ');
  auto declared = client->Post("/ipc", auth, big, "application/json");
  // The server may close the connection while the client is still sending, so a transport error
  // counts as a refusal just like 413.
  EXPECT_TRUE(!declared || declared->status == 413);
  std::size_t sent = 0;
  httplib::Client chunkedClient("127.0.0.1", http->port());
  auto chunked = chunkedClient.Post(
      "/ipc", auth,
      [&](std::size_t, httplib::DataSink& sink) {
        // 15 MiB is exactly 240 blocks of 64 KiB, so each write sends a full block; with no length
        // declared, the server has to count as it reads.
        if (sent >= big.size()) {
          sink.done();
          return true;
        }
        sent += 64 * 1024;
        return sink.write(big.data(), 64 * 1024);
      },
      "application/json");
  EXPECT_TRUE(!chunked || chunked->status == 413);
  big.clear();
  big.shrink_to_fit();
#ifndef LUMBARA_SANITIZE  // sanitizers keep shadow memory of their own
  // Client and server share this process, so the 120 MiB bound also has to hold the 15 MiB test
  // body.
  EXPECT_LT(peakResidentKiB() - before, 120 * 1024) << "a refused body costs about its limit, not a hundred times it";
#else
  (void)before;
#endif

  // Without the token nothing is read at all, and the bridge still answers.
  auto stranger = client->Post("/ipc", std::string(1024, ' '), "application/json");
  EXPECT_EQ(stranger->status, 401);
  httplib::Client fresh("127.0.0.1", http->port());
  EXPECT_EQ(fresh.Post("/ipc", auth, R"({"cmd":"plugin:core|appInfo"})", "application/json")->status, 200);
}

TEST_F(HttpBridgeTest, SlowClientsAndOpenStreamsLeaveRoomForCommands) {
  // More trickling connections than workers, and every event stream slot taken.
  std::vector<int> slow;
  // 16 workers plus 8 gives 24 sockets, each stopping in the middle of a header name, so none
  // forms a whole request.
  for (std::size_t i = 0; i < BRIDGE_WORKERS + 8; ++i) {
    slow.push_back(connectTo(http->port()));
    (void)send(slow.back(), "POST /ipc HTTP/1.1\r\nHost: 127.0.0.1\r\nX-", 39, MSG_NOSIGNAL);
  }
  std::atomic<bool> streaming{true};
  std::vector<std::thread> streams;
  for (std::size_t i = 0; i < BRIDGE_STREAMS + 2; ++i)
    streams.emplace_back([&] {
      httplib::Client streamClient("127.0.0.1", http->port());
      // Longer than the 15 seconds between keep-alives, so a quiet stream doesn't time out on the
      // client's side.
      streamClient.set_read_timeout(std::chrono::seconds(20));
      streamClient.Get(("/events?token=" + http->token()).c_str(),
                       [&](const char*, size_t) { return streaming.load(); });
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  httplib::Client commands("127.0.0.1", http->port());
  auto asked = std::chrono::steady_clock::now();
  auto answer = commands.Post("/ipc", {{"Authorization", "Bearer " + http->token()}},
                              R"({"cmd":"plugin:core|appInfo"})", "application/json");
  ASSERT_TRUE(answer);
  // Two seconds is below the 5-second read deadline, so the command can't have got its worker
  // merely by waiting for slow clients to time out.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2)) << "a command finds a worker at once";
  EXPECT_EQ(answer->status, 200);

  // Stopping does not wait on any of them.
  auto started = std::chrono::steady_clock::now();
  http->stop();
  // An idle stream sleeps for up to 15 seconds, so staying under 5 depends on stop() waking it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  streaming = false;
  for (auto& t : streams) t.join();
  for (int fd : slow) close(fd);
}
