// The command layer with recording stand-ins for the devices: decoding, Base64, refusals, answers.
#include <gtest/gtest.h>

#include <cstring>
#include <future>

#include <fmt/format.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "printer_plugin.hpp"
#include "request_decoder.hpp"

using namespace lumbara;
using namespace lumbara::printer;

namespace {

// Collects the device calls in order. Commands may run on pool threads, so note takes the lock;
// the tests read calls directly, after call() has returned.
struct Recorder {
  std::vector<std::string> calls;
  std::mutex mutex;
  void note(std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
};

// Accepts any printer name and lets each step succeed, so a refusal seen in a test comes from the
// code above the platform.
struct FakeSpool final : SpoolPlatform {
  Recorder& log;
  explicit FakeSpool(Recorder& r) : log(r) {}
  // Not recorded, unlike open, so listing printers leaves the expected call sequences alone.
  Result<std::vector<SystemPrinter>> listPrinters() override {
    return std::vector<SystemPrinter>{{"Kasir", true}, {"Dapur", false}};
  }
  struct Job final : SpoolJob {
    Recorder& log;
    explicit Job(Recorder& r) : log(r) {}
    Result<void> startDocument(std::string_view n) override {
      log.note("doc " + std::string(n));
      return {};
    }
    // Also left out of the log, which is why the expected sequences go from "doc" straight to
    // "write" or "end".
    Result<void> startPage() override { return {}; }
    Result<void> write(std::string_view b) override {
      log.note("write " + std::string(b));
      return {};
    }
    Result<void> endDocument() override {
      log.note("end");
      return {};
    }
    // Recorded so that an unexpected abort would break the comparison of the calls.
    void abort() override { log.note("abort"); }
  };
  std::unique_ptr<SpoolJob> open(const std::string& name) override {
    log.note("open " + name);
    return std::make_unique<Job>(log);
  }
};

// Knows no host: resolve answers with an empty list. Both calls are logged, so a test can tell
// whether a request got as far as the network.
struct FakeNet final : NetPlatform {
  Recorder& log;
  explicit FakeNet(Recorder& r) : log(r) {}
  std::vector<NetAddress> resolve(const std::string& host, std::uint16_t) override {
    log.note("resolve " + host);
    return {};
  }
  Result<std::unique_ptr<NetConnection>> connect(const NetAddress&, std::chrono::milliseconds) override {
    log.note("connect");
    return fail(ErrorCategory::Offline, "no answer");
  }
};

// Fails on both calls. The text from listPorts is expected again at the end of the message a user
// sees, while open gives NotFound without a text.
struct FakeSerial final : SerialPlatform {
  Recorder& log;
  explicit FakeSerial(Recorder& r) : log(r) {}
  Result<std::vector<SerialPortInfo>> listPorts() override { return fail(ErrorCategory::Unavailable, "udev mati"); }
  Result<std::unique_ptr<SerialPort>> open(const std::string& path, std::uint32_t, std::chrono::milliseconds) override {
    log.note("open " + path);
    return fail(ErrorCategory::NotFound, "");
  }
};

// Runs commands through a real bridge and worker pool, with just the devices replaced.
class PrinterCommands : public ::testing::Test {
 protected:
  // Registration waits for the body, when the bridge, the fakes and the pool all exist.
  PrinterCommands() : spool(log), net(log), serial(log) {
    registerPrinterPlugin(bridge, PrinterPlatforms{spool, net, serial}, workers);
  }
  // Turns the callback style of the bridge into a plain return value by blocking until the answer
  // arrives, on whichever thread that happens.
  Result<Json> call(const std::string& command, const Json& args) {
    // Shared with the callback, because get() can return while the answering thread is still
    // inside set_value; the promise must outlive that call.
    auto promise = std::make_shared<std::promise<Result<Json>>>();
    bridge.dispatch("main", "plugin:printer|" + command, args,
                    [promise](Result<Json> result) { promise->set_value(std::move(result)); });
    return promise->get_future().get();
  }
  // Success becomes "ok", so a command that wrongly succeeds shows up as a text mismatch.
  std::string errorOf(const std::string& command, const Json& args) {
    auto result = call(command, args);
    return result ? "ok" : result.error().message;
  }

  host::Permissions permissions = host::Permissions::defaults();
  // Built from permissions, so it has to be declared after it; members are initialised in the
  // order of declaration.
  host::Bridge bridge{permissions};
  // Declared before the fakes, which keep a reference to it.
  Recorder log;
  FakeSpool spool;
  FakeNet net;
  FakeSerial serial;
  WorkerPool workers{2};  // last: its jobs finish before the fakes go
};

// Wraps the fields the way the commands expect them, under a single "payload" key.
Json payload(Json fields) { return Json{{"payload", std::move(fields)}}; }

}  // namespace

TEST_F(PrinterCommands, RequestsDecodeStrictlyBeforeAnyDeviceIsTouched) {
  struct Case {
    std::string command;
    Json args;
    std::string message;
  };
  // Number cases sit outside the type's range or have the wrong form: 70000 is above 65535, the
  // largest u16, and 2147483648 is one more than the largest i32. 9100.5 and "9100" are refused
  // rather than converted.
  for (const auto& c : std::vector<Case>{
           {"print_spool", Json::object(), "missing field `payload`"},
           {"print_spool", Json{{"payload", "x"}}, "invalid type: string \"x\", expected struct SpoolPrintRequest"},
           {"print_spool", payload({{"data", ""}}), "missing field `queue`"},
           {"print_spool", payload({{"queue", 5}, {"data", ""}}), "invalid type: integer `5`, expected a string"},
           {"print_lan", payload({{"host", "192.168.1.50"}, {"port", 70000}, {"data", ""}}),
            "invalid value: integer `70000`, expected u16"},
           {"print_lan", payload({{"host", "192.168.1.50"}, {"port", 9100.5}, {"data", ""}}),
            "invalid type: floating point `9100.5`, expected u16"},
           {"print_lan", payload({{"host", "192.168.1.50"}, {"port", "9100"}, {"data", ""}}),
            "invalid type: string \"9100\", expected u16"},
           {"print_serial", payload({{"path", "/dev/ttyS0"}, {"baud", -9600}, {"data", ""}}),
            "invalid value: integer `-9600`, expected u32"},
           {"print_usb", payload({{"vendorId", 2147483648LL}, {"productId", 1}, {"data", ""}}),
            "invalid value: integer `2147483648`, expected i32"},
           {"print_page", payload({{"jobName", "Laporan"}}), "missing field `landscape`"},
           // Bad Base64 is reported before the target fields are looked at.
           {"print_spool", payload({{"queue", ""}, {"data", "A"}}), "Data cetak rusak (bukan base64)."},
           {"print_lan", payload({{"host", ""}, {"port", 0}, {"data", "QUJD RA=="}}),
            "Data cetak rusak (bukan base64)."},
       })
    EXPECT_EQ(errorOf(c.command, c.args), c.message) << c.command << " " << c.args.dump();
  // One log serves all the cases, so this single check covers them together.
  EXPECT_TRUE(log.calls.empty());
}

// Valid arguments get the refusal and wrong ones a decoding error, which shows that decoding comes
// first. A productId of -1 is valid here, as the field is a signed number.
TEST_F(PrinterCommands, PhoneEditionCommandsDecodeThenRefuse) {
  const std::string refused = "Printer Bluetooth dan USB hanya tersedia di aplikasi Android.";
  for (const auto& [command, args] : std::vector<std::pair<std::string, Json>>{
           {"print", payload({{"address", "00:11:22:33:44:55"}, {"data", ""}})},
           {"print_usb", payload({{"vendorId", 1155}, {"productId", -1}, {"data", "QQ=="}})},
           {"request_usb_permission", payload({{"vendorId", 1}, {"productId", 2}})},
           {"print_page", payload({{"jobName", "Nota"}, {"landscape", false}})},
           {"list_devices", Json::object()},
           {"list_usb_devices", Json::object()}})
    EXPECT_EQ(errorOf(command, args), refused) << command;
  EXPECT_EQ(errorOf("print", payload({{"address", 7}, {"data", ""}})), "invalid type: integer `7`, expected a string");
}

TEST_F(PrinterCommands, PrintsDeliverDecodedBytesAndListsAnswerRecords) {
  // "SGFsbw==" decodes to "Halo". The spaces and the line break around the name are gone by the
  // time open is logged.
  EXPECT_EQ(*call("print_spool", payload({{"queue", "  Kasir\n"}, {"data", "SGFsbw=="}})), nullptr);
  EXPECT_EQ(*call("print_spool", payload({{"queue", "Kasir"}, {"data", ""}})), nullptr) << "zero bytes are a job";
  // Both prints share this log. The second has no "write" because zero bytes make no chunk, yet
  // its document is still started and ended.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"open Kasir", "doc Lumbara", "write Halo", "end", "open Kasir",
                                                 "doc Lumbara", "end"}));
  EXPECT_EQ(
      *call("list_system_printers", Json::object()),
      (Json{{"printers", {{{"name", "Kasir"}, {"isDefault", true}}, {{"name", "Dapur"}, {"isDefault", false}}}}}));
  // The part after the colon is the text from FakeSerial.
  EXPECT_EQ(errorOf("list_serial_ports", Json::object()), "Daftar port serial tidak bisa dibaca: udev mati");
  // 9601 decodes, then the transport refuses the speed; an empty name goes first.
  EXPECT_EQ(errorOf("print_serial", payload({{"path", "/dev/ttyUSB0"}, {"baud", 9601}, {"data", ""}})),
            "Kecepatan 9601; bukan kecepatan printer serial (umumnya 9600 atau 115200).");
  EXPECT_EQ(errorOf("print_serial", payload({{"path", " "}, {"baud", 9601}, {"data", ""}})), "Pilih port serial dulu.");
  // Port 0 fits a u16 and so decodes; the range check after decoding refuses it.
  EXPECT_EQ(errorOf("print_lan", payload({{"host", "192.168.1.50"}, {"port", 0}, {"data", ""}})),
            "Port printer harus antara 1 dan 65535 (umumnya 9100).");
}

// Accepts exactly one spelling for each byte string, so missing padding, white space, the URL
// alphabet and leftover bits are all errors.
TEST(Base64, StrictStandardAlphabetWithPadding) {
  struct Case {
    std::string text;
    std::optional<std::string> bytes;
  };
  // "QQ==" holds 010000 010000: the first eight bits are "A" and the other four are zero. "QR=="
  // ends in 0001 instead, so it is refused. The "AP8=" case gives its length of 2 because the text
  // starts with a zero byte, which would otherwise end it.
  for (const auto& c : std::vector<Case>{{"", ""},
                                         {"QQ==", "A"},
                                         {"QUI=", "AB"},
                                         {"QUJD", "ABC"},
                                         {"AP8=", std::string("\0\xff", 2)},
                                         {"+/+/", "\xfb\xff\xbf"},
                                         {"A", std::nullopt},
                                         {"QQ", std::nullopt},
                                         {"QQ=", std::nullopt},
                                         {"Q===", std::nullopt},
                                         {"QR==", std::nullopt},  // unused bits set
                                         {"QQ==QQ==", std::nullopt},
                                         {"QU I", std::nullopt},
                                         {"QUJD\n", std::nullopt},
                                         {"-_-_", std::nullopt},
                                         {"QU=D", std::nullopt}}) {
    auto decoded = decodeBase64(c.text);
    if (c.bytes) {
      // Stops the test here, since the next line reads the decoded value.
      ASSERT_TRUE(decoded) << c.text;
      EXPECT_EQ(*decoded, *c.bytes) << c.text;
    } else {
      ASSERT_FALSE(decoded) << c.text;
      EXPECT_EQ(decoded.error().message, "Data cetak rusak (bukan base64).");
    }
  }
}

TEST(PrinterRules, SpoolNames) {
  EXPECT_FALSE(spoolNameProblem(std::string(256, 'a')));
  EXPECT_EQ(spoolNameProblem(std::string(257, 'a')),
            "\"" + std::string(257, 'a') + "\" bukan nama printer sistem yang sah.");
  // 128 + 2 + 127 bytes make 257, though the text has 256 characters, so this shows that the limit
  // counts bytes.
  EXPECT_TRUE(spoolNameProblem(std::string(128, 'a') + "\xc3\xa9" + std::string(127, 'a'))) << "257 bytes of UTF-8";
  // The last two hold code points 127 and 133; C2 85 is the two-byte form of the latter.
  for (const char* bad : {"-Kasir", "Kas\tir", "Kasir\x7f", "Kasir\xc2\x85"}) EXPECT_TRUE(spoolNameProblem(bad)) << bad;
}

TEST(PrinterRules, LanHostsAndTheShopsNetwork) {
  // A colon is accepted in an IPv6 address, with or without brackets, but not as a port after an
  // IPv4 address.
  for (const char* ok : {"192.168.1.50", "[fe80::1]", "fe80::1", "printer-dapur.local", "10.0.0.7"})
    EXPECT_FALSE(lanHostProblem(ok)) << ok;
  for (const char* bad :
       {"192.168.1.50:9100", "http://192.168.1.50/", "admin@192.168.1.50", "192.168 .1.50", "[]", "a\x01"})
    EXPECT_EQ(lanHostProblem(bad),
              fmt::format("\"{}\" bukan alamat printer. Tulis alamat IP saja, mis. 192.168.1.50.", bad));

  // Builds an address from text without a resolver. v4 and v6 are two views of the same storage;
  // IPv4 is tried first, and the family is set to match the form that parsed.
  auto address = [](const char* text) {
    NetAddress a;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&a.storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&a.storage);
    if (inet_pton(AF_INET, text, &v4->sin_addr) == 1)
      v4->sin_family = AF_INET;
    else if (inet_pton(AF_INET6, text, &v6->sin6_addr) == 1)
      v6->sin6_family = AF_INET6;
    return a;
  };
  // Includes both ends of the shared ranges, 172.16 to 172.31 and 100.64 to 100.127, and a private
  // IPv4 address written in IPv6 form.
  for (const char* local : {"192.168.1.50", "10.1.2.3", "172.16.0.1", "172.31.255.255", "100.64.0.1", "100.127.255.255",
                            "169.254.10.10", "fe80::1", "fd12:3456::1", "::ffff:192.168.0.9"})
    EXPECT_TRUE(isLocalNetworkAddress(address(local))) << local;
  for (const char* outside :
       {"127.0.0.1", "8.8.8.8", "100.128.0.1", "172.32.0.1", "::1", "2001:db8::1", "::ffff:8.8.8.8", "0.0.0.0"})
    EXPECT_FALSE(isLocalNetworkAddress(address(outside))) << outside;
}

TEST(PrinterRules, NamesResolvingOutsideTheShopAreRefusedWithoutConnecting) {
  // Resolves through the real system but counts connection attempts instead of making them, so the
  // test can prove that refusal comes before connecting.
  struct Resolver final : NetPlatform {
    int connects = 0;
    std::vector<NetAddress> resolve(const std::string& host, std::uint16_t port) override {
      return posixNetPlatform().resolve(host, port);
    }
    Result<std::unique_ptr<NetConnection>> connect(const NetAddress&, std::chrono::milliseconds) override {
      ++connects;
      return fail(ErrorCategory::Offline, "no answer");
    }
  } resolver;
  for (const char* host : {"localhost", "127.0.0.1", "8.8.8.8", "[::1]"}) {
    auto result = printLan(resolver, host, 9100, "x");
    ASSERT_FALSE(result);
    // The message shows the host without brackets: "[::1]" has five characters, so three are taken
    // from position 1, giving "::1".
    std::string bare = host[0] == '[' ? std::string(host).substr(1, std::strlen(host) - 2) : host;
    EXPECT_EQ(result.error().message,
              "\"" + bare + "\" bukan alamat di jaringan toko. Printer LAN harus beralamat lokal, mis. 192.168.1.50.");
  }
  EXPECT_EQ(resolver.connects, 0);
  // Names under .invalid are reserved and do not resolve, so this takes the path for an unknown
  // host.
  EXPECT_EQ(printLan(resolver, "tidak-ada.invalid", 9100, "").error().message,
            "Alamat printer \"tidak-ada.invalid\" tidak dikenal di jaringan ini.");
  EXPECT_EQ(printLan(resolver, " \t", 9100, "").error().message, "Alamat IP printer masih kosong.");
}

// USB labels join the names that are present with the two ids, each as four lower-case hex digits,
// so 0x0403 appears as 0403.
TEST(PrinterRules, SerialLabels) {
  SerialPortInfo ftdi{"/dev/ttyUSB0", SerialPortInfo::Kind::Usb, 0x0403, 0x6001, "FTDI", "USB Serial Port (COM3)"};
  EXPECT_EQ(serialPortLabel(ftdi), "FTDI USB Serial Port (COM3) · USB 0403:6001");
  // A product of one space counts as missing, so the label falls back to plain "USB" before the
  // ids.
  SerialPortInfo bare{"/dev/ttyUSB0", SerialPortInfo::Kind::Usb, 0x0403, 0x6001, "", " "};
  EXPECT_EQ(serialPortLabel(bare), "USB · 0403:6001");
  SerialPortInfo productOnly{"/dev/ttyACM0", SerialPortInfo::Kind::Usb, 0x1a86, 0x7523, "", " USB2.0-Ser! "};
  EXPECT_EQ(serialPortLabel(productOnly), "USB2.0-Ser! · USB 1a86:7523");
  // Ports other than USB are labelled by kind alone; neither the path nor the ids appear.
  EXPECT_EQ(serialPortLabel({"/dev/ttyS4", SerialPortInfo::Kind::Pci}), "Port serial (PCI)");
  EXPECT_EQ(serialPortLabel({"/dev/rfcomm0", SerialPortInfo::Kind::Bluetooth}), "Bluetooth");
  EXPECT_EQ(serialPortLabel({"/dev/ttyS0", SerialPortInfo::Kind::Other}), "Port serial");
}
