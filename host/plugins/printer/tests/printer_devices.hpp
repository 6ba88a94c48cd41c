/*
 * Gives tests something physical to print to without a printer. The serial half opens a terminal
 * pair: the code under test opens the slave by its path while the test reads the master. The spool
 * half builds a complete cupsd tree under a temporary directory, starts the daemon on a socket
 * there, points CUPS_SERVER at it, and has a small backend script turn each job into a file.
 * Construction does all the setup and destruction undoes it, so the objects must outlive the
 * printing they serve.
 */
#pragma once
// Real printer devices for tests: a pseudo-terminal pair standing in for a serial printer, and a
// private cupsd with raw queues whose jobs land in files. The cupsd needs root and the cups package.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <fmt/format.h>

namespace lumbara::printer::testing {

namespace fs = std::filesystem;

// Both ends stay open for the object's life. With the slave held here, the master does not report
// a hangup when the transport closes its own handle, so bytes can still be read after printing
// ends.
struct PtyPair {
  int master = -1, slave = -1;
  std::string path;
  PtyPair() {
    char name[256];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    path = name;
    // Keep the slave's line discipline out of the way; the transport configures it again anyway.
    termios tty{};
    tcgetattr(slave, &tty);
    cfmakeraw(&tty);
    tcsetattr(slave, TCSANOW, &tty);
  }
  ~PtyPair() {
    close(master);
    close(slave);
  }
  // Reads from the master side until `expected` bytes arrived or a second passes without any.
  std::string readAll(std::size_t expected) const {
    std::string out;
    char buffer[4096];
    while (out.size() < expected) {
      pollfd waiter{master, POLLIN, 0};
      // The one-second wait starts afresh after each chunk, so a slow sender is not cut off. A
      // timeout returns what has arrived so far, and a chunk may carry the result past `expected`,
      // which lets a caller notice surplus bytes.
      if (poll(&waiter, 1, 1000) <= 0) break;
      ssize_t got = read(master, buffer, sizeof buffer);
      if (got <= 0) break;
      out.append(buffer, static_cast<std::size_t>(got));
    }
    return out;
  }
};

inline void writeFile(const fs::path& path, const std::string& text, fs::perms perms = fs::perms(0644)) {
  std::ofstream(path) << text;
  fs::permissions(path, perms);
}

class PrivateCups {
 public:
  PrivateCups() {
    // Leaving here keeps root_ empty, daemon_ at -1 and ready_ false, so the destructor has no
    // process to stop and no directory to delete.
    if (getuid() != 0 || !fs::exists("/usr/sbin/cupsd")) return;
    char pattern[] = "/tmp/lumbara-cups-XXXXXX";
    root_ = mkdtemp(pattern);
    // mkdtemp creates the directory for its owner alone, but programs that cupsd runs as lp must
    // be able to pass through it.
    fs::permissions(root_, fs::perms(0755));
    for (const char* dir : {"conf", "bin", "bin/backend", "spool", "tmp", "cache", "state", "log", "out"})
      fs::create_directories(root_ / dir);
    fs::permissions(root_ / "out", fs::perms(0777));
    fs::permissions(root_ / "tmp", fs::perms(01777));
    // ServerBin points at this private tree, so the stock helper directories are linked in, while
    // bin/backend stays a real directory holding just the capture script.
    for (const char* dir : {"cgi-bin", "daemon", "filter", "monitor", "notifier"})
      fs::create_directory_symlink(fs::path("/usr/lib/cups") / dir, root_ / "bin" / dir);
    // Writes the job to the file its device URI names (capture:/path).
    writeFile(root_ / "bin/backend/capture",
              "#!/bin/sh\n"
              "if [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" \"Capture\"'; exit 0; fi\n"
              "out=${DEVICE_URI#capture:}\n"
              "if [ -n \"$6\" ]; then cat \"$6\" > \"$out.part\"; else cat > \"$out.part\"; fi\n"
              "mv \"$out.part\" \"$out\"\n",
              fs::perms(0755));
    writeFile(root_ / "conf/cupsd.conf", fmt::format(R"(Listen {0}/cups.sock
Browsing No
WebInterface No
LogLevel warn
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
)",
                                                     root_.string()));
    writeFile(root_ / "conf/cups-files.conf", fmt::format(R"(ServerRoot {0}/conf
ServerBin {0}/bin
RequestRoot {0}/spool
TempDir {0}/tmp
CacheDir {0}/cache
StateDir {0}/state
DataDir /usr/share/cups
AccessLog {0}/log/access_log
ErrorLog {0}/log/error_log
PageLog {0}/log/page_log
User lp
Group lp
)",
                                                          root_.string()));

    // With -f cupsd stays in the foreground, so daemon_ is the pid of the server itself. If exec
    // fails, _exit ends the child without running the test program's exit handlers.
    daemon_ = fork();
    if (daemon_ == 0) {
      std::string conf = (root_ / "conf/cupsd.conf").string(), files = (root_ / "conf/cups-files.conf").string();
      execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    socket_ = (root_ / "cups.sock").string();
    // Waits at most 100 × 50 ms, five seconds, for the socket to appear.
    for (int i = 0; i < 100 && !fs::exists(socket_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    setenv("CUPS_SERVER", socket_.c_str(), 1);
    ready_ = fs::exists(socket_) && addQueue("Kasir") && addQueue("Dapur") && admin("-d Kasir");
  }
  ~PrivateCups() {
    // The check matters because kill with -1 would signal every process it may reach. Waiting for
    // the exit keeps cupsd from writing into the tree while it is removed.
    if (daemon_ > 0) {
      kill(daemon_, SIGTERM);
      waitpid(daemon_, nullptr, 0);
    }
    unsetenv("CUPS_SERVER");
    if (!root_.empty()) fs::remove_all(root_);
  }

  bool ready() const { return ready_; }
  int jobsWaiting() const {
    return std::system(fmt::format("test -z \"$(lpstat -h {} -o 2>/dev/null)\"", socket_).c_str()) == 0 ? 0 : 1;
  }
  fs::path capture(const std::string& queue) const { return root_ / "out" / (queue + ".bin"); }

  // The bytes the queue's device received, once the job has gone through.
  std::optional<std::string> captured(const std::string& queue) const {
    // Polls for up to 200 × 50 ms, ten seconds. The file is left in place, so a later call returns
    // at once with whatever is there.
    for (int i = 0; i < 200; ++i) {
      if (fs::exists(capture(queue))) {
        std::ifstream in(capture(queue), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
  }

 private:
  bool admin(const std::string& args) const {
    return std::system(fmt::format("lpadmin -h {} {} >/dev/null 2>&1", socket_, args).c_str()) == 0;
  }
  bool addQueue(const std::string& name) const {
    // After -p, the -E option enables the queue and makes it accept jobs. The raw model applies no
    // filters, so the device gets the bytes as they were sent.
    return admin(fmt::format("-p {} -E -v capture:{} -m raw", name, capture(name).string()));
  }

  fs::path root_;
  std::string socket_;
  pid_t daemon_ = -1;
  bool ready_ = false;
};

}  // namespace lumbara::printer::testing
