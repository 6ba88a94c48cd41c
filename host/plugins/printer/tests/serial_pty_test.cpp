// The serial transport against a real pseudo-terminal pair.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <thread>

#include "printer_devices.hpp"
#include "serial_transport.hpp"

using namespace lumbara;
using namespace lumbara::printer;
using lumbara::printer::testing::PtyPair;

namespace {

// The range covers NUL, carriage return, line feed and the XON and XOFF codes, which a terminal
// not in raw mode would translate, swallow or act on.
std::string everyByteValue(int rounds) {
  std::string bytes;
  for (int r = 0; r < rounds; ++r)
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}
}  // namespace

TEST(SerialPort, BytesArriveUnchangedAtAcceptedSpeeds) {
  for (std::uint32_t baud : {9600u, 230400u}) {
    PtyPair pty;
    std::string bytes = everyByteValue(12);  // 3072 bytes: three chunks
    std::string received;
    // A terminal pair buffers a limited amount, so something must read while the port is being
    // written, or the writer could stall.
    std::thread reader([&] { received = pty.readAll(bytes.size()); });
    // The spaces around the path check that it is trimmed before the port is opened.
    auto printed = printSerial(linuxSerialPlatform(), "  " + pty.path + " ", baud, bytes);
    // Joined before any assertion, because an early return with the thread still running would end
    // the program, and `received` may be read only once the thread is done.
    reader.join();
    ASSERT_TRUE(printed) << printed.error().message;
    EXPECT_EQ(received, bytes) << baud;
  }
}

TEST(SerialPort, RefusalsInTheirOrder) {
  PtyPair pty;
  struct Case {
    std::string path;
    std::uint32_t baud;
    std::string message;
  };
  // Each case shows which check wins. The first has both an empty path and a bad speed and gets
  // the path message; the third has a real port, so only the speed can be at fault; the last
  // passes both and fails on the missing device.
  for (const auto& c : std::vector<Case>{
           {"", 14400, "Pilih port serial dulu."},
           {"/dev/tty\x01", 9600, "Pilih port serial dulu."},
           {pty.path, 14400, "Kecepatan 14400; bukan kecepatan printer serial (umumnya 9600 atau 115200)."},
           {"/dev/ttyTIDAKADA9", 9600, "Port /dev/ttyTIDAKADA9 tidak ada. Colokkan kabelnya, lalu tekan Muat ulang."},
       }) {
    auto result = printSerial(linuxSerialPlatform(), c.path, c.baud, "x");
    ASSERT_FALSE(result) << c.path;
    EXPECT_EQ(result.error().message, c.message);
  }
}

TEST(SerialPort, OnlySerialLinesAreOpened) {
  // Files, memory devices, the controlling terminal and consoles answer exactly as a missing port:
  // nothing is opened, and the answer tells nothing about what the path is.
  for (std::string path : {"/etc/passwd", "/dev/null", "/dev/zero", "/dev/tty", "/dev/console", "/dev/ptmx",
                           "/dev/tty1", "/dev", "/proc/self/fd/0"}) {
    // 9600 is an accepted speed, so the path alone decides the refusal.
    auto result = printSerial(linuxSerialPlatform(), path, 9600, "x");
    ASSERT_FALSE(result) << path;
    EXPECT_EQ(result.error().message, "Port " + path + " tidak ada. Colokkan kabelnya, lalu tekan Muat ulang.");
  }
}

TEST(SerialPort, ThePortIsLeftAsItWasFound) {
  PtyPair pty;
  termios before{};
  tcgetattr(pty.slave, &before);
  // PtyPair starts out raw, much as the transport would leave it. Cooked flags, and a speed other
  // than the 115200 used for printing, make a missing restore visible.
  before.c_lflag |= ICANON | ECHO;  // a cooked terminal, as a login shell would leave it
  cfsetospeed(&before, B19200);
  tcsetattr(pty.slave, TCSANOW, &before);
  // Read back so that the comparison uses what the driver actually kept, not what was asked for.
  tcgetattr(pty.slave, &before);

  std::thread reader([&] { pty.readAll(3); });
  ASSERT_TRUE(printSerial(linuxSerialPlatform(), pty.path, 115200, "abc"));
  reader.join();

  termios after{};
  tcgetattr(pty.slave, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
  // Exclusive mode belongs to the terminal, which pty.slave keeps open, so closing the transport's
  // handle alone would not clear it. The ioctl shows this even for root, whose open succeeds
  // regardless.
  int exclusive = -1;
  ASSERT_EQ(ioctl(pty.slave, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0) << "others may open it again";
  // O_NOCTTY keeps the terminal from becoming the test's controlling terminal.
  int other = open(pty.path.c_str(), O_RDWR | O_NOCTTY);
  EXPECT_GE(other, 0);
  if (other >= 0) close(other);
}

TEST(SerialPort, APortHeldByAnotherProgramIsNotThere) {
  PtyPair pty;
  auto holder = linuxSerialPlatform().open(pty.path, 9600, std::chrono::seconds(3));
  ASSERT_TRUE(holder);
  auto second = printSerial(linuxSerialPlatform(), pty.path, 9600, "x");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message, "Port " + pty.path + " tidak ada. Colokkan kabelnya, lalu tekan Muat ulang.");
  // Destroys the open port inside the result, which releases the hold.
  holder->reset();
  std::thread reader([&] { pty.readAll(1); });
  EXPECT_TRUE(printSerial(linuxSerialPlatform(), pty.path, 9600, "x")) << "free again once released";
  reader.join();
}

TEST(SerialPort, ListingAnswersRecords) {
  auto ports = listSerialPorts(linuxSerialPlatform());
  ASSERT_TRUE(ports) << ports.error().message;
  // A machine without serial ports gives an empty list, which passes.
  for (const auto& port : *ports) {
    EXPECT_EQ(port.path.rfind("/dev/", 0), 0u) << port.path;
    EXPECT_FALSE(port.label.empty());
  }
}
