// The network transport against test hosts in a network namespace this test creates: a veth pair
// on a private test subnet, a listener inside the namespace. Needs root; skipped elsewhere.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <fmt/format.h>

#include "lan_transport.hpp"

using namespace lumbara;
using namespace lumbara::printer;

namespace {

// Returns 0 when the command succeeds; its output is dropped to keep the test log readable.
int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Builds the network in the constructor and removes it in the destructor. The host end has address
// .1, the printer end .2, and .3 belongs to nobody.
class TestNetwork {
 public:
  TestNetwork() {
    // Gives 20 to 219, a valid address part: process 1234 gets 34 + 20 = 54 and so the subnet
    // 10.213.54.
    int id = getpid() % 200 + 20;
    name_ = fmt::format("lumbara-test-{}", getpid());
    // Linux limits interface names to 15 characters; the remainder keeps these to eight at most.
    hostSide_ = fmt::format("lbh{}", getpid() % 100000);
    printerSide_ = fmt::format("lbp{}", getpid() % 100000);
    subnet_ = fmt::format("10.213.{}", id);
    ok_ = getuid() == 0 && run("ip netns add " + name_) == 0;
    if (!ok_) return;
    // The order matters, and the chain stops at the first failure. The printer end moves into the
    // namespace before it gets its address, because a move drops addresses already set.
    ok_ = run(fmt::format("ip link add {} type veth peer name {}", hostSide_, printerSide_)) == 0 &&
          run(fmt::format("ip link set {} netns {}", printerSide_, name_)) == 0 &&
          run(fmt::format("ip addr add {}.1/24 dev {}", subnet_, hostSide_)) == 0 &&
          run(fmt::format("ip link set {} up", hostSide_)) == 0 &&
          run(fmt::format("ip -n {} addr add {}.2/24 dev {}", name_, subnet_, printerSide_)) == 0 &&
          run(fmt::format("ip -n {} link set {} up", name_, printerSide_)) == 0 &&
          run(fmt::format("ip -n {} link set lo up", name_)) == 0;
  }
  ~TestNetwork() {
    run("ip netns del " + name_);  // takes the veth pair with it
    // Needed when setup stopped before the printer end was moved, since deleting the namespace
    // then leaves the pair behind. Otherwise it fails harmlessly, and the result is ignored.
    run("ip link del " + hostSide_);
  }
  bool ok() const { return ok_; }
  std::string printer() const { return subnet_ + ".2"; }
  std::string absent() const { return subnet_ + ".3"; }

  // A printer inside the namespace: accepts `connections` connections on `port` and reports what
  // each sent through a pipe (length, then bytes).
  pid_t startPrinter(int port, int connections, int reportFd) const {
    // The parent returns with the child's id. The child leaves through _exit on each path, so it
    // neither runs the remaining tests nor destroys the network it inherited.
    pid_t child = fork();
    if (child != 0) return child;
    int ns = open(("/var/run/netns/" + name_).c_str(), O_RDONLY);
    // Affects just the child. Sockets it creates after this belong to the namespace, so this has
    // to come before socket().
    if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) _exit(2);
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, printer().c_str(), &address.sin_addr);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 4) != 0)
      _exit(3);
    // Sent once listen has succeeded, so a parent that waits for this byte can connect without
    // racing the child.
    char ready = 'r';
    if (write(reportFd, &ready, 1) != 1) _exit(4);
    static char buffer[1 << 20];
    for (int i = 0; i < connections; ++i) {
      int peer = accept(listener, nullptr, nullptr);
      std::uint32_t length = 0;
      // Reads until the sender closes the connection, which is what marks the end of a print.
      for (ssize_t got; (got = read(peer, buffer + length, sizeof buffer - length)) > 0;)
        length += static_cast<std::uint32_t>(got);
      close(peer);
      // The length goes first because a pipe keeps no message borders. An empty print is reported
      // as a bare length of 0.
      if (write(reportFd, &length, sizeof length) != sizeof length || write(reportFd, buffer, length) != length)
        _exit(5);
    }
    _exit(0);
  }

 private:
  std::string name_, hostSide_, printerSide_, subnet_;
  bool ok_ = false;
};

// Reads one report written by startPrinter. A pipe may hand over fewer bytes than asked for, hence
// the loop; the bracketed texts make a failed read show up in the comparison.
std::string readReport(int fd) {
  std::uint32_t length = 0;
  if (read(fd, &length, sizeof length) != sizeof length) return "<no report>";
  std::string bytes(length, '\0');
  for (std::size_t done = 0; done < length;) {
    ssize_t got = read(fd, bytes.data() + done, length - done);
    if (got <= 0) return "<short report>";
    done += static_cast<std::size_t>(got);
  }
  return bytes;
}

}  // namespace

TEST(LanPrinter, DeliversRefusesAndTimesOutAgainstTestHosts) {
  TestNetwork network;
  if (!network.ok()) GTEST_SKIP() << "network namespaces cannot be created here (needs root and iproute2)";

  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  // Two connections match the two successful prints below; a third would find no listener.
  pid_t printer = network.startPrinter(9100, 2, pipeFds[1]);
  char ready;
  ASSERT_EQ(read(pipeFds[0], &ready, 1), 1);

  std::string bytes;
  // 7 and 256 share no factor, so each run of 256 bytes holds all byte values, zero included.
  for (int i = 0; i < 5000; ++i) bytes.push_back(static_cast<char>(i * 7));
  auto delivered = printLan(posixNetPlatform(), network.printer(), 9100, bytes);
  ASSERT_TRUE(delivered) << delivered.error().message;
  EXPECT_EQ(readReport(pipeFds[0]), bytes);

  // The spaces around the address also check that the host is trimmed.
  auto empty = printLan(posixNetPlatform(), " " + network.printer() + " ", 9100, "");
  ASSERT_TRUE(empty) << empty.error().message;
  EXPECT_EQ(readReport(pipeFds[0]), "") << "zero bytes still connect";
  // The child ends by itself after its second connection, so this wait returns.
  waitpid(printer, nullptr, 0);
  close(pipeFds[0]);
  close(pipeFds[1]);

  // The host is up but nothing listens on 9101, so its kernel rejects the connection at once.
  auto refused = printLan(posixNetPlatform(), network.printer(), 9101, "x");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            fmt::format("Printer {}:9101 menolak sambungan. Periksa nomor port (umumnya 9100).", network.printer()));

  LanTimeouts quick;
  // Nobody answers at the absent address, so the short limit keeps the test from waiting for the
  // default timeout.
  quick.connect = std::chrono::milliseconds(800);
  auto silent = printLan(posixNetPlatform(), network.absent(), 9100, "x", quick);
  ASSERT_FALSE(silent);
  EXPECT_EQ(
      silent.error().message,
      fmt::format("Printer {}:9100 tidak menjawab. Pastikan printer menyala dan satu jaringan dengan perangkat ini.",
                  network.absent()));
}
