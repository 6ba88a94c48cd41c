#pragma once
// Helpers shared by the core's tests.
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "lib/diagnostics.hpp"

namespace lumbara::testing {

// A fresh directory removed at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Captures diagnostic lines while alive.
class CapturedDiagnostics {
 public:
  CapturedDiagnostics();
  ~CapturedDiagnostics();
  std::vector<std::string> lines();
  bool contains(const std::string& text);

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace lumbara::testing
