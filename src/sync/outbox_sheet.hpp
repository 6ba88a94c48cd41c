#pragma once
// The sheet "Antrean sinkron": the stalled records with what each row says, and the lines under
// the list. Read in one transaction so rows and counts agree.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/records.hpp"
#include "store/replica.hpp"

namespace lumbara {

struct OutboxSheetRow {
  std::string recordId;
  std::string label;
  std::string queuedLine;  // "Masuk antrean 5 menit lalu · dicoba 2×"
  std::string reasonText;
  std::optional<std::string> verdict;
  static constexpr std::string_view kRecordName = "OutboxSheetRow";
  static constexpr auto fields() {
    return std::tuple{field("recordId", &OutboxSheetRow::recordId), field("label", &OutboxSheetRow::label),
                      field("queuedLine", &OutboxSheetRow::queuedLine),
                      field("reasonText", &OutboxSheetRow::reasonText), field("verdict", &OutboxSheetRow::verdict)};
  }
};

struct OutboxSheet {
  std::vector<OutboxSheetRow> rows;
  std::string waitingLine;  // "{n} catatan menunggu terkirim. …" or "Semua catatan sudah tersinkron."
  bool retryAll = false;    // more than one stalled record
  bool canDiscard = false;  // the owner
  static constexpr std::string_view kRecordName = "OutboxSheet";
  static constexpr auto fields() {
    return std::tuple{field("rows", &OutboxSheet::rows), field("waitingLine", &OutboxSheet::waitingLine),
                      field("retryAll", &OutboxSheet::retryAll), field("canDiscard", &OutboxSheet::canDiscard)};
  }
};

// All stalled records, or those of one record id (opened from a record's badge).
OutboxSheet loadOutboxSheet(ReplicaTx& tx, const std::optional<std::string>& recordId, bool owner,
                            std::string_view now);

}  // namespace lumbara
