// The serial transport against a real pseudo-terminal pair.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <thread>

#include "serial_transport.hpp"

using namespace lumbara;
using namespace lumbara::printer;

namespace {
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
      if (poll(&waiter, 1, 1000) <= 0) break;
      ssize_t got = read(master, buffer, sizeof buffer);
      if (got <= 0) break;
      out.append(buffer, static_cast<std::size_t>(got));
    }
    return out;
  }
};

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
    std::thread reader([&] { received = pty.readAll(bytes.size()); });
    auto printed = printSerial(linuxSerialPlatform(), "  " + pty.path + " ", baud, bytes);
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
  auto notATty = printSerial(linuxSerialPlatform(), "/dev/null", 9600, "x");
  ASSERT_FALSE(notATty);
  EXPECT_EQ(
      notATty.error().message.rfind("Port /dev/null tidak bisa dibuka — mungkin sedang dipakai aplikasi lain: ", 0),
      0u);
}

TEST(SerialPort, APortHeldByAnotherProgramIsNotThere) {
  PtyPair pty;
  auto holder = linuxSerialPlatform().open(pty.path, 9600, std::chrono::seconds(3));
  ASSERT_TRUE(holder);
  auto second = printSerial(linuxSerialPlatform(), pty.path, 9600, "x");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message, "Port " + pty.path + " tidak ada. Colokkan kabelnya, lalu tekan Muat ulang.");
  holder->reset();
  std::thread reader([&] { pty.readAll(1); });
  EXPECT_TRUE(printSerial(linuxSerialPlatform(), pty.path, 9600, "x")) << "free again once released";
  reader.join();
}

TEST(SerialPort, ListingAnswersRecords) {
  auto ports = listSerialPorts(linuxSerialPlatform());
  ASSERT_TRUE(ports) << ports.error().message;
  for (const auto& port : *ports) {
    EXPECT_EQ(port.path.rfind("/dev/", 0), 0u) << port.path;
    EXPECT_FALSE(port.label.empty());
  }
}
