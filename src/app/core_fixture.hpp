#pragma once
// Helpers of the tests that drive the core through its command table.
#include <future>
#include <string_view>

#include "app/core.hpp"

namespace lumbara::testing {

// Calls a published function and waits for its answer.
inline Result<Json> call(Core& core, std::string_view name, const Json& args = Json::array()) {
  std::promise<Result<Json>> answer;
  core.commands().dispatchFromProgram(name, args, [&](Result<Json> result) { answer.set_value(std::move(result)); });
  return answer.get_future().get();
}

}  // namespace lumbara::testing
