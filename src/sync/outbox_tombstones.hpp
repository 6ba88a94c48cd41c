#pragma once
// Outbox records the owner discarded, newest first, at most TOMBSTONE_LIMIT (meta outboxTombstones).
#include <cstddef>
#include <string_view>

#include "base/json.hpp"
#include "store/replica.hpp"

namespace lumbara {

namespace meta {
inline constexpr std::string_view OUTBOX_TOMBSTONES = "outboxTombstones";
}  // namespace meta

inline constexpr std::size_t TOMBSTONE_LIMIT = 50;

Json listOutboxTombstones(ReplicaTx& tx);  // always an array
void pushOutboxTombstone(ReplicaTx& tx, const Json& tombstone);

}  // namespace lumbara
