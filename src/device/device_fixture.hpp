#pragma once
// For tests: one device's storage, token store, replicas, API client and device status on a loop
// of their own. The test's thread reaches them through `on` (runs on the loop and waits) and `run`
// (runs a task there and waits for its answer).
#include <memory>
#include <optional>
#include <string>

#include "base/event_loop.hpp"
#include "base/sequence_checker.hpp"
#include "base/test_support.hpp"
#include "device/device_status.hpp"
#include "device/device_storage.hpp"
#include "device/token_store.hpp"
#include "net/api_client.hpp"
#include "store/replica_store.hpp"

namespace lumbara::testing {

struct TestDevice {
  TempDir dir;
  EventLoop loop;
  SessionStorage local, session;
  std::unique_ptr<TokenStore> tokens;
  std::unique_ptr<ReplicaStore> replicas;
  std::unique_ptr<ApiClient> api;
  std::unique_ptr<DeviceStatusStore> status;

  std::filesystem::path data;  // the device's data directory: its own, or one given (a restarted program)

  explicit TestDevice(const std::string& base, std::filesystem::path dataDir = std::filesystem::path())
      : data(dataDir.empty() ? dir.path() : std::move(dataDir)) {
    loop.invoke([&] {
          tokens = std::make_unique<TokenStore>(local, session);
          replicas = std::make_unique<ReplicaStore>(data);
          api = std::make_unique<ApiClient>(loop, base);
          api->setTokenProvider([this] { return tokens->get(); });
          status = std::make_unique<DeviceStatusStore>(loop, *api, *tokens, *replicas);
          status->installAsDeviceIdProvider();
        })
        .get();
  }
  ~TestDevice() {
    loop.shutdown();
    ScopedSequenceTeardown teardown;
    status.reset();
    api.reset();
    replicas.reset();
    tokens.reset();
  }

  template <class F>
  auto on(F fn) {
    return loop.invoke(std::move(fn)).get();
  }
  template <class T>
  T run(Task<T> task) {
    return runOnLoop(loop, std::move(task));
  }

  ApiResult call(const std::string& method, const std::string& path, Json body = nullptr,
                 std::optional<std::string> token = std::nullopt) {
    ApiOptions options;
    options.method = method;
    if (!body.is_null()) options.body = std::move(body);
    options.token = std::move(token);
    return run(api->apiResult(path, std::move(options)));
  }
  ApiResult get(const std::string& path) { return call("GET", path); }
  ApiResult post(const std::string& path, Json body, std::optional<std::string> token = std::nullopt) {
    return call("POST", path, std::move(body), std::move(token));
  }
  std::optional<std::string> token() {
    return on([&] { return tokens->get(); });
  }
  void setToken(const std::string& token) {
    on([&] { tokens->set(token); });
  }
};

}  // namespace lumbara::testing
