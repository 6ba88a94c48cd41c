#pragma once
// A customer created on the device (at the counter, offline if need be): the record and its
// customer.create event in the caller's transaction.
#include <optional>
#include <string>

#include "base/error.hpp"
#include "base/json.hpp"
#include "store/replica.hpp"

namespace lumbara {

// The fields given (others null), active, no referral tier or category yet; the stored record.
Result<Json> enqueueCustomer(ReplicaTx& tx, const std::string& name, const std::optional<std::string>& phone,
                             const std::optional<std::string>& id = std::nullopt);

}  // namespace lumbara
