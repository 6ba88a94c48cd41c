/*
 * Drives the API client against a local FakeService: each test registers routes with fixed
 * answers, starts the service, builds a Client on its base URL, then compares the results with the
 * requests the service recorded. Routes go in before start(). Tokens, providers and handlers are
 * mostly installed through client.on, in keeping with the client's rule that wiring happens on the
 * loop. Expected messages and kinds follow the status and body rules in api_error.cpp. The URL
 * test at the end needs no service.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "base/test_support.hpp"
#include "contract/service_contract.hpp"
#include "contract/token_fixture.hpp"
#include "device/token_store.hpp"
#include "net/api_client.hpp"
#include "net/api_fixture.hpp"

using namespace lumbara;
using lumbara::testing::FakeService;
using lumbara::testing::jwt;

namespace {

using Client = lumbara::testing::ApiTestClient;

// The type defaults to JSON, so a route that means to answer plain text or HTML has to name it.
void reply(httplib::Response& res, int status, const std::string& body, const std::string& type = "application/json") {
  res.status = status;
  res.set_content(body, type.c_str());
}

}  // namespace

// One route per kind of answer, then a table of what the client must make of each. The checks
// after the table cover what it leaves out: the parsed data, the verdict's reason and the
// conflict's code.
TEST(ApiClient, AnswersAreClassifiedByStatusAndBody) {
  FakeService service;
  // 326 characters in all, past the 200 that messageFrom accepts from a text body, so the 502
  // shows the generic sentence instead of markup.
  const std::string html = "<html><body>" + std::string(300, 'x') + "</body></html>";
  service.route("GET", "/ok", [](auto&, auto& res) { reply(res, 200, R"({"a":1})"); });
  service.route("GET", "/text", [](auto&, auto& res) { reply(res, 200, "halo", "text/plain"); });
  service.route("GET", "/empty", [](auto&, auto& res) { res.status = 204; });
  service.route("GET", "/bad", [](auto&, auto& res) { reply(res, 400, "Nama wajib diisi", "text/plain"); });
  // Three spaces count as blank, so the message falls back to "Permintaan gagal (404)".
  service.route("GET", "/blank", [](auto&, auto& res) { reply(res, 404, "   ", "text/plain"); });
  service.route("GET", "/html", [&](auto&, auto& res) { reply(res, 502, html, "text/html"); });
  service.route("GET", "/busy", [](auto&, auto& res) { reply(res, 429, R"({"error":"Terlalu sering"})"); });
  service.route("GET", "/verdict",
                [](auto&, auto& res) { reply(res, 422, R"({"error":"Stok habis","reason":"stok_kurang"})"); });
  service.route("GET", "/conflict", [](auto&, auto& res) { reply(res, 409, R"({"error":"Sudah ada","code":"dup"})"); });
  // Only an `error` field supplies the message of an object body. This one has `message` instead,
  // so the generic text with 403 is expected.
  service.route("GET", "/forbidden", [](auto&, auto& res) { reply(res, 403, R"({"message":"no"})"); });
  service.route("GET", "/crash", [](auto&, auto& res) { res.status = 500; });
  service.start();
  Client client(service.baseUrl());

  // What one path must produce. The last four fields matter only when ok is false, because the
  // loop moves on before comparing them for a success.
  struct Case {
    std::string path;
    bool ok;
    int status;
    std::string type, kind, message;
    bool retryable;
  };
  // The type and the kind are checked separately because they don't map one to one: 429 and 502
  // are both ApiServerError, and only the kind tells rate-limited from server.
  for (const auto& c : std::vector<Case>{
           {"/ok", true, 200, "", "", "", false},
           {"/text", true, 200, "", "", "", false},
           {"/empty", true, 204, "", "", "", false},
           {"/bad", false, 400, "ApiError", "client", "Nama wajib diisi", false},
           {"/blank", false, 404, "ApiError", "client", "Permintaan gagal (404)", false},
           {"/html", false, 502, "ApiServerError", "server", "Permintaan gagal (502)", true},
           {"/busy", false, 429, "ApiServerError", "rate-limited", "Terlalu sering", true},
           {"/verdict", false, 422, "ApiVerdictError", "verdict", "Stok habis", false},
           {"/conflict", false, 409, "ApiConflictError", "conflict", "Sudah ada", false},
           {"/forbidden", false, 403, "ApiForbiddenError", "forbidden", "Permintaan gagal (403)", false},
           {"/crash", false, 500, "ApiServerError", "server", "Permintaan gagal (500)", true},
       }) {
    ApiResult result = client.call(c.path);
    EXPECT_EQ(result.ok, c.ok) << c.path;
    EXPECT_EQ(result.status, c.status) << c.path;
    // Holds for failures too: headers are missing only when no answer arrived.
    EXPECT_TRUE(result.headers) << c.path;
    if (c.ok) continue;
    ASSERT_TRUE(result.error) << c.path;
    EXPECT_EQ(result.error->type, c.type) << c.path;
    EXPECT_EQ(kindName(result.error->kind), c.kind) << c.path;
    EXPECT_EQ(result.error->message, c.message) << c.path;
    EXPECT_EQ(result.error->retryable, c.retryable) << c.path;
  }
  EXPECT_EQ(client.call("/ok").data, (Json{{"a", 1}}));
  EXPECT_EQ(client.call("/text").data, "halo");
  EXPECT_TRUE(client.call("/empty").data.is_null());
  auto verdict = client.call("/verdict");
  EXPECT_EQ(verdict.error->reason, "stok_kurang");
  // The reason is copied into the error and also stays readable in the raw body.
  EXPECT_EQ(verdict.body["reason"], "stok_kurang");
  EXPECT_EQ(apiErrorCode(*client.call("/conflict").error), "dup");
  // api() hands back the ApiError itself where apiResult() would wrap it in an ApiResult.
  EXPECT_EQ(runOnLoop(client.loop, client.api->api("/conflict")).error().kind, ApiErrorKind::Conflict);
}

// Three calls with different options, checked afterwards through the recorded requests: stored
// token with the provider's device id, neither of them, and an explicit token without a device id.
TEST(ApiClient, SendsTheStandardHeadersTokenAndDeviceId) {
  FakeService service;
  service.route("POST", "/sales", [](auto&, auto& res) { reply(res, 201, "{}"); });
  service.route("GET", "/plain", [](auto&, auto& res) { reply(res, 200, "{}"); });
  service.start();
  // The extra slashes must be trimmed from the base, or they would pile up in front of each path's
  // own slash.
  Client client(service.baseUrl() + "///");
  client.on([&] { client.tokens->set("stored-token"); });
  client.on([&] { client.api->setDeviceIdProvider([] { return std::optional<std::string>("dev-1"); }); });

  ApiOptions post;
  post.method = "POST";
  post.body = Json{{"total", 15000}};
  // The first entry repeats a header the client sets itself, which shows that the caller's value
  // wins. The second is simply added.
  post.headers = {{"X-App-Platform", "custom"}, {"X-Extra", "1"}};
  ASSERT_TRUE(client.call("/sales", post).ok);

  ApiOptions noToken;
  noToken.token = "";
  // Assigning an empty inner optional leaves the outer one set, which means "send none". Assigning
  // std::nullopt would clear the outer one and bring back the provider's id.
  noToken.deviceId = std::optional<std::string>();
  ASSERT_TRUE(client.call("/plain", noToken).ok);

  ApiOptions noDevice;
  noDevice.token = "other";
  // The other way to send no device id, without touching deviceId.
  noDevice.sendDeviceId = false;
  ASSERT_TRUE(client.call("/plain", noDevice).ok);

  auto seen = service.requests();
  // A fatal check, because the lines below index up to seen[2]. The requests are in call order.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].header("X-App-Version"), CLIENT_VERSION);
  EXPECT_EQ(seen[0].header("X-App-Platform"), "custom") << "caller headers come after the standard ones";
  EXPECT_EQ(seen[0].header("X-Extra"), "1");
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer stored-token");
  EXPECT_EQ(seen[0].header("X-Device-Id"), "dev-1");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_EQ(Json::parse(seen[0].body), (Json{{"total", 15000}}));

  EXPECT_EQ(seen[1].header("X-App-Platform"), "desktop-linux");
  EXPECT_FALSE(seen[1].has("Authorization")) << "the empty token sends none";
  EXPECT_FALSE(seen[1].has("X-Device-Id"));
  // Content-Type goes with a body, and this GET has none.
  EXPECT_FALSE(seen[1].has("Content-Type"));

  EXPECT_EQ(seen[2].header("Authorization"), "Bearer other");
  EXPECT_FALSE(seen[2].has("X-Device-Id"));
}

// With a view token in the session, a write is refused inside the client while a read still goes
// out. The refusal looks like a 403 answer, so callers can handle it like one from the service.
TEST(ApiClient, ReadOnlyTokenNeverWrites) {
  FakeService service;
  service.route("POST", "/sales", [](auto&, auto& res) { reply(res, 201, "{}"); });
  service.route("GET", "/sales", [](auto&, auto& res) { reply(res, 200, "[]"); });
  service.start();
  Client client(service.baseUrl());
  // Kept in the session under the impersonation key while an ordinary token is stored as well. The
  // GET at the end shows which of the two is sent.
  std::string viewToken = jwt({{"tid", "t1"}, {"imp", "sess-9"}});
  std::vector<std::string> toasts;
  client.on([&] {
    (void)client.session.setItem("lumbara.impersonation.token", viewToken);
    client.tokens->set("own-token");
    client.api->setToastHandler([&](std::string_view id, std::string_view message) {
      toasts.push_back(std::string(id) + ": " + std::string(message));
    });
  });

  ApiOptions post;
  post.method = "POST";
  post.body = Json::object();
  ApiResult refused = client.call("/sales", post);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.error->type, "ApiForbiddenError");
  EXPECT_EQ(refused.error->message, "Mode lihat saja");
  EXPECT_EQ(apiErrorCode(*refused.error), "impersonation_read_only");
  // The 403 was made locally, so there are no response headers to report.
  EXPECT_FALSE(refused.headers);
  EXPECT_EQ(toasts, (std::vector<std::string>{"impersonation-read-only: Mode lihat saja"}));
  post.skipGlobalUnauthorized = true;
  // Still refused as before; the option only silences the toast, and the count of zero requests
  // below covers this call too.
  client.call("/sales", post);
  EXPECT_EQ(toasts.size(), 1u) << "skipGlobalUnauthorized keeps the toast away";
  EXPECT_EQ(service.count("/sales"), 0u) << "nothing reached the network";

  ASSERT_TRUE(client.call("/sales").ok);
  // Index 0 is the GET, since neither POST reached the service. The view token takes the place of
  // "own-token".
  EXPECT_EQ(service.requests().at(0).header("Authorization"), "Bearer " + viewToken);
  EXPECT_TRUE(client.on([&] { return isImpersonating(*client.tokens); }));
}

// Covers two separate reactions to an answer: the unauthorized handler, which a call can keep out,
// and the gate handler, which runs here whatever the call's token options are.
TEST(ApiClient, UnauthorizedHandlerAndGateSignals) {
  FakeService service;
  service.route("GET", "/me",
                [](auto&, auto& res) { reply(res, 401, R"({"error":"Sesi berakhir","code":"session_revoked"})"); });
  service.route("GET", "/old", [](auto&, auto& res) {
    reply(res, 426,
          R"({"minVersion":"0.3.0","downloadUrl":"https://unduh.example/lumbara","error":"Perbarui aplikasi"})");
  });
  service.start();
  Client client(service.baseUrl());
  int unauthorized = 0;
  std::vector<GateSignal> gates;
  client.on([&] {
    client.tokens->set("t");
    client.api->setUnauthorizedHandler([&] { ++unauthorized; });
    // Records the signal before throwing, so the count below shows the handler ran, and the calls
    // returning normally shows the exception stayed inside the client.
    client.api->setApiGateHandler([&](const GateSignal& signal) {
      gates.push_back(signal);
      throw std::runtime_error("a faulty handler is contained");
    });
  });

  auto revoked = client.call("/me");
  EXPECT_EQ(revoked.error->kind, ApiErrorKind::Unauthorized);
  // Unauthorized counts as retryable because a renewed session can make the same call succeed.
  EXPECT_TRUE(revoked.error->retryable);
  EXPECT_EQ(unauthorized, 1);

  ApiOptions ownToken;
  ownToken.token = "";
  client.call("/me", ownToken);
  ApiOptions skip;
  skip.skipGlobalUnauthorized = true;
  client.call("/me", skip);
  EXPECT_EQ(unauthorized, 1) << "an explicit token or the opt-out keeps the handler out";

  client.call("/old");
  // Three from the /me calls, including the two that kept the unauthorized handler out, and one
  // from /old.
  ASSERT_EQ(gates.size(), 4u);
  EXPECT_EQ(gates[0].kind, "session-revoked");
  EXPECT_EQ(gates[3].kind, "update-required");
  EXPECT_EQ(gates[3].minVersion, "0.3.0");
  EXPECT_EQ(gates[3].downloadUrl, "https://unduh.example/lumbara");
  // The signal's message is taken from the body's `error` field.
  EXPECT_EQ(gates[3].message, "Perbarui aplikasi");
}

// Covers the ways a call can end without an answer: deadline, cancellation during the call,
// cancellation before it, and a refused connection. A call with no deadline serves as the
// contrast.
TEST(ApiClient, DeadlineCancellationAndNoAnswer) {
  FakeService service;
  service.route("GET", "/slow", [](auto&, auto& res) {
    // Must stay well above the 100 ms deadline, the 50 ms cancellation and the 350 ms bound below,
    // or those checks no longer prove an early return.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    reply(res, 200, "{}");
  });
  service.start();
  Client client(service.baseUrl());

  ApiOptions deadline;
  deadline.timeoutMs = 100;
  auto started = std::chrono::steady_clock::now();
  auto timedOut = client.call("/slow", deadline);
  // Under the route's 400 ms, so the client gave up by itself instead of waiting for the answer
  // and discarding it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(350));
  EXPECT_EQ(timedOut.status, 0);
  EXPECT_EQ(timedOut.error->type, "ApiTimeoutError");
  EXPECT_EQ(timedOut.error->message, "Server tidak merespons");
  EXPECT_EQ(timedOut.error->timeoutMs, 100);
  EXPECT_FALSE(timedOut.headers);
  EXPECT_TRUE(isOfflineError(*timedOut.error));

  CancellationSource cancel;
  ApiOptions cancellable;
  cancellable.signal = cancel.token();
  // client.call blocks this thread until the result is there, so the cancellation has to come from
  // another one.
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cancel.cancel();
  });
  auto canceled = client.call("/slow", cancellable);
  // Needed before the scope ends: destroying a joinable std::thread terminates the process, and
  // the lambda refers to the local `cancel`.
  canceller.join();
  EXPECT_EQ(canceled.error->type, "ApiAbortError");
  EXPECT_EQ(canceled.error->message, "Permintaan dibatalkan");
  EXPECT_FALSE(canceled.error->retryable);

  CancellationSource already;
  already.cancel();
  ApiOptions pre;
  pre.signal = already.token();
  EXPECT_EQ(client.call("/slow", pre).error->kind, ApiErrorKind::Canceled);

  ApiOptions noDeadline;
  noDeadline.timeoutMs = 0;
  // Takes the full 400 ms and still succeeds, as zero turns the deadline off.
  EXPECT_TRUE(client.call("/slow", noDeadline).ok);

  // A port nobody listens on.
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port was left at zero, so the system picks a free one; getsockname then reads which.
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  int freePort = ntohs(address.sin_port);
  close(probe);
  Client offline("http://127.0.0.1:" + std::to_string(freePort));
  auto unreachable = offline.call("/me");
  EXPECT_EQ(unreachable.error->type, "ApiNetworkError");
  EXPECT_EQ(unreachable.error->message, "Tidak dapat menghubungi server");
  // The offline sentence replaces both the error's own message and the fallback "x".
  EXPECT_EQ(messageForUser(*unreachable.error, "x"), "Tidak dapat menghubungi server — periksa koneksi.");
}

// The throwing observer is registered between two working ones, so the entry from `c` proves the
// round goes on after an exception, which is reported as a diagnostic.
TEST(ApiClient, MeObserversRunInOrderAndAFaultyOneIsContained) {
  FakeService service;
  service.route("GET", "/me", [](auto&, auto& res) { reply(res, 200, R"({"userId":"u1"})"); });
  service.start();
  Client client(service.baseUrl());
  lumbara::testing::CapturedDiagnostics diagnostics;
  std::vector<std::string> calls;
  auto a = client.api->onMeResponse([&](const Json& me) { calls.push_back("a:" + me["userId"].get<std::string>()); });
  auto b = client.api->onMeResponse([&](const Json&) { throw std::runtime_error("boom"); });
  auto c = client.api->onMeResponse([&](const Json&) { calls.push_back("c"); });
  ASSERT_TRUE(client.call("/me").ok);
  EXPECT_EQ(calls, (std::vector<std::string>{"a:u1", "c"}));
  EXPECT_TRUE(diagnostics.contains("[api] /me observer threw"));
  a.cancel();
  client.call("/me?full=1");  // not exactly GET /me: no observers
  // `a` is cancelled but `c` is still registered and would have added a third entry, so an
  // unchanged count shows that the query string kept observers out.
  EXPECT_EQ(calls.size(), 2u);
}

// Only builds strings, so the loop is never run.
TEST(ApiClient, BuildUrlDropsNullsAndAppendsToAnExistingQuery) {
  EventLoop loop;
  ApiClient api(loop, "https://toko.example/api/");
  // Order is kept, null entries vanish, and values are form-encoded: the space becomes + and the
  // ampersand %26, so it can't split the parameter.
  EXPECT_EQ(api.buildUrl("/sync/pull", {{"since", "a b&c"}, {"skip", nullptr}, {"limit", 50}, {"full", true}}),
            "https://toko.example/api/sync/pull?since=a+b%26c&limit=50&full=true");
  // The path already has a question mark, so the parameter joins with an ampersand. The whole
  // number 2.0 is written as 2.
  EXPECT_EQ(api.buildUrl("/x?y=1", {{"z", 2.0}}), "https://toko.example/api/x?y=1&z=2");
  // When every value is null, no bare question mark is left behind.
  EXPECT_EQ(api.buildUrl("/x", {{"skip", nullptr}}), "https://toko.example/api/x");
  EXPECT_EQ(ApiClient(loop, "").baseUrl(), "http://127.0.0.1:6005");
}
