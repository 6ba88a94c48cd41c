/*
 * Connects the page's printer commands to the transports. A print handler decodes its fields on
 * the calling thread, copies them into a closure and passes that to printOnWorker, which decodes
 * the Base64 data and queues the send. The handlers that list printers and serial ports query
 * their platform in place and answer before returning. Decoding errors leave through bail, which
 * replies and tells the handler to stop, so one request does not get two replies. Commands for
 * phone hardware end in a refusal.
 */
#include "printer_plugin.hpp"

#include "request_decoder.hpp"

namespace lumbara::printer {

using host::Reply;

// The struct holds references, so copying it into a handler or a queued job copies no platform.
// The platform objects must outlive both the registered commands and the jobs still waiting on the
// pool.
PrinterPlatforms systemPrinterPlatforms() {
  return PrinterPlatforms{cupsSpoolPlatform(), posixNetPlatform(), linuxSerialPlatform()};
}

namespace {

// Answers null for success, else the one sentence the page shows.
Json nothing() { return nullptr; }

// A true result means the reply has been used and the caller must return at once; going on would
// answer twice and read a value that is not there.
template <class T>
bool bail(const Result<T>& decoded, Reply& reply) {
  if (decoded) return false;
  reply(std::unexpected(decoded.error()));
  return true;
}

// Decodes the Base64 `data` of a print request, then runs the transport on a worker so the window
// never waits for a printer.
void printOnWorker(WorkerPool& workers, const Json& payload, Reply reply,
                   std::function<Result<void>(const std::string& bytes)> transport) {
  // Bad input is answered here on the calling thread and never takes up a worker. `reply` is moved
  // into the job only after the last bail that needs it.
  auto data = textField(payload, "data");
  if (bail(data, reply)) return;
  auto bytes = decodeBase64(*data);
  if (bail(bytes, reply)) return;
  // The job owns its reply, transport and bytes, because the handler and its JSON arguments may be
  // gone by the time a worker runs it. The reply is then called on the worker's thread.
  workers.submit([reply = std::move(reply), transport = std::move(transport), bytes = std::move(*bytes)] {
    Result<void> done = transport(bytes);
    if (done)
      reply(nothing());
    else
      reply(std::unexpected(done.error()));
  });
}

// A phone-edition command: decodes its request, then refuses.
void registerRefused(host::Bridge& bridge, std::string_view command,
                     std::function<Result<void>(const Json& payload)> decode, std::string_view record) {
  bridge.registerCommand("printer", command, [decode, record = std::string(record)](const Json& args, Reply reply) {
    // Commands without a request record pass a null `decode` and go straight to the refusal. With
    // one, a malformed request gets its decoding error instead of the refusal.
    if (decode) {
      auto payload = payloadOf(args, record);
      if (bail(payload, reply)) return;
      auto decoded = decode(**payload);
      if (bail(decoded, reply)) return;
    }
    reply(fail(ErrorCategory::Unavailable, std::string(PHONE_EDITION_ONLY)));
  });
}

// The list is built before the call, so each field has already been decoded; the first failure in
// list order is returned. With both `address` and `data` missing, the message names `address`.
Result<void> needsAll(std::initializer_list<Result<void>> checks) {
  for (const auto& check : checks)
    if (!check) return check;
  return {};
}

// Drops the decoded value and keeps the outcome, so fields of different types fit in one needsAll
// list.
template <class T>
Result<void> ok(const Result<T>& decoded) {
  if (!decoded) return std::unexpected(decoded.error());
  return {};
}

}  // namespace

// `workers` is captured by reference and must outlive the commands registered here.
void registerPrinterPlugin(host::Bridge& bridge, PrinterPlatforms platforms, WorkerPool& workers) {
  bridge.registerCommand("printer", "list_system_printers", [platforms](const Json&, Reply reply) {
    auto printers = listSystemPrinters(platforms.spool);
    if (bail(printers, reply)) return;
    // Starting from an explicit array makes an empty result answer `[]` rather than null.
    Json list = Json::array();
    for (const auto& printer : *printers) list.push_back({{"name", printer.name}, {"isDefault", printer.isDefault}});
    reply(Json{{"printers", list}});
  });

  bridge.registerCommand("printer", "list_serial_ports", [platforms](const Json&, Reply reply) {
    auto ports = listSerialPorts(platforms.serial);
    if (bail(ports, reply)) return;
    Json list = Json::array();
    for (const auto& port : *ports) list.push_back({{"path", port.path}, {"label", port.label}});
    reply(Json{{"ports", list}});
  });

  bridge.registerCommand("printer", "print_spool", [platforms, &workers](const Json& args, Reply reply) {
    auto payload = payloadOf(args, "SpoolPrintRequest");
    if (bail(payload, reply)) return;
    auto queue = textField(**payload, "queue");
    if (bail(queue, reply)) return;
    // The queue name is copied out of the payload, which points into `args` and cannot be relied
    // on once the handler returns.
    printOnWorker(workers, **payload, std::move(reply), [platforms, queue = *queue](const std::string& bytes) {
      return printSpool(platforms.spool, queue, bytes);
    });
  });

  bridge.registerCommand("printer", "print_lan", [platforms, &workers](const Json& args, Reply reply) {
    auto payload = payloadOf(args, "LanPrintRequest");
    if (bail(payload, reply)) return;
    auto host = textField(**payload, "host");
    if (bail(host, reply)) return;
    auto port = u16Field(**payload, "port");
    if (bail(port, reply)) return;
    printOnWorker(workers, **payload, std::move(reply),
                  [platforms, host = *host, port = *port](const std::string& bytes) {
                    // No timeouts are passed, so the LanTimeouts defaults apply: 3000 ms to
                    // connect, 5000 ms to send, 300 ms to drain.
                    return printLan(platforms.net, host, port, bytes);
                  });
  });

  bridge.registerCommand("printer", "print_serial", [platforms, &workers](const Json& args, Reply reply) {
    auto payload = payloadOf(args, "SerialPrintRequest");
    if (bail(payload, reply)) return;
    auto path = textField(**payload, "path");
    if (bail(path, reply)) return;
    // Only the integer range is checked here; whether the speed is a supported one is decided in
    // printSerial, on the worker.
    auto baud = u32Field(**payload, "baud");
    if (bail(baud, reply)) return;
    printOnWorker(workers, **payload, std::move(reply),
                  [platforms, path = *path, baud = *baud](const std::string& bytes) {
                    return printSerial(platforms.serial, path, baud, bytes);
                  });
  });

  registerRefused(
      bridge, "print",
      [](const Json& p) {
        // `data` only has to be a string; its Base64 is not decoded, since nothing will be sent.
        return needsAll({ok(textField(p, "address")), ok(textField(p, "data"))});
      },
      "PrintRequest");
  registerRefused(
      bridge, "print_usb",
      [](const Json& p) {
        return needsAll({ok(i32Field(p, "vendorId")), ok(i32Field(p, "productId")), ok(textField(p, "data"))});
      },
      "UsbPrintRequest");
  registerRefused(
      bridge, "request_usb_permission",
      [](const Json& p) {
        return needsAll({ok(i32Field(p, "vendorId")), ok(i32Field(p, "productId"))});
      },
      "UsbTarget");
  registerRefused(
      bridge, "print_page",
      [](const Json& p) {
        return needsAll({ok(textField(p, "jobName")), ok(boolField(p, "landscape"))});
      },
      "PrintPageRequest");
  registerRefused(bridge, "list_devices", nullptr, "");
  registerRefused(bridge, "list_usb_devices", nullptr, "");
}

}  // namespace lumbara::printer
