/*
 * Keeps the queue of events waiting to be sent and moves each record through its states inside the
 * caller's transaction. An event is checked and stored as pending, becomes syncing while it is
 * sent, and ends as synced or rejected, or goes back to pending until enough failed attempts make
 * it stuck. Retrying puts a record back to pending, and discarding one leaves a tombstone. The
 * state lives in the stored rows, so changes load a row, alter it and write it back. The summary,
 * badge and text functions derive what is displayed from those same states.
 */
#include "sync/outbox.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/clock.hpp"
#include "contract/service_contract.hpp"
#include "contract/tables.hpp"
#include "contract/token_claims.hpp"
#include "store/replica_store.hpp"
#include "sync/outbox_kinds.hpp"
#include "sync/outbox_tombstones.hpp"

namespace lumbara {

namespace {

const std::string OUTBOX(tables::OUTBOX);

std::unexpected<Error> badEvent(std::string_view what) {
  return fail(ErrorCategory::Invalid, fmt::format("Catatan antrean tidak lengkap: {}", what));
}

// Decodes a stored row without ever dropping it for a decoding error: a row that fails as a whole
// is read field by field, with defaults for fields that are absent.
OutboxRecord fromRow(const Json& row) {
  auto record = fromJson<OutboxRecord>(row);
  if (record) return *record;
  // A row written by an older version: keep what can be read, so it is still pushed.
  OutboxRecord salvaged;
  // Only an integer is taken as seq; with anything else the record has none, and seqsOf in the
  // drain passes over it.
  salvaged.seq =
      row.value("seq", Json()).is_number_integer() ? std::optional(row["seq"].get<std::int64_t>()) : std::nullopt;
  salvaged.recordId = row.value("recordId", "");
  salvaged.event = row.value("event", Json());
  salvaged.state = row.value("state", std::string(outbox_state::PENDING));
  salvaged.queuedAt = row.value("queuedAt", "");
  return salvaged;
}

// Sorting by seq gives the order in which seqs were assigned, and the queue and the stalled list
// build on it. A record without a seq sorts first, as an empty optional compares lower than a
// filled one.
std::vector<OutboxRecord> allRecords(ReplicaTx& tx) {
  std::vector<OutboxRecord> records;
  for (const auto& row : tx.all(OUTBOX)) records.push_back(fromRow(row));
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.seq < b.seq; });
  return records;
}

// The record carries its seq in the row, so storing a loaded record again replaces that row and
// adds no second one.
void store(ReplicaTx& tx, const OutboxRecord& record) { tx.put(OUTBOX, toJson(record)); }

// Changes the records with these seqs that pass `when`.
template <class When, class Change>
void changeEach(ReplicaTx& tx, const std::vector<std::int64_t>& seqs, When when, Change change) {
  // Each row is read again from the transaction, so the decision rests on its present state and
  // not on the copy the caller holds. Seqs whose row has gone are passed over, for example when a
  // record was discarded while its batch was on its way.
  for (std::int64_t seq : seqs) {
    auto row = tx.get(OUTBOX, seq);
    if (!row) continue;
    OutboxRecord record = fromRow(*row);
    if (!when(record)) continue;
    change(record);
    store(tx, record);
  }
}

// Stalled covers refusal by the service and repeated failure alike. The two differ in the queue:
// outboxQueue still returns stuck records but leaves rejected ones out until a retry.
bool isStalled(std::string_view state) { return state == outbox_state::REJECTED || state == outbox_state::STUCK; }

}  // namespace

// Null stands for an event that is no object, has no textual kind or names a kind that is not
// registered; callers must check it before use.
std::shared_ptr<const OutboxKind> kindOf(const Json& event) {
  if (!event.is_object()) return nullptr;
  auto kind = textField(event, "kind");
  return kind ? outboxKind(*kind) : nullptr;
}

// A kind's own recordId function wins; without one, the id is the text field "id" of the payload
// that the kind names. An empty result means the event cannot be queued or sent.
std::string recordIdOf(const Json& event) {
  auto kind = kindOf(event);
  if (!kind) return "";
  if (kind->recordId) return kind->recordId(event);
  const Json& payload = event.value(kind->payload, Json());
  return payload.is_object() ? textField(payload, "id").value_or("") : "";
}

OutboxRecord newRecord(const Json& event, std::string queuedAt) {
  OutboxRecord record;
  record.recordId = recordIdOf(event);
  record.event = event;
  record.queuedAt = std::move(queuedAt);
  return record;
}

// Builds the wire form anew from the event, so other top-level fields of the stored event are not
// sent. A kind whose payload is named "sale" would give an object with id, kind and sale. An error
// from the kind's own conversion is passed on.
Result<Json> toWire(const Json& event) {
  std::string id = recordIdOf(event);
  auto kind = kindOf(event);
  if (id.empty() || !kind) return badEvent("jenis atau id tidak dikenal");
  ASSIGN_OR_RETURN(Json payload, kind->wire(event));
  return Json{{"id", id}, {"kind", kind->kind}, {kind->payload, std::move(payload)}};
}

namespace {
// Shared by the token check and the database check, so callers see the same category and type
// whichever one refuses.
Error readOnlyRefusal() {
  return Error(ErrorCategory::Forbidden, "Mode lihat saja", Json{{"type", "OutboxNotReadyError"}});
}
}  // namespace

// Having no token is not a refusal; only a token that is read-only stops the caller here.
Result<void> refuseWhileImpersonating(const std::optional<std::string>& token) {
  if (token && isReadOnlyToken(*token)) return std::unexpected(readOnlyRefusal());
  return {};
}

Result<OutboxRecord> enqueueEvent(ReplicaTx& tx, const Json& event) {
  // Every writer passes here: a view's database never queues anything, whatever screen asked.
  if (isViewDatabase(tx.databaseName())) return std::unexpected(readOnlyRefusal());
  OutboxRecord record = newRecord(event, nowIso());
  // Refused before anything is stored: the id is what ties the service's answer back to the
  // record, so one without it could never be settled.
  if (record.recordId.empty()) return badEvent("jenis atau id tidak dikenal");
  // The record goes in without a seq and the key that comes back becomes its seq, which the later
  // state changes need to find the row.
  Json key = tx.put(OUTBOX, toJson(record));  // the assigned seq
  if (key.is_number_integer()) record.seq = key.get<std::int64_t>();
  return record;
}

// Stuck records go last so that ones that keep failing do not delay fresh ones: seqs 1 stuck, 2
// pending, 3 syncing and 4 stuck come out as 2, 3, 1, 4. Syncing records are included, so those
// left in that state by an interrupted drain are sent again.
std::vector<OutboxRecord> outboxQueue(ReplicaTx& tx) {
  std::vector<OutboxRecord> first, stuck;
  for (auto& record : allRecords(tx)) {
    if (record.state == outbox_state::PENDING || record.state == outbox_state::SYNCING)
      first.push_back(std::move(record));
    else if (record.state == outbox_state::STUCK)
      stuck.push_back(std::move(record));
  }
  for (auto& record : stuck) first.push_back(std::move(record));
  return first;
}

std::optional<OutboxRecord> getOutboxRecord(ReplicaTx& tx, std::string_view recordId) {
  auto rows = tx.where(OUTBOX, "recordId", std::string(recordId));
  if (rows.empty()) return std::nullopt;
  return fromRow(rows.front());
}

// Synced and rejected records are settled and keep their state even if their seq is passed in.
// Stuck ones do change, since the queue offers them for another try.
void markSyncing(ReplicaTx& tx, const std::vector<std::int64_t>& seqs) {
  std::string now = nowIso();
  changeEach(
      tx, seqs,
      [](const OutboxRecord& r) { return r.state != outbox_state::SYNCED && r.state != outbox_state::REJECTED; },
      [&](OutboxRecord& r) {
        r.state = outbox_state::SYNCING;
        r.lastTriedAt = now;
      });
}

// Accepts a record in any state and clears an earlier verdict, so no old reason is shown beside a
// success. The row stays stored until pruneSynced removes it.
void markSynced(ReplicaTx& tx, std::int64_t seq) {
  std::string now = nowIso();
  changeEach(
      tx, {seq}, [](const OutboxRecord&) { return true; },
      [&](OutboxRecord& r) {
        r.state = outbox_state::SYNCED;
        r.lastTriedAt = now;
        r.verdict.reset();
        r.verdictMessage.reset();
      });
}

// Rejected is final for automatic sending: the record leaves the queue but stays outstanding until
// someone retries or discards it. Reason and message may both be absent, and outboxReasonText then
// supplies a general text.
void applyVerdict(ReplicaTx& tx, std::int64_t seq, std::optional<std::string> reason,
                  std::optional<std::string> message) {
  std::string now = nowIso();
  changeEach(
      tx, {seq}, [](const OutboxRecord&) { return true; },
      [&](OutboxRecord& r) {
        r.state = outbox_state::REJECTED;
        r.lastTriedAt = now;
        r.verdict = reason;
        r.verdictMessage = message;
      });
}

// Charges one attempt to each record that is not settled. With a limit of 5, a record going from 3
// to 4 attempts returns to pending, and one going from 4 to 5 becomes stuck.
std::int64_t markAttemptFailed(ReplicaTx& tx, const std::vector<std::int64_t>& seqs) {
  std::string now = nowIso();
  std::int64_t newlyStuck = 0;
  changeEach(
      tx, seqs,
      [](const OutboxRecord& r) { return r.state != outbox_state::SYNCED && r.state != outbox_state::REJECTED; },
      [&](OutboxRecord& r) {
        bool wasStuck = r.state == outbox_state::STUCK;
        r.attempts += 1;
        r.lastTriedAt = now;
        r.state = r.attempts >= STUCK_AFTER_ATTEMPTS ? outbox_state::STUCK : outbox_state::PENDING;
        if (r.state == outbox_state::STUCK && !wasStuck) ++newlyStuck;
      });
  return newlyStuck;
}

// Undoes markSyncing for records that got no outcome. Attempts stay as they are, so an interrupted
// send is not held against the record, and records already settled are left alone.
void releaseSyncing(ReplicaTx& tx, const std::vector<std::int64_t>& seqs) {
  changeEach(
      tx, seqs, [](const OutboxRecord& r) { return r.state == outbox_state::SYNCING; },
      [](OutboxRecord& r) { r.state = outbox_state::PENDING; });
}

std::int64_t pruneSynced(ReplicaTx& tx, std::int64_t ageMs) {
  auto now = nowInstant();
  std::int64_t pruned = 0;
  for (const auto& row : tx.where(OUTBOX, "state", std::string(outbox_state::SYNCED))) {
    OutboxRecord record = fromRow(row);
    auto at = parseInstant(record.lastTriedAt.value_or(record.queuedAt));
    // With the default age, a difference of 299999 keeps the row and 300000 removes it. A time
    // that cannot be parsed does not hold the row back.
    if (at && (now - *at).count() < ageMs) continue;
    tx.remove(OUTBOX, row["seq"]);
    ++pruned;
  }
  return pruned;
}

// Also takes pending and syncing records, unlike retryAllStalled; only a missing or synced one
// answers false. Attempts restart at 0, so the record gets the full number of tries before it
// counts as stuck.
bool retryOutboxRecord(ReplicaTx& tx, std::string_view recordId) {
  auto record = getOutboxRecord(tx, recordId);
  if (!record || record->state == outbox_state::SYNCED) return false;
  record->state = outbox_state::PENDING;
  record->attempts = 0;
  record->verdict.reset();
  record->verdictMessage.reset();
  store(tx, *record);
  return true;
}

std::int64_t retryAllStalled(ReplicaTx& tx) {
  std::int64_t requeued = 0;
  for (auto& record : allRecords(tx)) {
    if (!isStalled(record.state)) continue;
    record.state = outbox_state::PENDING;
    record.attempts = 0;
    record.verdict.reset();
    record.verdictMessage.reset();
    store(tx, record);
    ++requeued;
  }
  return requeued;
}

std::int64_t outstandingCount(ReplicaTx& tx) {
  std::int64_t count = 0;
  for (const auto& record : allRecords(tx)) count += record.state != outbox_state::SYNCED;
  return count;
}

Result<Json> discardOutboxRecord(ReplicaTx& tx, std::string_view recordId, const OutboxActor& actor) {
  // The role is checked before the record is looked up, so someone else gets the same refusal
  // whether or not the record exists.
  if (actor.role != contract::ROLE_OWNER)
    return fail(ErrorCategory::Forbidden, "hanya pemilik toko yang bisa menghapus catatan dari antrean",
                Json{{"type", "OutboxForbiddenError"}});
  auto record = getOutboxRecord(tx, recordId);
  // A synced record has nothing left to discard and is answered with null, just like an unknown
  // id.
  if (!record || record->state == outbox_state::SYNCED) return Json();
  Json tombstone = {{"recordId", record->recordId},
                    {"kind", record->event.value("kind", "")},
                    {"label", outboxLabel(record->event)},
                    {"queuedAt", record->queuedAt},
                    {"discardedAt", nowIso()},
                    {"discardedByUserId", actor.userId ? Json(*actor.userId) : Json()},
                    {"attempts", record->attempts},
                    {"verdict", record->verdict ? Json(*record->verdict) : Json()},
                    {"verdictMessage", record->verdictMessage ? Json(*record->verdictMessage) : Json()},
                    {"event", record->event}};
  // The tombstone holds the whole event and its last verdict, and it is written in the same
  // transaction as the removal, so the row goes only together with its trace being kept.
  pushOutboxTombstone(tx, tombstone);
  tx.remove(OUTBOX, *record->seq);
  return tombstone;
}

SyncSummary loadSyncSummary(ReplicaTx& tx) {
  SyncSummary summary;
  for (const auto& record : allRecords(tx)) {
    if (record.state == outbox_state::SYNCED) continue;
    ++summary.outstanding;
    if (record.state == outbox_state::PENDING) ++summary.pending;
    if (record.state == outbox_state::SYNCING) ++summary.syncing;
    if (record.state == outbox_state::REJECTED) ++summary.rejected;
    if (record.state == outbox_state::STUCK) ++summary.stuck;
    // Times are compared as text, which gives the right order only while all of them are written
    // in one format.
    if (!summary.oldestQueuedAt || record.queuedAt < *summary.oldestQueuedAt) summary.oldestQueuedAt = record.queuedAt;
  }
  summary.stalled = summary.rejected + summary.stuck;
  return summary;
}

std::vector<OutboxRecord> loadStalledOutbox(ReplicaTx& tx) {
  std::vector<OutboxRecord> stalled;
  for (auto& record : allRecords(tx))
    if (isStalled(record.state)) stalled.push_back(std::move(record));
  // The stable sort keeps records with an equal queue time in seq order.
  std::stable_sort(stalled.begin(), stalled.end(),
                   [](const auto& a, const auto& b) { return a.queuedAt > b.queuedAt; });
  return stalled;
}

std::optional<SyncBadge> syncBadgeOf(const std::vector<OutboxRecord>& records) {
  auto severity = [](std::string_view state) {
    return state == outbox_state::REJECTED ? 3
           : state == outbox_state::STUCK  ? 2
           : state == outbox_state::SYNCED ? 0
                                           : 1;
  };
  const OutboxRecord* worst = nullptr;
  // Rejected outranks stuck, and stuck outranks pending and syncing; synced records never count.
  // The strict comparison lets the first of equals win, so pending, stuck, stuck gives the first
  // stuck one. Without any unsynced record there is no badge.
  for (const auto& record : records)
    if (severity(record.state) > 0 && (!worst || severity(record.state) > severity(worst->state))) worst = &record;
  if (!worst) return std::nullopt;
  SyncBadge badge;
  badge.state = worst->state;
  badge.stalled = isStalled(worst->state);
  badge.label = badge.stalled ? "Gagal sinkron" : "Belum sinkron";
  if (worst->verdictMessage && !worst->verdictMessage->empty())
    badge.tooltip = *worst->verdictMessage;
  else if (worst->state == outbox_state::REJECTED)
    badge.tooltip = "Ditolak server — ketuk untuk melihat alasannya";
  else if (worst->state == outbox_state::STUCK)
    badge.tooltip = "Belum berhasil terkirim — ketuk untuk melihat detailnya";
  else
    badge.tooltip = "Belum terkirim ke server — akan terkirim otomatis";
  return badge;
}

// Falls back to the raw kind text when the kind is unknown or brings no label of its own.
std::string outboxLabel(const Json& event) {
  auto kind = kindOf(event);
  if (kind && kind->label) return kind->label(event);
  return event.is_object() ? event.value("kind", "") : "";
}

// The service's own message comes first; the general texts cover stalled records without one, and
// other states then give an empty string.
std::string outboxReasonText(const OutboxRecord& record) {
  if (record.verdictMessage && !record.verdictMessage->empty()) return *record.verdictMessage;
  if (record.state == outbox_state::REJECTED)
    return "Server menolak catatan ini, tetapi tidak menyebutkan alasannya. Hubungi dukungan sebelum menghapusnya.";
  if (record.state == outbox_state::STUCK)
    return "Belum berhasil terkirim setelah beberapa percobaan. Aplikasi masih mencobanya otomatis setiap kali ada "
           "koneksi.";
  return "";
}

std::string relativeTime(std::string_view instant, std::string_view now) {
  auto at = parseInstant(instant);
  auto current = parseInstant(now);
  if (!at || !current) return "—";
  // Whole minutes are cut, not rounded: 59 gives "59 menit lalu", 60 gives "1 jam lalu", 1439
  // gives "23 jam lalu" and 1440 gives "1 hari lalu". An instant after now is negative and reads
  // "baru saja".
  auto minutes = std::chrono::duration_cast<std::chrono::minutes>(*current - *at).count();
  if (minutes < 1) return "baru saja";
  if (minutes < 60) return fmt::format("{} menit lalu", minutes);
  if (minutes < 24 * 60) return fmt::format("{} jam lalu", minutes / 60);
  return fmt::format("{} hari lalu", minutes / (24 * 60));
}

std::string dockCounterText(const SyncSummary& summary) {
  std::vector<std::string> parts;
  // Stalled records are part of outstanding and are subtracted so that none is counted twice: 5
  // outstanding with 2 stalled reads "3 belum sinkron · 2 gagal sinkron".
  if (summary.outstanding - summary.stalled > 0)
    parts.push_back(fmt::format("{} belum sinkron", summary.outstanding - summary.stalled));
  if (summary.stalled > 0) parts.push_back(fmt::format("{} gagal sinkron", summary.stalled));
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : " · ") + part;
  return text;
}

}  // namespace lumbara
