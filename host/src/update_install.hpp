#pragma once
// Installing a verified update on Linux: the new program waits in the data folder until the next
// start, which checks that it starts at all (`--self-check`), swaps it in and keeps the previous one.
// A swapped-in version that never confirms a good start is rolled back on the start after.
#include <filesystem>
#include <functional>
#include <string>

#include "base/error.hpp"

namespace lumbara::host {

// Keeps the verified program under {dataDir}/updates for the next start.
Result<void> stageUpdate(const std::filesystem::path& dataDir, const std::string& version, const std::string& program);

// Refuses, with the sentence the page shows, an install into a folder this user cannot write (a
// program installed for the whole machine is updated by its package manager instead).
Result<void> checkInstallable(const std::filesystem::path& executable);

using SelfCheck = std::function<bool(const std::filesystem::path& program)>;
// Runs `program --self-check`; true when it answers within a few seconds and exits 0.
bool runSelfCheck(const std::filesystem::path& program);

struct StartDecision {
  enum class Action { Continue, Restart } action = Action::Continue;  // Restart: exec the executable again
  std::string note;  // what happened, for the log; empty when nothing did
};

// At start, before anything else: roll back a version that never confirmed its start, or swap in a
// staged one that passes its self-check.
StartDecision prepareStart(const std::filesystem::path& executable, const std::filesystem::path& dataDir,
                           const SelfCheck& selfCheck);
// The program is up: a freshly swapped-in version is kept.
void confirmStarted(const std::filesystem::path& dataDir);

}  // namespace lumbara::host
