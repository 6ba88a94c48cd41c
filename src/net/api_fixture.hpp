#pragma once
// One API client with its token storage on its own loop, for tests against a fake service.
#include <memory>
#include <string>

#include "base/event_loop.hpp"
#include "base/test_support.hpp"
#include "device/token_store.hpp"
#include "net/api_client.hpp"

namespace lumbara::testing {

struct ApiTestClient {
  EventLoop loop;
  SessionStorage local, session;
  std::unique_ptr<TokenStore> tokens;
  std::unique_ptr<ApiClient> api;
  explicit ApiTestClient(const std::string& base) {
    loop.invoke([&] {
          tokens = std::make_unique<TokenStore>(local, session);
          api = std::make_unique<ApiClient>(loop, base);
          api->setTokenProvider([this] { return tokens->get(); });
        })
        .get();
  }
  ~ApiTestClient() { loop.shutdown(); }
  template <class F>
  auto on(F fn) {
    return loop.invoke(std::move(fn)).get();
  }
  ApiResult call(const std::string& path, ApiOptions options = {}) {
    return runOnLoop(loop, api->apiResult(path, std::move(options)));
  }
};

}  // namespace lumbara::testing
