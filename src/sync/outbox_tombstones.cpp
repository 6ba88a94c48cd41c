/*
 * Keeps discarded records as one JSON array under a single meta key; a push rewrites the array
 * with the new entry first and drops the oldest beyond the limit.
 */
#include "sync/outbox_tombstones.hpp"

#include "store/replica_meta.hpp"

namespace lumbara {

Json listOutboxTombstones(ReplicaTx& tx) {
  Json list = readJSON(tx, meta::OUTBOX_TOMBSTONES);
  return list.is_array() ? list : Json::array();
}

void pushOutboxTombstone(ReplicaTx& tx, const Json& tombstone) {
  Json list = Json::array({tombstone});
  for (const auto& older : listOutboxTombstones(tx)) {
    if (list.size() >= TOMBSTONE_LIMIT) break;
    list.push_back(older);
  }
  writeJSON(tx, meta::OUTBOX_TOMBSTONES, list);
}

}  // namespace lumbara
