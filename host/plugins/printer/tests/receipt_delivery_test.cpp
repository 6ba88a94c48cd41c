// A stored sale's receipt through the whole way: the core's print request, served on its own by the
// printer plugin's real transports (a pseudo-terminal serial printer, a private CUPS raw queue), the
// bytes arriving equal to the receipt composed for that sale, the drawer pulse in front on cash.
#include <gtest/gtest.h>

#include <future>

#include "app/core.hpp"
#include "base/base64.hpp"
#include "base/money.hpp"
#include "base/test_support.hpp"
#include "device/credential.hpp"
#include "printer_devices.hpp"
#include "printer_plugin.hpp"
#include "printing/escpos.hpp"
#include "printing/printer_address.hpp"
#include "store/replica_store.hpp"

using namespace lumbara;
using namespace lumbara::printer;
using lumbara::printer::testing::PrivateCups;
using lumbara::printer::testing::PtyPair;

namespace {

// Runs a real core against the real printer plugin inside the test process, with a Bridge between
// them and no window. Host calls made by the core travel through the same permission check and
// dispatch as calls from a page.
class Counter {
 public:
  Counter() {
    registerPrinterPlugin(bridge_, systemPrinterPlatforms(), workers_);
    // The calls claim to come from "main" because that is the window the default permissions list.
    // For example, the command print_serial becomes plugin:printer|print_serial.
    PrinterHostCall host = [this](std::string_view command, const Json& args, PrinterHostReply reply) {
      bridge_.dispatch("main", fmt::format("plugin:printer|{}", command), args, std::move(reply));
    };
    auto core = Core::create({dir_.path(), "", 1, nullptr, host});
    if (!core) throw std::runtime_error(core.error().message);
    core_ = std::move(*core);
    expectOk("openReplica", Json::array({"t1"}));
    // The credential is written into the replica that openReplica has just opened, so that call
    // must come first. The write runs on the core's loop, and get() holds the constructor until it
    // has finished.
    Result<void> credential = core_->loop()
                                  .invoke([this] {
                                    return core_->replicas().getOpenReplica()->write([](ReplicaTx& tx) {
                                      setDeviceCredential(tx, DeviceCredential{"d1", "rahasia", 2, "Kasir"});
                                    });
                                  })
                                  .get();
    if (!credential) throw std::runtime_error(credential.error().message);
  }

  Result<Json> call(std::string_view name, const Json& args = Json::array()) {
    // The reply may come from another thread. The promise can live on this stack frame because
    // get() does not return before the answer is set, and it accepts one answer only.
    std::promise<Result<Json>> answer;
    core_->commands().dispatch(name, args, [&](Result<Json> result) { answer.set_value(std::move(result)); });
    return answer.get_future().get();
  }
  Json expectOk(std::string_view name, const Json& args = Json::array()) {
    auto answer = call(name, args);
    // A failure is recorded without stopping the test, and the caller then goes on with a null
    // value. The error is read only when the expectation fails.
    EXPECT_TRUE(answer) << name << ": " << answer.error().message;
    return answer ? *answer : Json();
  }

  // A sale of sugar and tea paid by `method`, stored the way checkout stores it.
  std::string sell(const std::string& method) {
    // Two bags of sugar at 14,500 and one tea at 6,000 make 35,000, exactly the amount paid. Any
    // change is therefore given later, with the print request.
    Json request = {{"cashierId", "u1"},
                    {"notaPrefix", "TSC"},
                    {"items", Json::array({Json{{"name", "Gula Pasir 1 kg"}, {"qty", 2}, {"price", 14500}},
                                           Json{{"name", "Teh Celup Sariwangi"}, {"qty", 1}, {"price", 6000}}})},
                    {"payments", Json::array({Json{{"amount", 35000}, {"method", method}}})}};
    Json stored = expectOk("enqueueSale", Json::array({request}));
    return stored["sale"]["id"].get<std::string>();
  }

  // The receipt of the sale as the print dialog would compose it.
  std::string receiptOf(const std::string& saleId, Rupiah change, std::optional<std::int64_t> columns = {}) {
    Json sale = expectOk("loadSale", Json::array({saleId}));
    Json shop = expectOk("useInvoiceShop");
    // Without `columns` a null is sent in its place. The value must match the printer profile
    // under test, because the result is compared byte for byte with what the device received.
    Json bytes = expectOk("strukBytes", Json::array({sale, "80mm", shop, change, columns ? Json(*columns) : Json()}));
    return *decodeBase64(bytes.get<std::string>());
  }

  void usePrinter(const Json& profile) {
    // Both calls take their address and name from the same profile, so the chosen printer and its
    // stored preferences agree.
    expectOk("pickPrinter", Json::array({Json{{"address", profile["address"]}, {"name", profile["name"]}}, true}));
    expectOk("setPrinterPrefs", Json::array({profile}));
  }

  Json printSale(const std::string& saleId, Rupiah change, bool cash) {
    // The request only registers the print and returns its sequence number; serving that number
    // does the printing. Tests that need to serve one request twice make the two calls themselves.
    Json request = expectOk("requestInvoicePrint", Json::array({saleId, change, cash}));
    return expectOk("serveInvoicePrint", Json::array({request["seq"]}));
  }

 private:
  lumbara::testing::TempDir dir_;
  // Declared ahead of bridge_, which keeps a reference to it.
  host::Permissions permissions_ = host::Permissions::defaults();
  host::Bridge bridge_{permissions_};
  WorkerPool workers_{2};
  // Declared last so that it is destroyed first: the core's host callback uses the bridge, and the
  // plugin registered there uses the workers.
  std::unique_ptr<Core> core_;
};

}  // namespace

TEST(ReceiptDelivery, ACashSaleOpensTheDrawerInTheSameJobOnASerialPrinter) {
  PtyPair pty;
  Counter counter;
  std::string saleId = counter.sell("CASH");
  // The 42 columns here must equal the width given to receiptOf below. "tunai" asks for the drawer
  // on cash sales, so the same profile also serves the transfer sale without a pulse.
  counter.usePrinter(Json{{"address", serialAddress(pty.path, 9600)},
                          {"name", "Printer Kasir"},
                          {"otomatis", true},
                          {"columns", 42},
                          {"drawer", "tunai"},
                          {"drawerPin", 0}});

  Json served = counter.printSale(saleId, 15000, true);
  EXPECT_EQ(served["outcome"], "printed");
  EXPECT_EQ(served["message"], "Kembalian Rp 15.000 · struk dikirim ke Printer Kasir");
  // The length 5 is needed because the pulse contains a zero byte, at which a plain C string would
  // end. In ESC/POS this is ESC p for pin 0, with 25 × 2 ms on and 125 × 2 ms off.
  std::string expected = std::string("\x1bp\x00\x19\x7d", 5) + counter.receiptOf(saleId, 15000, 42);
  // The sale of 35,000 plus 15,000 change gives the 50,000 that must be printed as received.
  EXPECT_NE(expected.find(twoColumns("Tunai", "Rp 50.000", 42)[0]), std::string::npos) << "the cash handed over";
  // Asking for one byte more than expected makes readAll wait out a silent second, so anything
  // sent after the receipt would show up as a difference.
  EXPECT_EQ(pty.readAll(expected.size() + 1), expected) << "the pulse, then the receipt with the change, nothing else";
  EXPECT_TRUE(counter.expectOk("pendingInvoicePrint").is_null()) << "a served request is done";

  // A transfer sale on the same printer: the receipt alone.
  std::string transfer = counter.sell("TRANSFER");
  // With no change to return, the message leaves out the Kembalian part.
  EXPECT_EQ(counter.printSale(transfer, 0, false)["message"], "Struk dikirim ke Printer Kasir");
  std::string receipt = counter.receiptOf(transfer, 0, 42);
  EXPECT_EQ(pty.readAll(receipt.size() + 1), receipt);
}

TEST(ReceiptDelivery, AFailedPrintFallsBackToTheDialogOnceWithoutASecondPulse) {
  Counter counter;
  std::string saleId = counter.sell("CASH");
  // The device path does not exist, so the automatic print fails at the port rather than in the
  // core.
  counter.usePrinter(Json{{"address", serialAddress("/dev/lumbara-tidak-ada", 9600)},
                          {"name", "Printer Kasir"},
                          {"otomatis", true},
                          {"drawer", "tunai"}});
  Json request = counter.expectOk("requestInvoicePrint", Json::array({saleId, 0, true}));
  Json first = counter.expectOk("serveInvoicePrint", Json::array({request["seq"]}));
  // A failed print is still a successful command: the outcome sends the page to its dialog and the
  // reason travels in `error`.
  EXPECT_EQ(first["outcome"], "dialog");
  ASSERT_TRUE(first["error"].is_string());
  EXPECT_NE(first["error"].get<std::string>().find("/dev/lumbara-tidak-ada"), std::string::npos)
      << "the host's own sentence names the port: " << first["error"];

  // The same request again (the dialog's turn): no second automatic try and no second pulse.
  Json again = counter.expectOk("serveInvoicePrint", Json::array({request["seq"]}));
  EXPECT_EQ(again["outcome"], "dialog");
  // The null error tells this answer from the first one, where the port was tried and its failure
  // reported.
  EXPECT_TRUE(again["error"].is_null());

  // A newer request replaces the one waiting; clearing the old number leaves the new one.
  Json newer = counter.expectOk("requestInvoicePrint", Json::array({saleId, 0, false}));
  // Clearing works by number, so a page that finishes late with the old request cannot remove the
  // newer one.
  EXPECT_EQ(counter.expectOk("clearInvoicePrint", Json::array({request["seq"]})), false);
  EXPECT_EQ(counter.expectOk("serveInvoicePrint", Json::array({request["seq"]}))["outcome"], "stale");
  EXPECT_EQ(counter.expectOk("clearInvoicePrint", Json::array({newer["seq"]})), true);

  // A request for a sale that is not stored is accepted, and is dropped only when served, because
  // there is nothing to print or show.
  Json gone = counter.expectOk("requestInvoicePrint", Json::array({"tidak-ada", 0, false}));
  EXPECT_EQ(counter.expectOk("serveInvoicePrint", Json::array({gone["seq"]}))["outcome"], "cleared");
}

TEST(ReceiptDelivery, ASystemQueueGetsTheReceiptAsOneRawJob) {
  // Created before the counter so that CUPS_SERVER already names the private socket when the
  // plugin first asks for printers, and so that cupsd outlives the core.
  PrivateCups cups;
  if (!cups.ready()) GTEST_SKIP() << "a private cupsd cannot be started here (needs root and the cups package)";
  Counter counter;
  Json listed = counter.expectOk("listSystemPrinters");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["name"], "Kasir") << "the default printer first";

  std::string saleId = counter.sell("CASH");
  counter.usePrinter(
      Json{{"address", spoolAddress("Kasir")}, {"name", "Kasir"}, {"otomatis", true}, {"drawer", "selalu"}});
  Json served = counter.printSale(saleId, 0, true);
  EXPECT_EQ(served["message"], "Struk dikirim ke Kasir");
  // The profile sets no columns, so the receipt is composed without them too.
  std::string expected = std::string("\x1bp\x00\x19\x7d", 5) + counter.receiptOf(saleId, 0);
  // The print is answered when the job is handed over, so captured() waits for the backend. Each
  // job on a queue writes the same file, so a pulse sent as a separate job could not give this
  // combined content.
  EXPECT_EQ(cups.captured("Kasir"), expected);
}
