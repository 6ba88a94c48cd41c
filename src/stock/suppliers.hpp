#pragma once
// The store's suppliers as the device holds them.
#include <vector>

#include "base/json.hpp"

namespace lumbara {

class ReplicaTx;

// Live suppliers, by name in Indonesian order.
std::vector<Json> loadSuppliers(ReplicaTx& tx);

}  // namespace lumbara
