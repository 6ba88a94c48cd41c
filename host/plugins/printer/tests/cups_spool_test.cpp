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

#include "printer_devices.hpp"
#include "spool_transport.hpp"

using namespace lumbara;
using namespace lumbara::printer;
using lumbara::printer::testing::PrivateCups;
namespace fs = std::filesystem;

TEST(CupsSpooler, NoPrintServiceMeansNoSystemPrinters) {
  fs::path dir = fs::temp_directory_path() / fmt::format("lumbara-nocups-{}", getpid());
  fs::create_directories(dir);
  setenv("CUPS_SERVER", (dir / "absent.sock").c_str(), 1);
  // libcups remembers the server per thread: ask from a thread of its own.
  Result<std::vector<SystemPrinter>> printers = std::vector<SystemPrinter>{};
  std::thread([&] { printers = listSystemPrinters(cupsSpoolPlatform()); }).join();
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
