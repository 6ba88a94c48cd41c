#include "sync/outbox.hpp"

#include <algorithm>
#include <initializer_list>

#include <fmt/format.h>

#include "base/clock.hpp"
#include "contract/service_contract.hpp"
#include "contract/tables.hpp"
#include "contract/token_claims.hpp"
#include "store/replica_store.hpp"
#include "sync/outbox_tombstones.hpp"

namespace lumbara {

namespace {

const std::string OUTBOX(tables::OUTBOX);

// The named fields of `source`, absent ones as null.
Json pick(const Json& source, std::initializer_list<const char*> names) {
  Json out = Json::object();
  for (const char* name : names) out[name] = source.is_object() && source.contains(name) ? source[name] : Json();
  return out;
}

Json listOf(const Json& source, const char* name) {
  return source.is_object() && source.contains(name) && source[name].is_array() ? source[name] : Json::array();
}

std::unexpected<Error> badEvent(std::string_view what) {
  return fail(ErrorCategory::Invalid, fmt::format("Catatan antrean tidak lengkap: {}", what));
}

OutboxRecord fromRow(const Json& row) {
  auto record = fromJson<OutboxRecord>(row);
  if (record) return *record;
  // A row written by an older version: keep what can be read, so it is still pushed.
  OutboxRecord salvaged;
  salvaged.seq =
      row.value("seq", Json()).is_number_integer() ? std::optional(row["seq"].get<std::int64_t>()) : std::nullopt;
  salvaged.recordId = row.value("recordId", "");
  salvaged.event = row.value("event", Json());
  salvaged.state = row.value("state", std::string(outbox_state::PENDING));
  salvaged.queuedAt = row.value("queuedAt", "");
  return salvaged;
}

std::vector<OutboxRecord> allRecords(ReplicaTx& tx) {
  std::vector<OutboxRecord> records;
  for (const auto& row : tx.all(OUTBOX)) records.push_back(fromRow(row));
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.seq < b.seq; });
  return records;
}

void store(ReplicaTx& tx, const OutboxRecord& record) { tx.put(OUTBOX, toJson(record)); }

// Changes the records with these seqs that pass `when`.
template <class When, class Change>
void changeEach(ReplicaTx& tx, const std::vector<std::int64_t>& seqs, When when, Change change) {
  for (std::int64_t seq : seqs) {
    auto row = tx.get(OUTBOX, seq);
    if (!row) continue;
    OutboxRecord record = fromRow(*row);
    if (!when(record)) continue;
    change(record);
    store(tx, record);
  }
}

bool isStalled(std::string_view state) { return state == outbox_state::REJECTED || state == outbox_state::STUCK; }

}  // namespace

std::string recordIdOf(const Json& event) {
  if (!event.is_object()) return "";
  std::string kind = event.value("kind", "");
  auto idIn = [&](const char* payload) -> std::string {
    if (!event.contains(payload) || !event[payload].is_object()) return "";
    return event[payload].value("id", "");
  };
  if (kind == "sale.create") return idIn("sale");
  if (kind == "sale.payment.create") return idIn("payment");
  if (kind == "sale.pickup") return event.value("id", "");
  if (kind == "sale.return.create") return idIn("retur");
  if (kind == "customer.create") return idIn("customer");
  if (kind == "cash-entry.create") return idIn("entry");
  return "";
}

OutboxRecord newRecord(const Json& event, std::string queuedAt) {
  OutboxRecord record;
  record.recordId = recordIdOf(event);
  record.event = event;
  record.queuedAt = std::move(queuedAt);
  return record;
}

Result<Json> toWire(const Json& event) {
  std::string id = recordIdOf(event);
  if (id.empty()) return badEvent("jenis atau id tidak dikenal");
  std::string kind = event["kind"];
  Json wire = {{"id", id}, {"kind", kind}};
  if (kind == "sale.create") {
    const Json& sale = event["sale"];
    std::vector<std::string> overridden;
    for (const auto& lineId : listOf(event, "priceOverrides"))
      if (lineId.is_string()) overridden.push_back(lineId);
    Json lines = Json::array();
    for (const auto& line : listOf(sale, "items")) {
      Json out = pick(line, {"id", "itemId", "name", "unitId", "qty", "price", "discount", "memo"});
      out["priceOverride"] =
          line.contains("id") && line["id"].is_string() &&
          std::find(overridden.begin(), overridden.end(), line["id"].get<std::string>()) != overridden.end();
      Json modifiers = Json::array();
      for (const auto& modifier : listOf(line, "modifiers"))
        modifiers.push_back(pick(modifier, {"id", "optionId", "priceDelta"}));
      out["modifiers"] = std::move(modifiers);
      lines.push_back(std::move(out));
    }
    Json payments = Json::array();
    // Who took the money travels with it, so a later push under another sign-in credits the right person.
    for (const auto& payment : listOf(sale, "payments"))
      payments.push_back(
          pick(payment, {"id", "kind", "method", "accountId", "amount", "payDate", "note", "userId", "occurredAt"}));
    Json promos = Json::array();
    for (const auto& promo : listOf(event, "promos")) promos.push_back(pick(promo, {"id", "promoId", "amount"}));
    Json out = pick(sale, {"id", "nota", "customerId", "cashierId", "agentCustomerId", "discount", "ppnRate", "ppnMode",
                           "orderDate", "promiseDate", "pickedUpDate", "memo", "occurredAt"});
    out["items"] = std::move(lines);
    out["payments"] = std::move(payments);
    out["promos"] = std::move(promos);
    if (out["discount"].is_null()) out["discount"] = 0;
    if (out["ppnRate"].is_null()) out["ppnRate"] = 0;
    if (out["ppnMode"].is_null()) out["ppnMode"] = "INKLUSIF";
    if (event.value("backdated", Json()) == true) out["backdated"] = true;
    wire["sale"] = std::move(out);
  } else if (kind == "sale.payment.create") {
    Json payment = pick(event["payment"], {"id", "saleId", "kind", "method", "accountId", "amount", "payDate", "note",
                                           "userId", "occurredAt"});
    if (payment["saleId"].is_null()) payment["saleId"] = event.value("saleId", Json());
    wire["payment"] = std::move(payment);
  } else if (kind == "sale.pickup") {
    wire["pickup"] = pick(event, {"saleId", "pickedUpDate"});
  } else if (kind == "sale.return.create") {
    const Json& retur = event["retur"];
    Json out = pick(retur, {"id", "saleId", "userId", "returnDate", "reason", "note", "occurredAt"});
    if (out["saleId"].is_null()) out["saleId"] = event.value("saleId", Json());
    Json lines = Json::array();
    for (const auto& line : listOf(retur, "lines"))
      lines.push_back(pick(line, {"id", "saleItemId", "qty", "kondisi", "amount"}));
    out["lines"] = std::move(lines);
    const Json refund = event.value("refund", Json());
    if (refund.is_object()) {
      // The refund keeps its own instant: it may be paid out later than the return is written.
      Json paid = pick(refund, {"id", "method", "accountId", "amount", "occurredAt"});
      if (paid["amount"].is_number()) paid["amount"] = std::abs(paid["amount"].get<std::int64_t>());
      if (paid["occurredAt"].is_null()) paid["occurredAt"] = out["occurredAt"];
      out["refund"] = std::move(paid);
    } else {
      out["refund"] = nullptr;
    }
    wire["retur"] = std::move(out);
  } else if (kind == "customer.create") {
    wire["customer"] = pick(
        event["customer"], {"id", "name", "phone", "email", "identityNumber", "gender", "birthday", "address", "memo"});
  } else if (kind == "cash-entry.create") {
    wire["entry"] = pick(event["entry"], {"id", "kind", "amount", "note", "categoryId", "userId", "occurredAt"});
  }
  return wire;
}

namespace {
Error readOnlyRefusal() { return Error(ErrorCategory::Forbidden, "Mode lihat saja", Json{{"type", "OutboxNotReadyError"}}); }
}  // namespace

Result<void> refuseWhileImpersonating(const std::optional<std::string>& token) {
  if (token && isReadOnlyToken(*token)) return std::unexpected(readOnlyRefusal());
  return {};
}

Result<OutboxRecord> enqueueEvent(ReplicaTx& tx, const Json& event) {
  // Every writer passes here: a view's database never queues anything, whatever screen asked.
  if (isViewDatabase(tx.databaseName())) return std::unexpected(readOnlyRefusal());
  OutboxRecord record = newRecord(event, nowIso());
  if (record.recordId.empty()) return badEvent("jenis atau id tidak dikenal");
  Json key = tx.put(OUTBOX, toJson(record));  // the assigned seq
  if (key.is_number_integer()) record.seq = key.get<std::int64_t>();
  return record;
}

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
    if (at && (now - *at).count() < ageMs) continue;
    tx.remove(OUTBOX, row["seq"]);
    ++pruned;
  }
  return pruned;
}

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
  if (actor.role != contract::ROLE_OWNER)
    return fail(ErrorCategory::Forbidden, "hanya pemilik toko yang bisa menghapus catatan dari antrean",
                Json{{"type", "OutboxForbiddenError"}});
  auto record = getOutboxRecord(tx, recordId);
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
    if (!summary.oldestQueuedAt || record.queuedAt < *summary.oldestQueuedAt) summary.oldestQueuedAt = record.queuedAt;
  }
  summary.stalled = summary.rejected + summary.stuck;
  return summary;
}

std::vector<OutboxRecord> loadStalledOutbox(ReplicaTx& tx) {
  std::vector<OutboxRecord> stalled;
  for (auto& record : allRecords(tx))
    if (isStalled(record.state)) stalled.push_back(std::move(record));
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

bool pickupQueuedIn(const std::vector<OutboxRecord>& records) {
  return std::any_of(records.begin(), records.end(),
                     [](const auto& r) { return r.event.is_object() && r.event.value("kind", "") == "sale.pickup"; });
}

std::string outboxLabel(const Json& event) {
  std::string kind = event.is_object() ? event.value("kind", "") : "";
  auto text = [&](const char* payload, const char* field) -> std::string {
    if (!event.contains(payload) || !event[payload].is_object()) return "";
    const Json& value = event[payload].value(field, Json());
    return value.is_string() ? value.get<std::string>() : "";
  };
  if (kind == "sale.create") return "Nota " + text("sale", "nota");
  if (kind == "cash-entry.create") return text("entry", "kind") == "MASUK" ? "Kas masuk" : "Kas keluar";
  if (kind == "customer.create") return "Pelanggan " + text("customer", "name");
  if (kind == "sale.payment.create") return "Pembayaran nota";
  if (kind == "sale.pickup") return "Pengambilan pesanan";
  if (kind == "sale.return.create") return "Retur nota";
  return kind;
}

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
  auto minutes = std::chrono::duration_cast<std::chrono::minutes>(*current - *at).count();
  if (minutes < 1) return "baru saja";
  if (minutes < 60) return fmt::format("{} menit lalu", minutes);
  if (minutes < 24 * 60) return fmt::format("{} jam lalu", minutes / 60);
  return fmt::format("{} hari lalu", minutes / (24 * 60));
}

std::string dockCounterText(const SyncSummary& summary) {
  std::vector<std::string> parts;
  if (summary.outstanding - summary.stalled > 0)
    parts.push_back(fmt::format("{} belum sinkron", summary.outstanding - summary.stalled));
  if (summary.stalled > 0) parts.push_back(fmt::format("{} gagal sinkron", summary.stalled));
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : " · ") + part;
  return text;
}

}  // namespace lumbara
