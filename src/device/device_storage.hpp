#pragma once
// The device's key-value storage: `LocalStorage` survives restarts (one SQLite file readable by the
// user only), `SessionStorage` lives as long as the process. Both belong to the core loop. Each
// area names its own keys beside its code (token_store.hpp for the session token …).
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/sequence_checker.hpp"

namespace lumbara {

class KeyValueStorage {
 public:
  virtual ~KeyValueStorage() = default;
  // Absent keys and storage failures answer nullopt.
  virtual std::optional<std::string> getItem(std::string_view key) = 0;
  virtual Result<void> setItem(std::string_view key, std::string_view value) = 0;
  virtual void removeItem(std::string_view key) = 0;
  virtual std::vector<std::string> keys() = 0;
};

class LocalStorage final : public KeyValueStorage {
 public:
  // Opens `{dataDir}/local-storage.sqlite`, creating it 0600 in a 0700 folder.
  static Result<std::unique_ptr<LocalStorage>> open(const std::filesystem::path& dataDir);
  ~LocalStorage() override;

  std::optional<std::string> getItem(std::string_view key) override;
  Result<void> setItem(std::string_view key, std::string_view value) override;
  void removeItem(std::string_view key) override;
  std::vector<std::string> keys() override;

 private:
  LocalStorage() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  SequenceChecker sequence_;
};

class SessionStorage final : public KeyValueStorage {
 public:
  std::optional<std::string> getItem(std::string_view key) override;
  Result<void> setItem(std::string_view key, std::string_view value) override;
  void removeItem(std::string_view key) override;
  std::vector<std::string> keys() override;

 private:
  std::map<std::string, std::string, std::less<>> items_;
  SequenceChecker sequence_;
};

}  // namespace lumbara
