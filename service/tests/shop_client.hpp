/*
 * Registers a fresh shop over HTTP and keeps the session token and tenant id from the answer, so
 * that tests can act as its owner straight away. Requests go out through one shared client with
 * the owner's token, and push and call can take another token instead. Setup steps throw when the
 * service refuses them, while call hands the status back so that a test can assert on a refusal.
 */
#pragma once
// A shop registered on a test service, and its owner's device speaking the sync protocol over HTTP.
#include <httplib.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "service_process.hpp"

namespace lumbara::testing {

struct Shop {
  // The service must be listening before this runs, because the body posts at once. The email also
  // goes into the store's name, so shops with different emails get different names.
  Shop(const ServiceProcess& service, const std::string& email) : http("127.0.0.1", service.port()) {
    auto answer = http.Post("/auth/register",
                            Json{{"name", "Ani"},
                                 {"email", email},
                                 {"password", "rahasia123"},
                                 {"tokoName", "Toko " + email},
                                 {"phone", "0812"},
                                 {"device", {{"name", "PC"}}}}
                                .dump(),
                            "application/json");
    if (!answer || answer->status != 201) throw std::runtime_error("register failed");
    Json body = Json::parse(answer->body);
    token = body["token"];
    tenantId = body["tenantId"];
  }
  // An empty `as` means the owner. A 200 covers the request only: a refused event does not throw
  // but shows up as "rejected" in its own entry of the returned results.
  Json push(const Json& events, const std::string& as = "") {
    auto answer = http.Post("/sync/push", {{"Authorization", "Bearer " + (as.empty() ? token : as)}},
                            Json{{"deviceId", "x"}, {"pending", 0}, {"events", events}}.dump(), "application/json");
    if (!answer || answer->status != 200) throw std::runtime_error("push failed: " + (answer ? answer->body : ""));
    return Json::parse(answer->body)["results"];
  }
  struct Answer {
    // Stays 0 when no HTTP answer came at all.
    int status = 0;
    Json body;
  };
  // A request as the shop's owner (or with another token), its status and parsed body.
  Answer call(const std::string& method, const std::string& path, const Json& body = Json::object(),
              const std::string& as = "") {
    httplib::Headers headers = {{"Authorization", "Bearer " + (as.empty() ? token : as)}};
    // Any other method string goes out as a GET, and neither DELETE nor GET sends the body.
    auto send = [&]() -> httplib::Result {
      if (method == "POST") return http.Post(path, headers, body.dump(), "application/json");
      if (method == "PUT") return http.Put(path, headers, body.dump(), "application/json");
      if (method == "PATCH") return http.Patch(path, headers, body.dump(), "application/json");
      if (method == "DELETE") return http.Delete(path, headers);
      return http.Get(path, headers);
    };
    httplib::Result result = send();
    if (!result) return {};
    // Parsing runs with exceptions off, so a body that is not JSON gives a discarded value. An
    // empty one, as with a 204, gives null.
    return {result->status, result->body.empty() ? Json() : Json::parse(result->body, nullptr, false)};
  }
  // A member added by the owner with one of the store's ready-made roles ("KASIR", …), signed in on
  // a device of their own; answers their session token.
  std::string signedInMember(const std::string& email, const std::string& roleCode) {
    std::string roleId;
    auto roles = call("GET", "/assignable-roles");
    // The role's id has to be looked up by its code, because the request that adds a member takes
    // an id.
    for (const auto& role : roles.body["roles"])
      if (role["code"] == roleCode) roleId = role["id"];
    auto added =
        call("POST", "/users", {{"name", "Citra"}, {"email", email}, {"roleId", roleId}, {"password", "kasir12345"}});
    if (added.status >= 300) throw std::runtime_error("adding a member failed: " + added.body.dump());
    auto login =
        call("POST", "/auth/login", {{"email", email}, {"password", "kasir12345"}, {"device", {{"name", "HP"}}}});
    if (login.status >= 300) throw std::runtime_error("the member's sign-in failed: " + login.body.dump());
    return login.body["token"];
  }
  // Pulls a single table as the owner, whose rows sit under tables, then the table's name, then
  // rows.
  std::vector<Json> rows(const std::string& table) {
    auto answer = http.Get("/sync/pull", {{"tables", table}}, {{"Authorization", "Bearer " + token}});
    return Json::parse(answer->body)["tables"][table]["rows"].get<std::vector<Json>>();
  }
  httplib::Client http;
  std::string token, tenantId;
};

}  // namespace lumbara::testing
