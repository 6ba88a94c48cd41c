#pragma once
// Pushes the outbox to the service in batches and marks each record by the service's answer. One
// drain per store at a time, also across programs sharing the data directory: the drain holds the
// file lock `lumbara.outbox.{tenantId}` and a second one ends at once as `busy`.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/cancellation.hpp"
#include "base/error.hpp"
#include "base/records.hpp"
#include "base/task.hpp"
#include "device/device_status.hpp"
#include "net/api_client.hpp"
#include "store/replica_store.hpp"
#include "sync/outbox.hpp"

namespace lumbara {

inline constexpr std::int64_t PUSH_CHUNK_SIZE = 50;
inline constexpr std::int64_t PUSH_CHUNK_MAX = 200;

struct PushCounters {
  bool ran = false;
  std::int64_t pushed = 0, rejected = 0, failed = 0, stuck = 0, batches = 0, remaining = 0;
  std::optional<std::string> reason;  // busy, empty, unregistered
  static constexpr std::string_view kRecordName = "PushCounters";
  static constexpr auto fields() {
    return std::tuple{field("ran", &PushCounters::ran),
                      field("pushed", &PushCounters::pushed),
                      field("rejected", &PushCounters::rejected),
                      field("failed", &PushCounters::failed),
                      field("stuck", &PushCounters::stuck),
                      field("batches", &PushCounters::batches),
                      field("remaining", &PushCounters::remaining),
                      field("reason", &PushCounters::reason)};
  }
};

struct DrainOptions {
  std::optional<std::int64_t> chunkSize;
  bool pullAfter = false;
  static constexpr std::string_view kRecordName = "DrainOptions";
  static constexpr auto fields() {
    return std::tuple{field("chunkSize", &DrainOptions::chunkSize), fieldOr("pullAfter", &DrainOptions::pullAfter)};
  }
};

class OutboxDrainer {
 public:
  OutboxDrainer(ApiClient& api, DeviceStatusStore& device, std::filesystem::path dataDir);

  Task<Result<PushCounters>> drainOutbox(ReplicaHandle replica, DrainOptions options, CancellationToken signal);
  // Called after a drain with `pullAfter` that pushed something (the sync engine pulls then).
  void setPushedHook(std::function<void()> hook) { pushedHook_ = std::move(hook); }

 private:
  Task<Result<void>> drainChunk(ReplicaHandle replica, std::vector<OutboxRecord> batch, std::string deviceId,
                                PushCounters* counters);
  Task<ApiResult> postPush(std::string deviceId, std::int64_t pending, Json events);

  ApiClient& api_;
  DeviceStatusStore& device_;
  std::filesystem::path dataDir_;
  std::function<void()> pushedHook_;
};

}  // namespace lumbara
