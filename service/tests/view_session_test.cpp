// Read-only views for support staff: a one-time link from the operator command, exchanged once
// for a token that reads the store and is refused every write.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>

#include "base/json.hpp"
#include "base/test_support.hpp"
#include "contract/token_claims.hpp"
#include "service_process.hpp"

using namespace lumbara;
using lumbara::testing::ServiceProcess;

namespace {

constexpr const char* VIEW_SHOP_PASSWORD = "rahasia-toko-123";

// Writes status 0 when no answer came at all, so a test can tell a lost connection from a refusal.
// An empty body gives a null Json.
Json post(httplib::Client& http, const std::string& path, const Json& body, const std::string& token = "",
          int* status = nullptr) {
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  auto answer = http.Post(path, headers, body.dump(), "application/json");
  if (status) *status = answer ? answer->status : 0;
  return answer && !answer->body.empty() ? Json::parse(answer->body, nullptr, false) : Json();
}

// Runs the service binary as the operator would, on the same data folder, and returns the first
// line it prints, or an empty string if there is none. The command goes through a shell, so the
// name with its space and parentheses needs the single quotes. Error output is dropped to keep it
// out of the link.
std::string viewLink(const std::filesystem::path& data, const std::string& store) {
  std::string command = std::string(LUMBARA_SERVICE_BIN) + " --data-dir " + data.string() + " --view-link " + store +
                        " --view-by 'Rina (Dukungan)' 2>/dev/null";
  FILE* out = popen(command.c_str(), "r");
  if (!out) return "";
  char line[512] = {};
  std::string link = std::fgets(line, sizeof line, out) ? line : "";
  pclose(out);
  while (!link.empty() && (link.back() == '\n' || link.back() == '\r')) link.pop_back();
  return link;
}

}  // namespace

// Seeds a store, makes a link for it, trades the code for a token, then tries that token on reads
// and on writes.
TEST(ViewSessions, AOneTimeLinkOpensTheStoreForReadingOnly) {
  lumbara::testing::TempDir dir;
  chmod(dir.path().c_str(), 0711);
  auto data = dir.path() / "data";
  std::string tenant;
  {
    // The block ends the first service's object before the link is made. The second service starts
    // on the same data without the seed options and must still know the store and the code.
    ServiceProcess service({"--seed-demo", "--demo-password", VIEW_SHOP_PASSWORD}, data);
    httplib::Client http(service.url());
    Json signedIn =
        post(http, "/auth/login",
             {{"email", "pemilik@contoh.lumbara.id"}, {"password", VIEW_SHOP_PASSWORD}, {"device", {{"name", "PC"}}}});
    tenant = signedIn.value("tenantId", std::string());
    ASSERT_FALSE(tenant.empty()) << signedIn.dump();
  }
  std::string link = viewLink(data, tenant);
  ASSERT_TRUE(link.starts_with("/impersonasi?code=")) << link;
  // "/impersonasi?code=abc" gives "abc".
  std::string code = link.substr(link.find('=') + 1);

  ServiceProcess service({}, data);
  httplib::Client http(service.url());
  int status = 0;
  Json empty = post(http, "/auth/impersonation/exchange", {{"code", ""}}, "", &status);
  EXPECT_EQ(status, 401);
  EXPECT_EQ(empty["error"], "Tautan lihat-saja tidak lengkap.");

  Json opened = post(http, "/auth/impersonation/exchange", {{"code", code}}, "", &status);
  ASSERT_EQ(status, 200) << opened.dump();
  EXPECT_EQ(opened["tenantId"], tenant);
  // The name passed to the command with --view-by comes back with the opened view.
  EXPECT_EQ(opened["impersonation"]["by"], "Rina (Dukungan)");
  std::string token = opened["token"];
  EXPECT_TRUE(isReadOnlyToken(token));
  post(http, "/auth/impersonation/exchange", {{"code", code}}, "", &status);
  EXPECT_EQ(status, 401) << "a code opens one view";

  httplib::Headers bearer{{"Authorization", "Bearer " + token}};
  auto me = http.Get("/me", bearer);
  ASSERT_TRUE(me);
  EXPECT_EQ(me->status, 200);
  Json meBody = Json::parse(me->body);
  // The session named under the token must be the one the exchange opened.
  EXPECT_EQ(meBody["impersonation"]["sessionId"], opened["impersonation"]["sessionId"]);
  auto pulled = http.Get("/sync/pull?tables=tenantSettings", bearer);
  ASSERT_TRUE(pulled);
  EXPECT_EQ(pulled->status, 200) << "a view reads the store";

  // One path for each of three writing methods. The body is an empty object, and the 403 with its
  // code shows the refusal is about the view and not about missing fields.
  for (auto [method, path] :
       std::vector<std::pair<std::string, std::string>>{{"POST", "/sync/push"}, {"PUT", "/toko"}, {"PATCH", "/me"}}) {
    // Building the request by hand lets one loop send different methods.
    httplib::Request request;
    request.method = method;
    request.path = path;
    request.headers = bearer;
    request.body = "{}";
    request.set_header("Content-Type", "application/json");
    auto refused = http.send(request);
    ASSERT_TRUE(refused) << path;
    EXPECT_EQ(refused->status, 403) << path;
    Json body = Json::parse(refused->body, nullptr, false);
    EXPECT_EQ(body["error"], "Mode lihat saja") << path;
    EXPECT_EQ(body["code"], "impersonation_read_only") << path;
  }
}
