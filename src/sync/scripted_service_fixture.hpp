/*
 * An httplib server on its own thread plays the service for a test. The test fills `script`,
 * points its client at url() and later reads `queries`; each pull takes one answer from the front
 * of the script.
 */
#pragma once
// For tests: a service that answers GET /sync/pull from a script (and POST /sync/push by accepting
// everything), remembering each pull's query.
#include <httplib.h>

#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/json.hpp"
#include "base/test_support.hpp"

namespace lumbara::testing {

// The window fields agree with each other: 15 December less 90 days is 16 September, so change
// them together.
inline Json answerWith(Json tables, bool more = false) {
  return Json{{"tables", std::move(tables)}, {"hasMore", more},  {"serverTime", "2026-12-15T10:00:00.000Z"},
              {"windowFrom", "2026-09-16"},  {"windowDays", 90}, {"costVisible", true}};
}

// A service that answers GET /sync/pull from a script and remembers each query.
class ScriptedService {
 public:
  ScriptedService() {
    server_.Get("/sync/pull", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      Json query = Json::object();
      for (const auto& [name, value] : req.params) query[name] = value;
      queries.push_back(query);
      // A used-up script yields no tables and hasMore false, which ends a client's pull loop
      // instead of failing it.
      Json answer = script.empty() ? answerWith(Json::object()) : script.front();
      if (!script.empty()) script.pop_front();
      if (answer.contains("__status")) {  // a scripted failure
        res.status = answer["__status"];
        res.set_content(Json{{"error", "Server sibuk"}}.dump(), "application/json");
        return;
      }
      res.set_content(answer.dump(), "application/json");
    });
    server_.Post("/sync/push", [](const httplib::Request& req, httplib::Response& res) {
      Json results = Json::array();
      for (const auto& event : Json::parse(req.body)["events"])
        results.push_back({{"id", event["id"]}, {"status", "accepted"}});
      res.set_content(Json{{"results", results}}.dump(), "application/json");
    });
    // Binding comes before the thread starts, so port_ is already set when url() is first called.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    if (!lumbara::testing::waitUntil([&] { return server_.is_running(); }))
      throw std::runtime_error("the test server did not start");
  }
  ~ScriptedService() {
    // stop() makes listen_after_bind return; joining first would wait forever.
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::deque<Json> script;
  std::vector<Json> queries;

 private:
  std::mutex mutex_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace lumbara::testing
