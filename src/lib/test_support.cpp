/*
 * Gives tests a throwaway directory and a recorder of diagnostic lines, each set up in the
 * constructor and undone in the destructor.
 */
#include "lib/test_support.hpp"

#include <cstdlib>

namespace lumbara::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lumbara-test-XXXXXX").string();
  // mkdtemp rewrites the trailing X characters in place, so pattern holds the real directory name
  // afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

CapturedDiagnostics::CapturedDiagnostics() {
  diag::setSink([this](diag::Level, std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  });
}

// The sink captures this, so it is detached before the members go away.
CapturedDiagnostics::~CapturedDiagnostics() { diag::setSink({}); }

std::vector<std::string> CapturedDiagnostics::lines() {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool CapturedDiagnostics::contains(const std::string& text) {
  std::lock_guard lock(mutex_);
  for (const auto& line : lines_)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace lumbara::testing
