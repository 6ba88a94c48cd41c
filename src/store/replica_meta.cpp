/*
 * Reads and writes single rows of the key/value table through statements cached on the
 * transaction's connection. The typed readers fetch the text with readRaw and then judge whether
 * it fits, so a malformed value comes back as if it were absent instead of failing the
 * transaction. Each write path checks first that the transaction is writable and throws
 * std::logic_error if it is not.
 */
#include "store/replica_meta.hpp"

#include <charconv>
#include <stdexcept>

#include "base/diagnostics.hpp"

namespace lumbara {

namespace {
void requireWritable(ReplicaTx& tx) {
  if (!tx.writable()) throw std::logic_error("meta write inside a read-only transaction");
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
  std::int64_t value = 0;
  if (text.empty()) return std::nullopt;
  // std::from_chars accepts a leading minus but not a plus, so "+42" is cut to "42" before
  // parsing.
  if (text.front() == '+') text.remove_prefix(1);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed: "4.2" stops at the point and is rejected. A number too large
  // for 64 bits sets ec and is rejected as well.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}
}  // namespace

std::optional<std::string> readRaw(ReplicaTx& tx, std::string_view key) {
  auto& stmt = tx.connection().cached("SELECT value FROM meta WHERE key = ?1");
  stmt.bindStatic(1, key);
  std::optional<std::string> value;
  if (stmt.step() && !stmt.isNull(0)) value = stmt.text(0);
  // The cached statement outlives this call, so it is rewound once the text has been copied out;
  // left on its row it would stay active.
  stmt.reset();
  return value;
}

void writeRaw(ReplicaTx& tx, std::string_view key, std::string_view value) {
  requireWritable(tx);
  auto& stmt = tx.connection().cached(
      "INSERT INTO meta (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  stmt.bindStatic(1, key).bindStatic(2, value).run();
}

void clearRaw(ReplicaTx& tx, std::initializer_list<std::string_view> keys) {
  requireWritable(tx);
  auto& stmt = tx.connection().cached("DELETE FROM meta WHERE key = ?1");
  for (auto key : keys) stmt.bindStatic(1, key).run();
}

void clearRawPrefix(ReplicaTx& tx, std::string_view prefix) {
  requireWritable(tx);
  // substr rather than LIKE: the prefix must match exactly, case and all.
  auto& stmt = tx.connection().cached("DELETE FROM meta WHERE substr(key, 1, ?2) = ?1");
  stmt.bindStatic(1, prefix).bind(2, static_cast<std::int64_t>(prefix.size())).run();
}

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

void writeJSON(ReplicaTx& tx, std::string_view key, const Json& value) { writeRaw(tx, key, value.dump()); }

std::optional<std::int64_t> readInt(ReplicaTx& tx, std::string_view key) {
  auto raw = readRaw(tx, key);
  if (!raw) return std::nullopt;
  return parseInteger(*raw);
}

std::optional<bool> readFlag(ReplicaTx& tx, std::string_view key, std::string_view yes, std::string_view no) {
  auto raw = readRaw(tx, key);
  // An empty optional equals neither text, so a missing key falls through to nullopt.
  if (raw == yes) return true;
  if (raw == no) return false;
  return std::nullopt;
}

std::optional<std::string> getTenantPin(ReplicaTx& tx) { return readRaw(tx, meta::TENANT_ID); }
void setTenantPin(ReplicaTx& tx, std::string_view tenantId) { writeRaw(tx, meta::TENANT_ID, tenantId); }

}  // namespace lumbara
