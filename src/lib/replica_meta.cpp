/*
 * Stores named settings and sync bookkeeping as text rows in the `meta` table, inside a
 * transaction the caller supplies. The typed accessors turn integers, flags and JSON into text and
 * go through the raw read, write and clear functions, except the one that deletes all form drafts
 * by prefix. A write in a read-only transaction throws std::logic_error. Missing or malformed
 * values read as absent, or as a default such as zero or an empty list. Several updates read the
 * old value and write a new one, so they depend on the caller's transaction to make both a single
 * step.
 */
#include "lib/replica_meta.hpp"

#include <charconv>

#include <fmt/format.h>

#include "lib/clock.hpp"
#include "lib/diagnostics.hpp"

namespace lumbara {

std::optional<std::string> readRaw(ReplicaTx& tx, std::string_view key) {
  auto& stmt = tx.connection().cached("SELECT value FROM meta WHERE key = ?1");
  stmt.bindStatic(1, key);
  std::optional<std::string> value;
  // A missing row and an SQL NULL both answer nullopt.
  if (stmt.step() && !stmt.isNull(0)) value = stmt.text(0);
  // The statement is cached and used again by the next read, so it is reset once the value has its
  // own copy of the text.
  stmt.reset();
  return value;
}

void writeRaw(ReplicaTx& tx, std::string_view key, std::string_view value) {
  if (!tx.writable()) throw std::logic_error("meta write inside a read-only transaction");
  // Replaces the value when the key already has a row. SQLite accepts this ON CONFLICT clause only
  // if `key` is unique in the table.
  auto& stmt = tx.connection().cached(
      "INSERT INTO meta (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  stmt.bindStatic(1, key).bindStatic(2, value).run();
}

// A key without a row is no error; its DELETE simply matches nothing.
void clearRaw(ReplicaTx& tx, std::initializer_list<std::string_view> keys) {
  if (!tx.writable()) throw std::logic_error("meta write inside a read-only transaction");
  auto& stmt = tx.connection().cached("DELETE FROM meta WHERE key = ?1");
  for (auto key : keys) stmt.bindStatic(1, key).run();
}

// Null stands for three cases a caller cannot tell apart: no row, unreadable text, and a stored
// JSON null. Unreadable text stays in the table until the key is next written or cleared.
Json readJSON(ReplicaTx& tx, std::string_view key) {
  auto raw = readRaw(tx, key);
  if (!raw) return nullptr;
  auto parsed = parseJson(*raw);
  if (!parsed) {
    diag::warn("[replica/meta]", "discarding unreadable {}", key);
    return nullptr;
  }
  return std::move(*parsed);
}

// dump() throws on strings that are not valid UTF-8. That happens before writeRaw starts, so the
// old value remains.
void writeJSON(ReplicaTx& tx, std::string_view key, const Json& value) { writeRaw(tx, key, value.dump()); }

namespace {
// The whole text must be a number: "12" gives 12, while "12a", an empty text or a value too large
// for int64 gives nullopt. The plus sign is removed by hand because from_chars does not accept
// one.
std::optional<std::int64_t> parseInteger(std::string_view text) {
  std::int64_t value = 0;
  if (text.empty()) return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Absent or unknown text answers nullopt, so "never recorded" stays distinct from false.
std::optional<bool> readFlag(ReplicaTx& tx, std::string_view key, std::string_view yes, std::string_view no) {
  auto raw = readRaw(tx, key);
  if (raw == yes) return true;
  if (raw == no) return false;
  return std::nullopt;
}
}  // namespace

std::optional<std::int64_t> readInt(ReplicaTx& tx, std::string_view key) {
  auto raw = readRaw(tx, key);
  if (!raw) return std::nullopt;
  return parseInteger(*raw);
}

std::optional<std::string> getTenantPin(ReplicaTx& tx) { return readRaw(tx, meta::TENANT_ID); }
void setTenantPin(ReplicaTx& tx, std::string_view tenantId) { writeRaw(tx, meta::TENANT_ID, tenantId); }

std::optional<DeviceCredential> getDeviceCredential(ReplicaTx& tx) {
  auto id = readRaw(tx, meta::DEVICE_ID);
  auto secret = readRaw(tx, meta::DEVICE_SECRET);
  auto slot = readInt(tx, meta::DEVICE_SLOT);
  // The id, secret and slot are needed together; a slot that is not an integer also makes the
  // whole credential absent. Only the name may be missing, and it then reads as "".
  if (!id || !secret || !slot) return std::nullopt;
  return DeviceCredential{*id, *secret, *slot, readRaw(tx, meta::DEVICE_NAME).value_or("")};
}

void setDeviceCredential(ReplicaTx& tx, const DeviceCredential& credential) {
  writeRaw(tx, meta::DEVICE_ID, credential.deviceId);
  writeRaw(tx, meta::DEVICE_SECRET, credential.secret);
  writeRaw(tx, meta::DEVICE_SLOT, std::to_string(credential.slot));
  writeRaw(tx, meta::DEVICE_NAME, credential.name);
}

std::optional<std::string> getDeviceId(ReplicaTx& tx) { return readRaw(tx, meta::DEVICE_ID); }
std::optional<std::int64_t> getDeviceSlot(ReplicaTx& tx) { return readInt(tx, meta::DEVICE_SLOT); }
// The receipt counter is not among these keys, so numbering carries on from its old value after
// the credential is cleared.
void clearDeviceCredential(ReplicaTx& tx) {
  clearRaw(tx, {meta::DEVICE_ID, meta::DEVICE_SECRET, meta::DEVICE_SLOT, meta::DEVICE_NAME});
}

// Five digits is a minimum width, not a limit: prefix "A", slot 2 and counter 7 give "A-2-00007",
// and counter 123456 gives "A-2-123456".
std::string composeNota(std::string_view prefix, std::int64_t slot, std::int64_t counter) {
  return fmt::format("{}-{}-{:05}", prefix, slot, counter);
}

std::int64_t getNotaCounter(ReplicaTx& tx) { return readInt(tx, meta::NOTA_COUNTER).value_or(0); }

Result<NotaNumber> nextNotaNumber(ReplicaTx& tx, std::string_view prefix, const NotaComposer& composer) {
  auto slot = getDeviceSlot(tx);
  // Checked before the counter is touched, so a refused request uses up no number.
  if (!slot) return fail("nota: this device has no slot — it must log in online once before it can sell", "no_slot");
  std::int64_t counter = getNotaCounter(tx) + 1;
  std::string nota = composer ? composer(prefix, *slot, counter) : composeNota(prefix, *slot, counter);
  // Written only after the number has been composed, so a composer that throws leaves the counter
  // as it was. With "41" stored, this call issues 42 and stores "42"; with nothing stored, the
  // first number is 1.
  writeRaw(tx, meta::NOTA_COUNTER, std::to_string(counter));
  return NotaNumber{std::move(nota), counter, *slot};
}

void resetNotaCounter(ReplicaTx& tx) { writeRaw(tx, meta::NOTA_COUNTER, "0"); }

Json getPullCursors(ReplicaTx& tx) {
  Json cursors = readJSON(tx, meta::PULL_CURSORS);
  return cursors.is_object() ? cursors : Json::object();
}

// Given entries win table by table and the other tables keep their cursor: {"a":1,"b":2} merged
// with {"b":5} gives {"a":1,"b":5}. Entries that are not an object change no cursor.
Json mergePullCursors(ReplicaTx& tx, const Json& entries) {
  Json cursors = getPullCursors(tx);
  if (entries.is_object())
    for (const auto& [table, cursor] : entries.items()) cursors[table] = cursor;
  writeJSON(tx, meta::PULL_CURSORS, cursors);
  return cursors;
}

void clearPullCursors(ReplicaTx& tx) { clearRaw(tx, {meta::PULL_CURSORS}); }

std::optional<std::int64_t> getReplicaEpoch(ReplicaTx& tx) { return readInt(tx, meta::REPLICA_EPOCH); }
void setReplicaEpoch(ReplicaTx& tx, std::int64_t epoch) { writeRaw(tx, meta::REPLICA_EPOCH, std::to_string(epoch)); }
void clearReplicaEpoch(ReplicaTx& tx) { clearRaw(tx, {meta::REPLICA_EPOCH}); }

std::optional<bool> getPullCostVisible(ReplicaTx& tx) { return readFlag(tx, meta::PULL_COST_VISIBLE, "1", "0"); }
void setPullCostVisible(ReplicaTx& tx, bool visible) { writeRaw(tx, meta::PULL_COST_VISIBLE, visible ? "1" : "0"); }

namespace {
// The one rule for a valid window, applied both to incoming values and to what is read back.
// Wrapping `days` in an object lets integerField judge it: 30 and 30.0 pass as 30, while 30.5, 0,
// -7 and "30" are refused.
std::optional<PullWindow> pullWindowOf(const Json& days, const Json& from) {
  Json holder = {{"days", days}};
  auto whole = integerField(holder, "days");
  if (!whole || *whole <= 0 || !from.is_string() || from.get_ref<const std::string&>().empty()) return std::nullopt;
  return PullWindow{*whole, from.get<std::string>()};
}
}  // namespace

std::optional<PullWindow> getPullWindow(ReplicaTx& tx) {
  Json stored = readJSON(tx, meta::PULL_WINDOW);
  if (!stored.is_object()) return std::nullopt;
  return pullWindowOf(stored.value("days", Json()), stored.value("from", Json()));
}

bool setPullWindow(ReplicaTx& tx, const Json& days, const Json& from) {
  auto window = pullWindowOf(days, from);
  // A refused window leaves the stored one in place.
  if (!window) return false;
  writeJSON(tx, meta::PULL_WINDOW, Json{{"days", window->days}, {"from", window->from}});
  return true;
}

std::optional<std::string> getSalesBackfill(ReplicaTx& tx) {
  Json stored = readJSON(tx, meta::SALES_BACKFILL);
  return nonEmptyText(stored, "from");
}

void setSalesBackfill(ReplicaTx& tx, std::string_view mark) {
  if (mark.empty()) return;
  auto stored = getSalesBackfill(tx);
  if (stored) {
    // "all" is final. It needs its own check because digits sort before letters, so any date would
    // compare as earlier than "all" and replace it.
    if (*stored == "all") return;
    // Marks are compared as text, which matches date order only when they share one year-first
    // format. "all" must skip this comparison, since it sorts after a stored date and would be
    // dropped as later.
    if (mark != "all" && *stored <= mark) return;  // only ever moves to earlier dates
  }
  writeJSON(tx, meta::SALES_BACKFILL, Json{{"from", mark}});
}

std::optional<std::string> getLastMeAt(ReplicaTx& tx) { return readRaw(tx, meta::LAST_ME_AT); }
void touchLastMeAt(ReplicaTx& tx, std::optional<std::string> at) {
  // Only a missing argument means now; an empty string that is passed in is stored as it is.
  writeRaw(tx, meta::LAST_ME_AT, at ? *at : nowIso());
}
std::optional<std::string> getLastPullAt(ReplicaTx& tx) { return readRaw(tx, meta::LAST_PULL_AT); }
void setLastPullAt(ReplicaTx& tx, std::string_view at) { writeRaw(tx, meta::LAST_PULL_AT, at); }
std::optional<std::string> getLastFullResyncAt(ReplicaTx& tx) { return readRaw(tx, meta::LAST_FULL_RESYNC_AT); }
void setLastFullResyncAt(ReplicaTx& tx, std::string_view at) { writeRaw(tx, meta::LAST_FULL_RESYNC_AT, at); }

Json getPolicySnapshot(ReplicaTx& tx) { return readJSON(tx, meta::POLICY_SNAPSHOT); }
void setPolicySnapshot(ReplicaTx& tx, Json snapshot) {
  // The object test matters: assigning by key would turn a null snapshot into an object and would
  // throw on an array or a string. An existing capturedAt is kept.
  if (snapshot.is_object() && !snapshot.contains("capturedAt")) snapshot["capturedAt"] = nowIso();
  writeJSON(tx, meta::POLICY_SNAPSHOT, snapshot);
}
void clearPolicySnapshot(ReplicaTx& tx) { clearRaw(tx, {meta::POLICY_SNAPSHOT}); }

// This flag is spelled "true" and "false", unlike the "1" and "0" of the pull cost flag. Each
// getter must use the same pair as its setter, or the stored value reads as nullopt.
std::optional<bool> getPersistGranted(ReplicaTx& tx) { return readFlag(tx, meta::PERSIST_GRANTED, "true", "false"); }
void setPersistGranted(ReplicaTx& tx, bool granted) {
  writeRaw(tx, meta::PERSIST_GRANTED, granted ? "true" : "false");
}

Json listOutboxTombstones(ReplicaTx& tx) {
  Json list = readJSON(tx, meta::OUTBOX_TOMBSTONES);
  return list.is_array() ? list : Json::array();
}

void pushOutboxTombstone(ReplicaTx& tx, const Json& tombstone) {
  // The new record goes first and older ones follow in their order until the limit. With 50
  // already stored, 49 of them are kept and the oldest drops out.
  Json list = Json::array({tombstone});
  for (const auto& older : listOutboxTombstones(tx)) {
    if (list.size() >= TOMBSTONE_LIMIT) break;
    list.push_back(older);
  }
  writeJSON(tx, meta::OUTBOX_TOMBSTONES, list);
}

Json getLogoCache(ReplicaTx& tx) { return readJSON(tx, meta::LOGO_CACHE); }
void setLogoCache(ReplicaTx& tx, const Json& logo) { writeJSON(tx, meta::LOGO_CACHE, logo); }
void clearLogoCache(ReplicaTx& tx) { clearRaw(tx, {meta::LOGO_CACHE}); }

Json getKasirDraft(ReplicaTx& tx) { return readJSON(tx, meta::KASIR_DRAFT); }
void setKasirDraft(ReplicaTx& tx, const Json& draft) { writeJSON(tx, meta::KASIR_DRAFT, draft); }
void clearKasirDraft(ReplicaTx& tx) { clearRaw(tx, {meta::KASIR_DRAFT}); }

namespace {
// The shared prefix keeps drafts apart from the other keys and lets clearAllFormDrafts find them
// without a list of forms.
std::string formDraftKey(std::string_view formKey) { return fmt::format("{}{}", meta::FORM_DRAFT_PREFIX, formKey); }
}  // namespace

std::optional<FormDraft> getFormDraft(ReplicaTx& tx, std::string_view formKey) {
  Json stored = readJSON(tx, formDraftKey(formKey));
  // The member has to exist but may be null, so a draft whose saved value is null still counts. A
  // draft without a text savedAt does not.
  if (!stored.is_object() || !stored.contains("value")) return std::nullopt;
  auto savedAt = stored.find("savedAt");
  if (savedAt == stored.end() || !savedAt->is_string()) return std::nullopt;
  return FormDraft{stored["value"], savedAt->get<std::string>(), stored.value("base", Json())};
}

void setFormDraft(ReplicaTx& tx, std::string_view formKey, const Json& value, const Json& base) {
  Json draft = {{"value", value}, {"savedAt", nowIso()}};
  // Left out when null; getFormDraft gives null for a missing base, so the caller sees the same
  // result.
  if (!base.is_null()) draft["base"] = base;
  writeJSON(tx, formDraftKey(formKey), draft);
}

void clearFormDraft(ReplicaTx& tx, std::string_view formKey) {
  std::string key = formDraftKey(formKey);
  clearRaw(tx, {key});
}

void clearAllFormDrafts(ReplicaTx& tx) {
  // Repeated here because this delete does not pass through clearRaw, which makes the same check.
  if (!tx.writable()) throw std::logic_error("meta write inside a read-only transaction");
  // substr rather than LIKE: the prefix must match exactly, case and all.
  auto& stmt = tx.connection().cached("DELETE FROM meta WHERE substr(key, 1, ?2) = ?1");
  // substr counts characters while size() counts bytes. They agree because the prefix is plain
  // ASCII, 10 of each.
  stmt.bindStatic(1, meta::FORM_DRAFT_PREFIX).bind(2, static_cast<std::int64_t>(meta::FORM_DRAFT_PREFIX.size())).run();
}

namespace {
// Lays the given fields over `prefs`; a field that is missing or not a boolean keeps its earlier
// value. Reading lays the stored fields over the defaults, so a stored {"suara":true} gives
// animasi true and suara true.
RayakanPrefs rayakanOver(RayakanPrefs prefs, const Json& fields) {
  if (fields.is_object()) {
    if (auto it = fields.find("animasi"); it != fields.end() && it->is_boolean()) prefs.animasi = it->get<bool>();
    if (auto it = fields.find("suara"); it != fields.end() && it->is_boolean()) prefs.suara = it->get<bool>();
  }
  return prefs;
}
}  // namespace

RayakanPrefs getRayakanPrefs(ReplicaTx& tx) { return rayakanOver(RayakanPrefs{}, readJSON(tx, meta::RAYAKAN_PENJUALAN)); }

RayakanPrefs setRayakanPrefs(ReplicaTx& tx, const Json& changes) {
  RayakanPrefs prefs = rayakanOver(getRayakanPrefs(tx), changes);
  // Both fields are written even when one changed, so a default that applied until now becomes a
  // stored choice.
  writeJSON(tx, meta::RAYAKAN_PENJUALAN, Json{{"animasi", prefs.animasi}, {"suara", prefs.suara}});
  return prefs;
}

}  // namespace lumbara
