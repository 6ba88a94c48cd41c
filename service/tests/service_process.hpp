#pragma once
// Runs lumbara-service on loopback with its own private cluster for one test.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/test_support.hpp"

namespace lumbara::testing {

class ServiceProcess {
 public:
  explicit ServiceProcess(std::vector<std::string> extraArgs = {}) {
    signal(SIGPIPE, SIG_IGN);  // a refused upload closes the socket under the writing client
    chmod(dir_.path().c_str(), 0711);
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      std::vector<std::string> args = {LUMBARA_SERVICE_BIN, "--listen", "127.0.0.1:0", "--data-dir",
                                       (dir_.path() / "data").string()};
      args.insert(args.end(), extraArgs.begin(), extraArgs.end());
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    FILE* stream = fdopen(out[0], "r");
    char line[256] = {};
    if (!fgets(line, sizeof line, stream)) throw std::runtime_error("lumbara-service did not start");
    std::string text(line);
    if (!text.starts_with("service: ")) throw std::runtime_error("unexpected first line: " + text);
    url_ = text.substr(9, text.find_last_not_of("\r\n") - 8);
    stdout_ = stream;
  }
  ~ServiceProcess() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    if (stdout_) fclose(stdout_);
  }
  const std::string& url() const { return url_; }
  const std::filesystem::path& dir() const { return dir_.path(); }

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  std::string url_;
  FILE* stdout_ = nullptr;
};

}  // namespace lumbara::testing
