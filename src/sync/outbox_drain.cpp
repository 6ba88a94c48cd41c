/*
 * Sends the queued records to the service in batches and writes each outcome back to the replica.
 * drainOutbox takes a lock, reads the queue once and hands slices of it to drainChunk, which marks
 * a slice as syncing, posts it and applies the answers. Faults of connection or access end the
 * drain without charging the records, while a refusal of the content is narrowed down to single
 * records. One set of counters is passed through all the batches, and leftover syncing marks are
 * released at the end.
 */
#include "sync/outbox_drain.hpp"

#include <algorithm>
#include <map>

#include "base/diagnostics.hpp"
#include "base/file_lock.hpp"
#include "contract/service_contract.hpp"
#include "device/credential.hpp"
#include "store/replica_meta.hpp"

namespace lumbara {

namespace {

// These failures say nothing about the records themselves, so drainChunk releases the batch and
// charges no attempt.
bool isTransportish(ApiErrorKind kind) {
  return kind == ApiErrorKind::Network || kind == ApiErrorKind::Timeout || kind == ApiErrorKind::Canceled ||
         kind == ApiErrorKind::RateLimited || kind == ApiErrorKind::Server;
}

std::vector<std::int64_t> seqsOf(const std::vector<OutboxRecord>& records) {
  std::vector<std::int64_t> seqs;
  for (const auto& record : records)
    if (record.seq) seqs.push_back(*record.seq);
  return seqs;
}

std::unexpected<Error> aborted() {
  return fail(ErrorCategory::Canceled, "Permintaan dibatalkan", Json{{"type", "ApiAbortError"}});
}

}  // namespace

OutboxDrainer::OutboxDrainer(ApiClient& api, DeviceStatusStore& device, std::filesystem::path dataDir)
    : api_(api), device_(device), dataDir_(std::move(dataDir)) {}

Task<ApiResult> OutboxDrainer::postPush(std::string deviceId, std::int64_t pending, Json events) {
  ApiOptions options;
  options.method = "POST";
  options.body = Json{{"deviceId", deviceId}, {"pending", pending}, {"events", std::move(events)}};
  options.timeoutMs = SYNC_TIMEOUT_MS;
  // An unauthorized answer is left to drainChunk, which refreshes the device token and tries
  // again.
  options.skipGlobalUnauthorized = true;
  co_return co_await api_.apiResult(std::string(contract::SYNC_PUSH), options);
}

// Success means the batch has been dealt with, even if records in it were refused; an error means
// the drain should stop. The counters must outlive the whole call, since they are updated after
// each await.
Task<Result<void>> OutboxDrainer::drainChunk(ReplicaHandle replica, std::vector<OutboxRecord> batch,
                                             std::string deviceId, PushCounters* counters) {
  const std::vector<std::int64_t> seqs = seqsOf(batch);
  // Counting and marking share one transaction, and syncing records still count as outstanding.
  // With 120 outstanding and a batch of 50, the request reports 70 as pending beyond this batch.
  auto outstanding = replica->write([&](ReplicaTx& tx) {
    std::int64_t count = outstandingCount(tx);
    markSyncing(tx, seqs);
    return count;
  });
  if (!outstanding) co_return std::unexpected(std::move(outstanding).error());
  ++counters->batches;
  Json events = Json::array();
  for (const auto& record : batch) {
    auto wire = toWire(record.event);
    // An event that cannot be converted still goes out with its id and kind, so it stays in the
    // batch and gets an outcome like the others.
    events.push_back(wire ? *wire : Json{{"id", record.recordId}, {"kind", record.event.value("kind", "")}});
  }
  const std::int64_t pending = std::max<std::int64_t>(0, *outstanding - static_cast<std::int64_t>(batch.size()));
  ApiResult result = co_await postPush(deviceId, pending, events);
  // One refresh and one repeat at most; if the second answer is unauthorized too, the batch is
  // released below and the error ends the drain.
  if (!result.ok && result.error && result.error->kind == ApiErrorKind::Unauthorized) {
    RefreshOutcome refreshed = co_await device_.refreshDeviceToken(replica);
    if (refreshed.kind == RefreshKind::Refreshed) result = co_await postPush(deviceId, pending, events);
  }
  // The result of this write is ignored because drainOutbox releases the whole queue once more at
  // its end.
  auto release = [&] { (void)replica->write([&](ReplicaTx& tx) { releaseSyncing(tx, seqs); }); };
  if (!result.ok) {
    const ApiError& error = *result.error;
    if (error.kind == ApiErrorKind::Forbidden) device_.noteDeviceRefused(error);
    if (error.kind == ApiErrorKind::Forbidden || error.kind == ApiErrorKind::Unauthorized ||
        isTransportish(error.kind)) {
      release();
      co_return std::unexpected(toError(error));
    }
    if (batch.size() > 1) {
      // One bad record must not hold back the others: each goes alone.
      release();
      // The recursion goes one level deep, as a batch of one cannot enter this branch. A refused
      // batch of 3 therefore adds up to 4 to the batch counter. If access or connection fails
      // midway, the outcomes already stored for earlier records stand.
      for (auto& record : batch) {
        std::vector<OutboxRecord> single{std::move(record)};
        Result<void> alone = co_await drainChunk(replica, std::move(single), deviceId, counters);
        if (!alone) co_return alone;
      }
      co_return Result<void>();
    }
    diag::warn("[sync/drain]", "batch refused: record {} status {}: {}", batch.front().recordId, error.status,
               error.message);
    // A record refused on its own is charged one attempt, and success is returned so that the
    // records after it still get their turn.
    auto marked = replica->write([&](ReplicaTx& tx) { return markAttemptFailed(tx, seqs); });
    if (!marked) co_return std::unexpected(std::move(marked).error());
    ++counters->failed;
    counters->stuck += *marked;
    co_return Result<void>();
  }

  // An answered push shows that the device is accepted again, so an earlier block is lifted.
  device_.clearDeviceBlock();
  // Answers are matched by id, not by position, so their order does not matter; if an id occurs
  // twice, the last entry counts.
  std::map<std::string, Json> results;
  if (result.data.is_object() && result.data.contains("results") && result.data["results"].is_array())
    for (const auto& entry : result.data["results"])
      if (entry.is_object() && entry.contains("id") && entry["id"].is_string()) results[entry["id"]] = entry;
  auto applied = replica->write([&](ReplicaTx& tx) {
    std::vector<std::int64_t> failed;
    for (const auto& record : batch) {
      auto found = results.find(record.recordId);
      // A missing answer or a status that is not text becomes an empty string, and like an unknown
      // status it lands in the failed branch and is tried again later.
      std::string status = found == results.end() ? ""
                           : found->second.value("status", Json()).is_string()
                               ? found->second["status"].get<std::string>()
                               : "";
      if (status == "accepted") {
        markSynced(tx, *record.seq);
        ++counters->pushed;
      } else if (status == "rejected") {
        auto text = [&](const char* field) -> std::optional<std::string> {
          const Json& value = found->second.value(field, Json());
          return value.is_string() ? std::optional(value.get<std::string>()) : std::nullopt;
        };
        applyVerdict(tx, *record.seq, text("reason"), text("message"));
        ++counters->rejected;
      } else {
        failed.push_back(*record.seq);
      }
    }
    counters->failed += static_cast<std::int64_t>(failed.size());
    counters->stuck += markAttemptFailed(tx, failed);
  });
  if (!applied) co_return std::unexpected(std::move(applied).error());
  co_return Result<void>();
}

Task<Result<PushCounters>> OutboxDrainer::drainOutbox(ReplicaHandle replica, DrainOptions options,
                                                      CancellationToken signal) {
  PushCounters counters;
  auto tenant = replica->read([](ReplicaTx& tx) { return getTenantPin(tx); });
  if (!tenant) co_return std::unexpected(std::move(tenant).error());
  // Taken before the queue is read, so two drains of one tenant in the same data folder do not
  // send the same records. It is held until this coroutine ends, across all its awaits.
  FileLock lock(dataDir_ / ("lumbara.outbox." + tenant->value_or("none")));
  if (!lock.held()) {
    counters.reason = "busy";
    co_return counters;
  }
  // The queue is a snapshot: records added during the drain wait for the next one.
  auto queue = replica->write([](ReplicaTx& tx) {
    pruneSynced(tx);
    return outboxQueue(tx);
  });
  if (!queue) co_return std::unexpected(std::move(queue).error());
  if (queue->empty()) {
    counters.ran = true;
    counters.reason = "empty";
    co_return counters;
  }
  std::optional<std::string> deviceId = device_.currentDeviceId();
  if (!deviceId) {
    auto stored = replica->read([](ReplicaTx& tx) { return getDeviceId(tx); });
    if (stored) deviceId = *stored;
  }
  // The records stay queued. Here remaining counts only the queue, whereas the count at the end
  // also includes rejected records.
  if (!deviceId) {
    counters.reason = "unregistered";
    counters.remaining = static_cast<std::int64_t>(queue->size());
    co_return counters;
  }
  // The lower bound of 1 matters: a chunk of 0 would never advance the loop below.
  const std::size_t chunk = static_cast<std::size_t>(
      std::clamp<std::int64_t>(options.chunkSize.value_or(PUSH_CHUNK_SIZE), 1, PUSH_CHUNK_MAX));
  Result<void> outcome;
  for (std::size_t start = 0; start < queue->size() && outcome; start += chunk) {
    // Cancellation is looked at between batches, so one already being sent is finished and its
    // outcome stored.
    if (signal.cancelled()) {
      outcome = aborted();
      break;
    }
    std::vector<OutboxRecord> batch(
        queue->begin() + static_cast<std::ptrdiff_t>(start),
        queue->begin() + static_cast<std::ptrdiff_t>(std::min(queue->size(), start + chunk)));
    outcome = co_await drainChunk(replica, std::move(batch), *deviceId, &counters);
  }
  // Whatever happened, nothing stays marked as on its way.
  auto remaining = replica->write([&](ReplicaTx& tx) {
    releaseSyncing(tx, seqsOf(*queue));
    return outstandingCount(tx);
  });
  // Checked only after the release, and ahead of its result, so the caller learns why the drain
  // stopped. Counters are not returned on an error, though outcomes already stored remain.
  if (!outcome) co_return std::unexpected(std::move(outcome).error());
  if (!remaining) co_return std::unexpected(std::move(remaining).error());
  counters.ran = true;
  counters.remaining = *remaining;
  // Runs only if the service accepted at least one record and the caller asked for it.
  if (counters.pushed > 0 && options.pullAfter && pushedHook_) pushedHook_();
  co_return counters;
}

}  // namespace lumbara
