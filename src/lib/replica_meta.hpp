#pragma once
// The replica's `meta` table: key → text, with typed accessors for the named keys. Every
// accessor runs inside the caller's transaction, so bookkeeping commits with the rows it
// belongs to (a receipt number with its sale, say).
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "lib/error.hpp"
#include "lib/json.hpp"
#include "lib/replica.hpp"

namespace lumbara {

namespace meta {
inline constexpr std::string_view TENANT_ID = "tenantId";
inline constexpr std::string_view DEVICE_ID = "deviceId";
inline constexpr std::string_view DEVICE_SECRET = "deviceSecret";
inline constexpr std::string_view DEVICE_SLOT = "deviceSlot";
inline constexpr std::string_view DEVICE_NAME = "deviceName";
inline constexpr std::string_view NOTA_COUNTER = "notaCounter";
inline constexpr std::string_view LAST_ME_AT = "lastMeAt";
inline constexpr std::string_view LAST_PULL_AT = "lastPullAt";
inline constexpr std::string_view LAST_FULL_RESYNC_AT = "lastFullResyncAt";
inline constexpr std::string_view PULL_CURSORS = "pullCursors";
inline constexpr std::string_view POLICY_SNAPSHOT = "policySnapshot";
inline constexpr std::string_view REPLICA_EPOCH = "replicaEpoch";
inline constexpr std::string_view PULL_COST_VISIBLE = "pullCostVisible";
inline constexpr std::string_view PERSIST_GRANTED = "persistGranted";
inline constexpr std::string_view PULL_WINDOW = "pullWindow";
inline constexpr std::string_view SALES_BACKFILL = "salesBackfill";
inline constexpr std::string_view OUTBOX_TOMBSTONES = "outboxTombstones";
inline constexpr std::string_view LOGO_CACHE = "logoCache";
inline constexpr std::string_view RAYAKAN_PENJUALAN = "rayakanPenjualan";
inline constexpr std::string_view KASIR_DRAFT = "kasirDraft";
inline constexpr std::string_view FORM_DRAFT_PREFIX = "formDraft:";
inline constexpr std::string_view PRINTER_BLUETOOTH = "printerBluetooth";
inline constexpr std::string_view PRINTER_LABEL = "printerLabel";
}  // namespace meta

inline constexpr std::array<std::string_view, 22> META_KEYS = {
    meta::TENANT_ID,        meta::DEVICE_ID,         meta::DEVICE_SECRET,     meta::DEVICE_SLOT,
    meta::DEVICE_NAME,      meta::NOTA_COUNTER,      meta::LAST_ME_AT,        meta::LAST_PULL_AT,
    meta::LAST_FULL_RESYNC_AT, meta::PULL_CURSORS,   meta::POLICY_SNAPSHOT,   meta::REPLICA_EPOCH,
    meta::PULL_COST_VISIBLE, meta::PERSIST_GRANTED,  meta::PULL_WINDOW,       meta::SALES_BACKFILL,
    meta::OUTBOX_TOMBSTONES, meta::LOGO_CACHE,       meta::RAYAKAN_PENJUALAN, meta::KASIR_DRAFT,
    meta::PRINTER_BLUETOOTH, meta::PRINTER_LABEL,
};

inline constexpr std::size_t TOMBSTONE_LIMIT = 50;

// Raw access.
std::optional<std::string> readRaw(ReplicaTx& tx, std::string_view key);
void writeRaw(ReplicaTx& tx, std::string_view key, std::string_view value);
void clearRaw(ReplicaTx& tx, std::initializer_list<std::string_view> keys);
// Parsed value, or null when absent; an unreadable value is discarded with a warning.
Json readJSON(ReplicaTx& tx, std::string_view key);
void writeJSON(ReplicaTx& tx, std::string_view key, const Json& value);
// A stored decimal integer, or nullopt.
std::optional<std::int64_t> readInt(ReplicaTx& tx, std::string_view key);

// Tenant pin.
std::optional<std::string> getTenantPin(ReplicaTx& tx);
void setTenantPin(ReplicaTx& tx, std::string_view tenantId);

// Device credential. `secret` is a secret: never log it.
struct DeviceCredential {
  std::string deviceId;
  std::string secret;
  std::int64_t slot = 0;
  std::string name;
};
std::optional<DeviceCredential> getDeviceCredential(ReplicaTx& tx);
void setDeviceCredential(ReplicaTx& tx, const DeviceCredential& credential);
std::optional<std::string> getDeviceId(ReplicaTx& tx);
std::optional<std::int64_t> getDeviceSlot(ReplicaTx& tx);
void clearDeviceCredential(ReplicaTx& tx);

// Receipt counter.
struct NotaNumber {
  std::string nota;
  std::int64_t counter = 0;
  std::int64_t slot = 0;
};
// Builds a receipt number from the prefix, slot and counter (a store's own format, say).
using NotaComposer = std::function<std::string(std::string_view prefix, std::int64_t slot, std::int64_t counter)>;
// "{prefix}-{slot}-{counter padded to 5 digits}".
std::string composeNota(std::string_view prefix, std::int64_t slot, std::int64_t counter);
std::int64_t getNotaCounter(ReplicaTx& tx);
// Takes the next number; run it in the transaction that stores the sale.
Result<NotaNumber> nextNotaNumber(ReplicaTx& tx, std::string_view prefix, const NotaComposer& composer = {});
void resetNotaCounter(ReplicaTx& tx);

// Pull bookkeeping.
Json getPullCursors(ReplicaTx& tx);  // always an object
Json mergePullCursors(ReplicaTx& tx, const Json& entries);
void clearPullCursors(ReplicaTx& tx);
std::optional<std::int64_t> getReplicaEpoch(ReplicaTx& tx);
void setReplicaEpoch(ReplicaTx& tx, std::int64_t epoch);
void clearReplicaEpoch(ReplicaTx& tx);
std::optional<bool> getPullCostVisible(ReplicaTx& tx);
void setPullCostVisible(ReplicaTx& tx, bool visible);

struct PullWindow {
  std::int64_t days = 0;
  std::string from;
};
std::optional<PullWindow> getPullWindow(ReplicaTx& tx);
// Written only for a positive whole number of days and a non-empty start; answers whether it was.
bool setPullWindow(ReplicaTx& tx, const Json& days, const Json& from);

// The earliest sales date fetched outside the window, or "all".
std::optional<std::string> getSalesBackfill(ReplicaTx& tx);
void setSalesBackfill(ReplicaTx& tx, std::string_view mark);

std::optional<std::string> getLastMeAt(ReplicaTx& tx);
void touchLastMeAt(ReplicaTx& tx, std::optional<std::string> at = std::nullopt);
std::optional<std::string> getLastPullAt(ReplicaTx& tx);
void setLastPullAt(ReplicaTx& tx, std::string_view at);
std::optional<std::string> getLastFullResyncAt(ReplicaTx& tx);
void setLastFullResyncAt(ReplicaTx& tx, std::string_view at);

// Cached session.
Json getPolicySnapshot(ReplicaTx& tx);
void setPolicySnapshot(ReplicaTx& tx, Json snapshot);  // adds capturedAt = now when missing
void clearPolicySnapshot(ReplicaTx& tx);

std::optional<bool> getPersistGranted(ReplicaTx& tx);
void setPersistGranted(ReplicaTx& tx, bool granted);

// Discarded outbox records, newest first, at most TOMBSTONE_LIMIT.
Json listOutboxTombstones(ReplicaTx& tx);
void pushOutboxTombstone(ReplicaTx& tx, const Json& tombstone);

Json getLogoCache(ReplicaTx& tx);
void setLogoCache(ReplicaTx& tx, const Json& logo);
void clearLogoCache(ReplicaTx& tx);

Json getKasirDraft(ReplicaTx& tx);
void setKasirDraft(ReplicaTx& tx, const Json& draft);
void clearKasirDraft(ReplicaTx& tx);

struct FormDraft {
  Json value;
  std::string savedAt;
  Json base;  // null when absent
};
std::optional<FormDraft> getFormDraft(ReplicaTx& tx, std::string_view formKey);
void setFormDraft(ReplicaTx& tx, std::string_view formKey, const Json& value, const Json& base = nullptr);
void clearFormDraft(ReplicaTx& tx, std::string_view formKey);
void clearAllFormDrafts(ReplicaTx& tx);

struct RayakanPrefs {
  bool animasi = true;
  bool suara = false;
};
RayakanPrefs getRayakanPrefs(ReplicaTx& tx);
// Merges the given fields (`animasi`, `suara`) over the stored preferences.
RayakanPrefs setRayakanPrefs(ReplicaTx& tx, const Json& changes);

}  // namespace lumbara
