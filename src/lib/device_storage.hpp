/*
 * Declares one string key-value interface and the two stores that implement it, so code can take a
 * `KeyValueStorage` without knowing whether its values outlive the process. The file-backed store
 * comes from a factory that can fail and keeps its database details behind a hidden struct, while
 * the in-memory one is a plain mutex and map. The key names that callers share sit beside them.
 */
#pragma once
// The device's key-value storage: `LocalStorage` survives restarts (one SQLite file readable by
// the user only), `SessionStorage` lives as long as the process. Both are thread-safe.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/error.hpp"

namespace lumbara {

namespace storage_keys {
// These texts are the names that values are stored under. Changing one leaves a value already
// saved under the old name, where a lookup by the new name does not find it.
inline constexpr std::string_view TEMA = "lumbara.tema";
inline constexpr std::string_view TOKEN = "lumbara.token";
inline constexpr std::string_view IMPERSONATION_TOKEN = "lumbara.impersonation.token";      // session
inline constexpr std::string_view IMPERSONATION_SESSION = "lumbara.impersonation.session";  // session
inline constexpr std::string_view IMPERSONATION_LOOKS = "lumbara.impersonation.looks";
inline constexpr std::string_view DEVICE_TENANT_HINT = "lumbara.device.tenant-hint";
inline constexpr std::string_view GRACE_NOTICE_DISMISSED = "lumbara.grace-notice-dismissed";
inline constexpr std::string_view DOCK_FOLDED = "lumbara.dock.folded";
inline constexpr std::string_view FLAGS = "lumbara.flags";
inline constexpr std::string_view PWA_STORAGE_PERSISTED = "lumbara.pwa.storagePersisted";
inline constexpr std::string_view PRINTER_STRUK = "lumbara.printer.struk";
inline constexpr std::string_view PRINTER_LABEL = "lumbara.printer.label";
inline constexpr std::string_view BARANG_SORT = "lumbara.barang.sort";
}  // namespace storage_keys

class KeyValueStorage {
 public:
  // Virtual so that deleting a store through a base pointer also runs the derived destructor.
  virtual ~KeyValueStorage() = default;
  // Absent keys and storage failures answer nullopt.
  virtual std::optional<std::string> getItem(std::string_view key) = 0;
  // A failed write comes back as an Error, whereas removeItem returns nothing and so cannot report
  // one.
  virtual Result<void> setItem(std::string_view key, std::string_view value) = 0;
  virtual void removeItem(std::string_view key) = 0;
  virtual std::vector<std::string> keys() = 0;
};

class LocalStorage final : public KeyValueStorage {
 public:
  // Opens `{dataDir}/local-storage.sqlite`, creating it 0600 in a 0700 folder.
  static Result<std::unique_ptr<LocalStorage>> open(const std::filesystem::path& dataDir);
  // Declared here but not defaulted inline: unique_ptr can destroy an Impl only where that type is
  // complete.
  ~LocalStorage() override;

  std::optional<std::string> getItem(std::string_view key) override;
  Result<void> setItem(std::string_view key, std::string_view value) override;
  void removeItem(std::string_view key) override;
  std::vector<std::string> keys() override;

 private:
  // Private, so outside code obtains an instance through open(), which can answer an Error
  // instead.
  LocalStorage() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class SessionStorage final : public KeyValueStorage {
 public:
  std::optional<std::string> getItem(std::string_view key) override;
  Result<void> setItem(std::string_view key, std::string_view value) override;
  void removeItem(std::string_view key) override;
  std::vector<std::string> keys() override;

 private:
  std::mutex mutex_;
  // std::less<> lets find() take a string_view directly, without building a std::string for each
  // lookup.
  std::map<std::string, std::string, std::less<>> items_;
};

}  // namespace lumbara
