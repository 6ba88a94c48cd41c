/*
 * Implements the two key-value stores behind one interface: a SQLite table that outlives the
 * process and an in-memory map that does not. Both check on entry to each operation that they run
 * on their own sequence. Database exceptions stop here: opening and writing turn them into a
 * failed Result, while reading, removing and listing log a warning and carry on with what they
 * have.
 */
#include "device/device_storage.hpp"

#include <fmt/format.h>

#include "base/diagnostics.hpp"
#include "db/sqlite.hpp"

namespace lumbara {

struct LocalStorage::Impl {
  std::unique_ptr<sqlite::Connection> db;
};

Result<std::unique_ptr<LocalStorage>> LocalStorage::open(const std::filesystem::path& dataDir) {
  // The constructor is private, so `make_unique` cannot reach it.
  std::unique_ptr<LocalStorage> storage(new LocalStorage());
  storage->impl_ = std::make_unique<Impl>();
  try {
    storage->impl_->db = sqlite::openPrivateDatabase(dataDir / "local-storage.sqlite");
    storage->impl_->db->exec("CREATE TABLE IF NOT EXISTS items (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)");
  } catch (const std::exception& e) {
    // Returning here destroys the half-built storage, so a caller gets either an open database
    // with its table or an error.
    return fail(ErrorCategory::Storage, fmt::format("Penyimpanan perangkat tidak dapat dibuka ({})", e.what()));
  }
  return storage;
}

// Defined here because destroying `impl_` needs the complete Impl, which the header only declares.
LocalStorage::~LocalStorage() = default;

std::optional<std::string> LocalStorage::getItem(std::string_view key) {
  CHECK_SEQUENCE(sequence_);
  try {
    auto& stmt = impl_->db->cached("SELECT value FROM items WHERE key = ?1");
    stmt.bindStatic(1, key);
    std::optional<std::string> value;
    if (stmt.step()) value = stmt.text(0);
    // The statement is cached and reused; resetting it ends the read, which would otherwise stay
    // open until the next use. The value has been copied out by then.
    stmt.reset();
    return value;
  } catch (const std::exception& e) {
    diag::warn("[storage]", "could not read {}: {}", key, e.what());
    return std::nullopt;
  }
}

Result<void> LocalStorage::setItem(std::string_view key, std::string_view value) {
  CHECK_SEQUENCE(sequence_);
  try {
    auto& stmt = impl_->db->cached(
        "INSERT INTO items (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    stmt.bindStatic(1, key).bindStatic(2, value).run();
    return {};
  } catch (const std::exception& e) {
    diag::warn("[storage]", "could not write {}: {}", key, e.what());
    return fail(ErrorCategory::Storage, fmt::format("Penyimpanan perangkat gagal ({})", e.what()));
  }
}

void LocalStorage::removeItem(std::string_view key) {
  CHECK_SEQUENCE(sequence_);
  try {
    // An absent key matches no row, which is not an error.
    impl_->db->cached("DELETE FROM items WHERE key = ?1").bindStatic(1, key).run();
  } catch (const std::exception& e) {
    diag::warn("[storage]", "could not remove {}: {}", key, e.what());
  }
}

std::vector<std::string> LocalStorage::keys() {
  CHECK_SEQUENCE(sequence_);
  std::vector<std::string> out;
  try {
    auto& stmt = impl_->db->cached("SELECT key FROM items ORDER BY key");
    while (stmt.step()) out.push_back(stmt.text(0));
    stmt.reset();
  } catch (const std::exception& e) {
    // If a step fails midway, the keys collected so far are still returned.
    diag::warn("[storage]", "could not list keys: {}", e.what());
  }
  return out;
}

std::optional<std::string> SessionStorage::getItem(std::string_view key) {
  CHECK_SEQUENCE(sequence_);
  auto it = items_.find(key);
  if (it == items_.end()) return std::nullopt;
  return it->second;
}

Result<void> SessionStorage::setItem(std::string_view key, std::string_view value) {
  CHECK_SEQUENCE(sequence_);
  items_.insert_or_assign(std::string(key), std::string(value));
  return {};
}

void SessionStorage::removeItem(std::string_view key) {
  CHECK_SEQUENCE(sequence_);
  // The lookup compares the string_view directly, without building a string; an absent key is
  // ignored.
  if (auto it = items_.find(key); it != items_.end()) items_.erase(it);
}

std::vector<std::string> SessionStorage::keys() {
  CHECK_SEQUENCE(sequence_);
  std::vector<std::string> out;
  // The map is ordered by key, so the result is sorted as in LocalStorage.
  for (const auto& [key, value] : items_) out.push_back(key);
  return out;
}

}  // namespace lumbara
