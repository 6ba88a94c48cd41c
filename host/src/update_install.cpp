/*
 * Carries a new program across restarts with two JSON records in the updates folder. stageUpdate
 * writes the program and then pending.json; a later prepareStart tests the staged file, renames it
 * into place, drops pending.json and leaves swapped.json. That second record drives the rollback:
 * the next prepareStart marks it attempted, confirmStarted deletes it, and a start that finds it
 * already marked restores the .previous copy. A start therefore calls prepareStart first and
 * confirmStarted once it is up, both with the same data folder.
 */
#include "update_install.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "base/json.hpp"
#include "base/private_files.hpp"

extern char** environ;

namespace lumbara::host {

namespace fs = std::filesystem;

namespace {

fs::path updatesDir(const fs::path& dataDir) { return dataDir / "updates"; }
fs::path pendingFile(const fs::path& dataDir) { return updatesDir(dataDir) / "pending.json"; }
fs::path swappedFile(const fs::path& dataDir) { return updatesDir(dataDir) / "swapped.json"; }
fs::path previousOf(const fs::path& executable) { return executable.string() + ".previous"; }

// A file that cannot be opened or parsed gives a null value, not an error, so callers test
// is_object() before reading fields.
Json readJsonFile(const fs::path& path) {
  std::ifstream in(path);
  if (!in) return nullptr;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto parsed = parseJson(text);
  return parsed ? *parsed : Json();
}

// Writes to a ".part" file beside the target and renames it over the target, so a reader finds the
// old record or the new one, not half of one. The inner block closes the stream before the rename.
bool writeJsonFile(const fs::path& path, const Json& value) {
  fs::path temporary = path.string() + ".part";
  {
    std::ofstream out(temporary, std::ios::trunc);
    if (!out) return false;
    out << value.dump();
    if (!out.flush()) return false;
  }
  std::error_code failed;
  fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write, failed);
  fs::rename(temporary, path, failed);
  return !failed;
}

void forget(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

}  // namespace

Result<void> stageUpdate(const fs::path& dataDir, const std::string& version, const std::string& program) {
  try {
    ensurePrivateDir(updatesDir(dataDir));
  } catch (const std::exception& e) {
    return fail(ErrorCategory::Storage, fmt::format("Pembaruan tidak bisa disimpan ({}).", e.what()));
  }
  // Version 2.0.1 becomes updates/lumbara-2.0.1. Staging the same version again overwrites that
  // file.
  fs::path staged = updatesDir(dataDir) / fmt::format("lumbara-{}", version);
  {
    std::ofstream out(staged, std::ios::binary | std::ios::trunc);
    if (!out.write(program.data(), static_cast<std::streamsize>(program.size())) || !out.flush())
      return fail(ErrorCategory::Storage, "Pembaruan tidak bisa disimpan di folder data.");
  }
  std::error_code failed;
  fs::permissions(staged, fs::perms::owner_all, failed);
  // The record goes last because prepareStart finds a staged program through pending.json alone:
  // if writing the program or making it executable fails, this call announces nothing.
  if (failed || !writeJsonFile(pendingFile(dataDir), Json{{"version", version}, {"file", staged.string()}}))
    return fail(ErrorCategory::Storage, "Pembaruan tidak bisa disimpan di folder data.");
  return {};
}

bool runSelfCheck(const fs::path& program) {
  std::string path = program.string();
  char* argv[] = {path.data(), const_cast<char*>("--self-check"), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output is dropped; the exit status is the whole answer.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  int spawned = posix_spawn(&child, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child still runs, so this polls every 20 ms for up
  // to 10 seconds. After SIGKILL the blocking waitpid collects the child, which would otherwise
  // stay behind as a zombie.
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A child ended by a signal has no exit code, so a crash counts as a failed check.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Result<void> checkInstallable(const fs::path& executable) {
  fs::path folder = executable.parent_path();
  // The swap creates and renames files next to the program, which needs write access to the
  // folder, not just to the file. A program that does not exist yet passes when its folder is
  // writable.
  if (::access(folder.c_str(), W_OK) == 0 && (!fs::exists(executable) || ::access(executable.c_str(), W_OK) == 0))
    return {};
  return fail(ErrorCategory::Forbidden,
              fmt::format("Pembaruan otomatis tidak bisa dipasang: folder program ({}) tidak bisa diubah dari akun "
                          "ini. Perbarui lewat pengelola paket komputer ini, atau minta bantuan admin.",
                          folder.string()));
}

// Looks at swapped.json first and at pending.json only if no rollback is due. Restart is returned
// only after the file at `executable` has been replaced; every other path returns Continue, with a
// note when an install was refused or failed.
StartDecision prepareStart(const fs::path& executable, const fs::path& dataDir, const SelfCheck& selfCheck) {
  StartDecision decision;
  std::error_code failed;

  // A swapped-in version gets one start to confirm itself; a second start without it goes back.
  Json swapped = readJsonFile(swappedFile(dataDir));
  if (swapped.is_object()) {
    // The first start after a swap finds attempted=false, stores true and goes on. If
    // confirmStarted does not delete the record, the next start finds true and rolls back.
    if (swapped.value("attempted", false) == false) {
      swapped["attempted"] = true;
      writeJsonFile(swappedFile(dataDir), swapped);
    } else {
      // The record goes before the rename, so the restored version is not rolled back in turn.
      // Without a .previous file, or if the rename fails, the current program simply continues.
      forget(swappedFile(dataDir));
      if (fs::exists(previousOf(executable))) {
        fs::rename(previousOf(executable), executable, failed);
        if (!failed) {
          decision.action = StartDecision::Action::Restart;
          decision.note = fmt::format("versi {} tidak berhasil dibuka; kembali ke versi sebelumnya",
                                      swapped.value("version", std::string("baru")));
        }
      }
      return decision;
    }
  }

  Json pending = readJsonFile(pendingFile(dataDir));
  if (!pending.is_object()) return decision;
  fs::path staged = pending.value("file", std::string());
  std::string version = pending.value("version", std::string());
  // The staged file must lie directly in this updates folder. The comparison is on the path as
  // written, so a data folder spelled differently at staging time makes the record be discarded.
  if (staged.empty() || staged.parent_path() != updatesDir(dataDir) || !fs::exists(staged)) {
    forget(pendingFile(dataDir));
    return decision;
  }
  if (!selfCheck(staged)) {  // a program that does not start is never tried again
    forget(pendingFile(dataDir));
    forget(staged);
    decision.note = fmt::format("versi {} tidak bisa dijalankan; tidak dipasang", version);
    return decision;
  }
  // Into the program's own folder first, so the last step is one rename.
  fs::path incoming = executable.string() + ".new";
  fs::copy_file(staged, incoming, fs::copy_options::overwrite_existing, failed);
  if (!failed)
    fs::permissions(incoming,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec,
                    failed);
  // The old program becomes .previous, replacing an earlier one. Until the next rename nothing
  // stands at the executable's path, hence the undo step if that rename fails.
  if (!failed) fs::rename(executable, previousOf(executable), failed);
  if (!failed) {
    fs::rename(incoming, executable, failed);
    if (failed) {  // put the old one back; the swap stays a failure whether that works or not
      std::error_code undone;
      fs::rename(previousOf(executable), executable, undone);
    }
  }
  // After a successful swap this name is already gone and nothing happens; after a failure it
  // clears the leftover copy.
  forget(incoming);
  if (failed) {
    // The verified download stays staged: the next start tries again once the folder allows it.
    decision.note = fmt::format("versi {} tidak bisa dipasang ({})", version, failed.message());
    return decision;
  }
  forget(pendingFile(dataDir));
  forget(staged);
  // Arms the rollback for the version just installed: the restarted program will find
  // attempted=false.
  writeJsonFile(swappedFile(dataDir), Json{{"version", version}, {"attempted", false}});
  decision.action = StartDecision::Action::Restart;
  decision.note = fmt::format("versi {} dipasang", version);
  return decision;
}

// Deleting the record disarms the rollback. The .previous file stays on disk until a later swap
// replaces it, and without a record this does nothing.
void confirmStarted(const fs::path& dataDir) { forget(swappedFile(dataDir)); }

}  // namespace lumbara::host
