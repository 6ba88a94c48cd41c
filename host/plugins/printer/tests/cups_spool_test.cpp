// The spooler transport against a private CUPS daemon started by this test (its own configuration,
// socket and backend folder; nothing outside a temporary folder is touched). Raw queues deliver to
// a small capture backend. Needs root and cupsd; skipped elsewhere.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "spool_transport.hpp"

using namespace lumbara;
using namespace lumbara::printer;
namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, const std::string& text, fs::perms perms = fs::perms(0644)) {
  std::ofstream(path) << text;
  fs::permissions(path, perms);
}

class PrivateCups {
 public:
  PrivateCups() {
    if (getuid() != 0 || !fs::exists("/usr/sbin/cupsd")) return;
    char pattern[] = "/tmp/lumbara-cups-XXXXXX";
    root_ = mkdtemp(pattern);
    fs::permissions(root_, fs::perms(0755));
    for (const char* dir : {"conf", "bin", "bin/backend", "spool", "tmp", "cache", "state", "log", "out"})
      fs::create_directories(root_ / dir);
    fs::permissions(root_ / "out", fs::perms(0777));
    fs::permissions(root_ / "tmp", fs::perms(01777));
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

    daemon_ = fork();
    if (daemon_ == 0) {
      std::string conf = (root_ / "conf/cupsd.conf").string(), files = (root_ / "conf/cups-files.conf").string();
      execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    socket_ = (root_ / "cups.sock").string();
    for (int i = 0; i < 100 && !fs::exists(socket_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    setenv("CUPS_SERVER", socket_.c_str(), 1);
    ready_ = fs::exists(socket_) && addQueue("Kasir") && addQueue("Dapur") && admin("-d Kasir");
  }
  ~PrivateCups() {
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
    return admin(fmt::format("-p {} -E -v capture:{} -m raw", name, capture(name).string()));
  }

  fs::path root_;
  std::string socket_;
  pid_t daemon_ = -1;
  bool ready_ = false;
};

}  // namespace

TEST(CupsSpooler, NoPrintServiceMeansNoSystemPrinters) {
  fs::path dir = fs::temp_directory_path() / fmt::format("lumbara-nocups-{}", getpid());
  fs::create_directories(dir);
  setenv("CUPS_SERVER", (dir / "absent.sock").c_str(), 1);
  auto printers = listSystemPrinters(cupsSpoolPlatform());
  unsetenv("CUPS_SERVER");
  fs::remove_all(dir);
  ASSERT_TRUE(printers) << printers.error().message;
  EXPECT_TRUE(printers->empty());
}

TEST(CupsSpooler, ListsPrintersAndDeliversRawJobsUnchanged) {
  PrivateCups cups;
  if (!cups.ready()) GTEST_SKIP() << "a private cupsd cannot be started here (needs root and the cups package)";

  auto printers = listSystemPrinters(cupsSpoolPlatform());
  ASSERT_TRUE(printers) << printers.error().message;
  ASSERT_EQ(printers->size(), 2u);
  int defaults = 0;
  for (const auto& printer : *printers) {
    defaults += printer.isDefault;
    EXPECT_EQ(printer.isDefault, printer.name == "Kasir") << printer.name;
  }
  EXPECT_EQ(defaults, 1);

  std::string bytes;
  for (int round = 0; round < 10; ++round)
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  auto printed = printSpool(cupsSpoolPlatform(), " Kasir ", bytes);
  ASSERT_TRUE(printed) << printed.error().message;
  EXPECT_EQ(cups.captured("Kasir"), bytes) << "every byte value arrives as sent";

  auto empty = printSpool(cupsSpoolPlatform(), "Dapur", "");
  ASSERT_TRUE(empty) << empty.error().message;
  EXPECT_EQ(cups.jobsWaiting(), 0) << "nothing half stays queued";

  auto missing = printSpool(cupsSpoolPlatform(), "Gudang", "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "Printer \"Gudang\" tidak ditemukan di CUPS. Muat ulang daftar printer.");
  EXPECT_EQ(printSpool(cupsSpoolPlatform(), "  ", "x").error().message, "Pilih printer sistem dulu.");
  EXPECT_EQ(printSpool(cupsSpoolPlatform(), "-Kasir", "x").error().message,
            "\"-Kasir\" bukan nama printer sistem yang sah.");
}
