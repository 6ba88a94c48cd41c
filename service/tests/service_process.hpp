#pragma once
// Runs lumbara-service on loopback with its own private cluster for one test. Its standard error
// (diagnostics, mailed links) is kept in a file the test can read.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/test_support.hpp"

namespace lumbara::testing {

// The sample shop's accounts as tests seed it (`--seed-demo --demo-password SAMPLE_PASSWORD`).
inline constexpr const char* SAMPLE_OWNER = "pemilik@contoh.lumbara.id";
inline constexpr const char* SAMPLE_CASHIER = "kasir@contoh.lumbara.id";
inline constexpr const char* SAMPLE_PASSWORD = "contoh12345";

class ServiceProcess {
 public:
  explicit ServiceProcess(std::vector<std::string> extraArgs = {}, const std::filesystem::path& dataDir = {}) {
    signal(SIGPIPE, SIG_IGN);  // a refused upload closes the socket under the writing client
    chmod(dir_.path().c_str(), 0711);
    data_ = dataDir.empty() ? dir_.path() / "data" : dataDir;
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      FILE* err = std::fopen(logFile().c_str(), "a");
      if (err) dup2(fileno(err), STDERR_FILENO);
      close(out[0]);
      std::vector<std::string> args = {LUMBARA_SERVICE_BIN, "--listen", "127.0.0.1:0", "--data-dir", data_.string()};
      args.insert(args.end(), extraArgs.begin(), extraArgs.end());
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    // The first line names the address; a start that hangs is a failure, not a stuck suite.
    pollfd first{out[0], POLLIN, 0};
    if (poll(&first, 1, 60'000) <= 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      close(out[0]);
      throw std::runtime_error("lumbara-service did not answer within 60 s: " + log());
    }
    FILE* stream = fdopen(out[0], "r");
    char line[256] = {};
    if (!fgets(line, sizeof line, stream)) {
      fclose(stream);
      waitpid(pid_, nullptr, 0);
      throw std::runtime_error("lumbara-service did not start: " + log());
    }
    std::string text(line);
    if (!text.starts_with("service: ")) throw std::runtime_error("unexpected first line: " + text);
    url_ = text.substr(9, text.find_last_not_of("\r\n") - 8);
    port_ = std::stoi(url_.substr(url_.rfind(':') + 1));
    stdout_ = stream;
  }
  ~ServiceProcess() { stop(); }

  // Asks the service to stop and answers how long it took to exit.
  std::chrono::milliseconds stop() {
    if (pid_ <= 0) return {};
    auto started = std::chrono::steady_clock::now();
    kill(pid_, SIGTERM);
    // A service that does not stop is a fault of its own: it is killed and the test told.
    if (!lumbara::testing::waitUntil([&] { return waitpid(pid_, nullptr, WNOHANG) != 0; }, std::chrono::seconds(20))) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      ADD_FAILURE() << "lumbara-service did not stop within 20 s; its log:\n" << log();
    }
    pid_ = -1;
    if (stdout_) fclose(stdout_);
    stdout_ = nullptr;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  }

  // Waits for the service to end by itself: its exit code (128 + signal when killed), or none when
  // it still runs after `limit`.
  std::optional<int> awaitExit(std::chrono::milliseconds limit) {
    int status = 0;
    if (!lumbara::testing::waitUntil([&] { return waitpid(pid_, &status, WNOHANG) != 0; }, limit)) return std::nullopt;
    pid_ = -1;
    if (stdout_) fclose(stdout_);
    stdout_ = nullptr;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  const std::string& url() const { return url_; }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::filesystem::path& dir() const { return dir_.path(); }
  const std::filesystem::path& dataDir() const { return data_; }
  std::filesystem::path logFile() const { return dir_.path() / "service.log"; }
  std::string log() const {
    std::ifstream in(logFile());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The largest resident memory the service has had, in KiB.
  long peakMemoryKiB() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return -1;
  }

 private:
  TempDir dir_;
  std::filesystem::path data_;
  pid_t pid_ = -1;
  std::string url_;
  int port_ = 0;
  FILE* stdout_ = nullptr;
};

}  // namespace lumbara::testing
