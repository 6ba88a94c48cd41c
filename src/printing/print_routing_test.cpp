/*
 * Pins down the text rules around printers: how addresses are parsed and described, how typed LAN
 * input is refused, how stored lists are repaired, and how route, drawer and failure texts are
 * chosen. The cases use literal values and need no printer, store or event loop. The expected
 * Indonesian sentences are compared in full, so changing a message in the code means changing it
 * here too.
 */
#include "printing/print_routing.hpp"

#include <gtest/gtest.h>

#include "printing/printer_address.hpp"
#include "printing/printer_prefs.hpp"

using namespace lumbara;

TEST(PrinterAddress, ReadsEveryTransportAndFallsBackToBluetooth) {
  // The port is split off at the last colon, so the colons inside the IPv6 host survive, and the
  // brackets are dropped from the stored host.
  auto lan = printerTarget("tcp:[fe80::1]:9100");
  EXPECT_EQ(lan.transport, "tcp");
  EXPECT_EQ(lan.host, "fe80::1");
  EXPECT_EQ(lan.port, 9100);
  auto serial = printerTarget("serial:COM3:9600");
  EXPECT_EQ(serial.transport, "serial");
  EXPECT_EQ(serial.path, "COM3");
  EXPECT_EQ(serial.baud, 9600);
  EXPECT_EQ(printerTarget("serial:/dev/ttyUSB0:115200").path, "/dev/ttyUSB0");
  EXPECT_EQ(printerTarget("spool:Kasir Depan").queue, "Kasir Depan");
  EXPECT_EQ(printerTarget("usb:1155:22304").vendorId, 1155);
  // Malformed addresses with a known prefix are Bluetooth addresses, kept whole.
  for (const char* odd : {"tcp:192.168.1.50:0", "tcp:192.168.1.50:70000", "tcp::9100", "spool:", "serial:COM3",
                          "usb:12:ab", "66:22:B1:00:00:01"}) {
    // Each text breaks one rule: port 0, port above 65535, empty host, empty queue, no baud, a
    // product id with letters. The last one simply has no known prefix.
    auto target = printerTarget(odd);
    EXPECT_EQ(target.transport, "bluetooth") << odd;
    EXPECT_EQ(target.address, odd);
  }

  // USB ids are stored in decimal but shown as four hex digits: 1155 is 0x0483 and 22304 is
  // 0x5720.
  EXPECT_EQ(describeTarget("usb:1155:22304"), "USB 0483:5720");
  EXPECT_EQ(describeTarget("tcp:[fe80::1]:9100"), "LAN [fe80::1]:9100");
  EXPECT_EQ(describeTarget("tcp:192.168.1.50:9100"), "LAN 192.168.1.50:9100");
  EXPECT_EQ(describeTarget("spool:Kasir"), "Printer sistem · Kasir");
  EXPECT_EQ(describeTarget("serial:COM3:9600"), "Serial COM3 · 9600 bps");
  // Brackets are added because the host contains a colon; without them the host and port would run
  // together.
  EXPECT_EQ(tcpAddress("fe80::1", 9101), "tcp:[fe80::1]:9101");
}

TEST(PrinterAddress, LanInputIsCheckedBeforeSaving) {
  auto plain = parseLanInput(" 192.168.1.50:9100 ");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->host, "192.168.1.50");
  EXPECT_EQ(plain->port, 9100);
  EXPECT_EQ(plain->address, "tcp:192.168.1.50:9100");
  EXPECT_EQ(plain->name, "Printer LAN 192.168.1.50");
  auto v6 = parseLanInput("[fe80::1]:9101");
  ASSERT_TRUE(v6);
  EXPECT_EQ(v6->host, "fe80::1");
  EXPECT_EQ(v6->port, 9101);
  // More than one colon without brackets means the whole text is a host, so the port stays at the
  // default 9100 and the address gains brackets.
  EXPECT_EQ(parseLanInput("fe80::1")->address, "tcp:[fe80::1]:9100");
  EXPECT_EQ(parseLanInput("printer-kasir.lan")->port, 9100);

  struct Refusal {
    const char* input;
    const char* message;
  };
  // The rows follow the order of the checks: blank input, then scheme, slash or space, then the
  // port, and the host last. An input with several mistakes therefore shows the message of the
  // earliest check.
  for (const auto& [input, message] : std::vector<Refusal>{
           {"  ", "Isi alamat IP printer, mis. 192.168.1.50."},
           {"http://192.168.1.50/", "Tulis alamat IP saja, mis. 192.168.1.50 atau 192.168.1.50:9100."},
           {"192.168.1.50 9100", "Tulis alamat IP saja, mis. 192.168.1.50 atau 192.168.1.50:9100."},
           {"192.168.1.50:port", "Port printer harus angka, umumnya 9100."},
           {"192.168.1.50:70000", "Port printer harus antara 1 dan 65535 (umumnya 9100)."},
           {"[fe80::1]:0", "Port printer harus antara 1 dan 65535 (umumnya 9100)."},
           {"192.168.1", "\"192.168.1\" bukan alamat IP yang lengkap, mis. 192.168.1.50."},
           {"192.168.1.256", "\"192.168.1.256\" bukan alamat IP yang lengkap, mis. 192.168.1.50."},
           {"-kasir.lan", "\"-kasir.lan\" bukan alamat printer yang sah."},
           {"kasir_1", "\"kasir_1\" bukan alamat printer yang sah."},
       }) {
    auto parsed = parseLanInput(input);
    // This must stop the test on failure, since the next line reads error(), which is not valid on
    // a result holding a value.
    ASSERT_FALSE(parsed) << input;
    EXPECT_EQ(parsed.error().message, message) << input;
  }
}

TEST(PrinterPrefs, StoredListsAreReadLeniently) {
  auto printers = printerListOf(Json::parse(R"([
    {"address": "tcp:10.0.0.5:9100", "name": "Kasir", "otomatis": true, "columns": 42, "drawer": "tunai", "drawerPin": 1},
    {"address": "tcp:10.0.0.5:9100", "name": "Kembar"},
    {"address": ""}, {"name": "tanpa alamat"}, 7,
    {"address": "spool:Dapur", "name": 12, "otomatis": "ya", "columns": "48", "drawer": "kadang", "drawerPin": 2}
  ])"));
  // Six entries go in and two survive: the repeated address, the empty address, the missing
  // address and the bare 7 are dropped. The size is asserted first because the lines below index
  // into the list.
  ASSERT_EQ(printers.size(), 2u);
  EXPECT_EQ(printers[0].name, "Kasir") << "the first of two entries with one address stays";
  EXPECT_TRUE(printers[0].otomatis);
  EXPECT_EQ(printers[0].columns, 42);
  EXPECT_EQ(printers[0].drawer, "tunai");
  EXPECT_EQ(printers[0].drawerPin, 1);
  // A numeric name is turned into text, whereas the other unusable values of this entry fall back:
  // "ya" to false, "48" to no columns, "kadang" to "off" and pin 2 to 0.
  EXPECT_EQ(printers[1].name, "12");
  EXPECT_FALSE(printers[1].otomatis);
  EXPECT_FALSE(printers[1].columns);
  EXPECT_EQ(printers[1].drawer, "off");
  EXPECT_EQ(printers[1].drawerPin, 0);
  EXPECT_EQ(printerListOf(Json::parse(R"({"address": "spool:Kasir"})")).size(), 1u) << "a single object";
  EXPECT_TRUE(printerListOf(Json("rusak")).empty());

  // With a chosen address that is no longer saved, the first printer is active; the drawer printer
  // is the active one when it has a drawer, else the first that has.
  EXPECT_EQ(activePrinterOf(printers, std::string("spool:Dapur"))->address, "spool:Dapur");
  EXPECT_EQ(activePrinterOf(printers, std::string("spool:Hilang"))->address, "tcp:10.0.0.5:9100");
  EXPECT_FALSE(activePrinterOf({}, std::nullopt));
  // The chosen printer has its drawer "off", so the search moves on to the first entry, whose
  // drawer is "tunai".
  EXPECT_EQ(drawerPrinterOf(printers, std::string("spool:Dapur"))->address, "tcp:10.0.0.5:9100");
  printers[0].drawer = "off";
  EXPECT_FALSE(drawerPrinterOf(printers, std::nullopt));
}

TEST(PrinterPrefs, PickingAPrinterReplacesTheActiveOneOrAdds) {
  std::vector<PrinterProfile> saved{{"spool:Kasir", "Kasir"}, {"tcp:10.0.0.5:9100", "LAN"}};
  PrinterProfile picked{"serial:/dev/ttyS0:9600", "Serial"};
  // With adding false the pick takes the slot of the active printer, index 1 here, so the list
  // keeps its length and order.
  auto replaced = withPickedPrinter(saved, std::string("tcp:10.0.0.5:9100"), picked, false);
  ASSERT_EQ(replaced.size(), 2u);
  EXPECT_EQ(replaced[1].address, "serial:/dev/ttyS0:9600");
  EXPECT_EQ(withPickedPrinter(saved, std::string("spool:Kasir"), picked, true).size(), 3u);
  // With no active printer to replace, the pick is added even though adding is false.
  EXPECT_EQ(withPickedPrinter({}, std::nullopt, picked, false).size(), 1u);
  PrinterProfile again{"spool:Kasir", "Ganti nama"};
  EXPECT_EQ(withPickedPrinter(saved, std::string("tcp:10.0.0.5:9100"), again, false)[0].name, "Kasir")
      << "a saved address is left as it was";
}

TEST(PrintRouting, RoutesDrawerAndFailureTexts) {
  // The arguments are, in order: bridge available, dialog available, printer saved, thermal paper.
  EXPECT_EQ(strukRoute(false, true, true, true), "sheet");
  EXPECT_EQ(strukRoute(true, true, true, true), "device");
  EXPECT_EQ(strukRoute(true, true, false, true), "sheet") << "thermal without a saved printer: the dialog";
  EXPECT_EQ(strukRoute(true, true, true, false), "sheet") << "A5 with a saved printer: the dialog";
  EXPECT_EQ(strukRoute(true, false, false, true), "no-printer");
  EXPECT_EQ(strukRoute(true, false, true, false), "sheet-paper");

  EXPECT_TRUE(drawerWanted("selalu", false));
  EXPECT_TRUE(drawerWanted("tunai", true));
  EXPECT_FALSE(drawerWanted("tunai", false));
  EXPECT_FALSE(drawerWanted("off", true));

  PrinterProfile pin5{"spool:Kasir"};
  pin5.drawerPin = 1;
  // The length 5 is given explicitly because the pin byte is zero and would otherwise end the
  // string after two characters.
  EXPECT_EQ(drawerKickBytes(PrinterProfile{"spool:Kasir"}), std::string("\x1bp\x00\x19\x7d", 5));
  // Pin 1 changes only the third byte, and the document follows the pulse. The X is not a hex
  // digit, so the \x7d escape ends before it.
  EXPECT_EQ(withDrawerKick(pin5, "X"), std::string("\x1bp\x01\x19\x7dX", 6));

  EXPECT_EQ(printerErrorMessage(Json("Printer \"Kasir\" tidak ditemukan di CUPS. Muat ulang daftar printer.")),
            "Printer \"Kasir\" tidak ditemukan di CUPS. Muat ulang daftar printer.");
  EXPECT_EQ(printerErrorMessage(Json{{"message", "Kabel lepas"}}), "Kabel lepas");
  // Blank text, null, a number and an object without a message carry nothing to show, so the
  // fallback sentence appears.
  for (const Json& unhelpful : {Json(""), Json("  "), Json(), Json(42), Json::object()})
    EXPECT_EQ(printerErrorMessage(unhelpful), PRINTER_TIDAK_MENJAWAB) << unhelpful.dump();
}
