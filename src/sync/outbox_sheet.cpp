/*
 * Builds the sheet's rows and summary line from one transaction. The stalled records become rows,
 * while the line below them counts the remaining outstanding ones.
 */
#include "sync/outbox_sheet.hpp"

#include <fmt/format.h>

#include "sync/outbox.hpp"

namespace lumbara {

OutboxSheet loadOutboxSheet(ReplicaTx& tx, const std::optional<std::string>& recordId, bool owner,
                            std::string_view now) {
  OutboxSheet sheet;
  sheet.canDiscard = owner;
  std::vector<OutboxRecord> stalled = loadStalledOutbox(tx);
  // Counted before the filter below, so a sheet opened for one record still offers to retry all
  // when others are stalled.
  sheet.retryAll = stalled.size() > 1;
  for (const auto& record : stalled) {
    if (recordId && record.recordId != *recordId) continue;
    std::string queued = "Masuk antrean " + relativeTime(record.queuedAt, now);
    if (record.attempts > 0) queued += fmt::format(" · dicoba {}×", record.attempts);
    sheet.rows.push_back(
        {record.recordId, outboxLabel(record.event), queued, outboxReasonText(record), record.verdict});
  }
  SyncSummary summary = loadSyncSummary(tx);
  // With 3 outstanding, 2 of them stalled, 1 is left waiting.
  std::int64_t waiting = summary.outstanding - summary.stalled;
  if (summary.outstanding == 0) {
    sheet.waitingLine = "Semua catatan sudah tersinkron.";
  } else {
    sheet.waitingLine = fmt::format(
        "{} catatan menunggu terkirim. Semuanya terkirim otomatis begitu ada koneksi — tidak ada yang perlu ditekan.",
        waiting);
    if (summary.oldestQueuedAt)
      sheet.waitingLine += " Yang terlama masuk antrean " + relativeTime(*summary.oldestQueuedAt, now) + ".";
  }
  return sheet;
}

}  // namespace lumbara
