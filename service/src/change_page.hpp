#pragma once
// One table's page of a pull: rows changed after a change number, oldest change first.
#include <cstdint>

#include "base/json.hpp"

namespace lumbara::service {

struct ChangePage {
  Json rows = Json::array();
  std::int64_t last = 0;  // the change number of the last row given (the cursor asked when none)
  bool more = false;
};

}  // namespace lumbara::service
