#pragma once
// The printer plugin: namespace `printer` on the bridge. It never composes anything: the page sends
// finished printer bytes as Base64 and they are delivered unchanged. No state survives a command.
#include "base/event_loop.hpp"
#include "bridge.hpp"
#include "lan_transport.hpp"
#include "serial_transport.hpp"
#include "spool_transport.hpp"

namespace lumbara::printer {

inline constexpr std::string_view PHONE_EDITION_ONLY = "Printer Bluetooth dan USB hanya tersedia di aplikasi Android.";

struct PrinterPlatforms {
  SpoolPlatform& spool;
  NetPlatform& net;
  SerialPlatform& serial;
};

PrinterPlatforms systemPrinterPlatforms();

// Print commands run their transport on `workers`, never on the caller's thread.
void registerPrinterPlugin(host::Bridge& bridge, PrinterPlatforms platforms, WorkerPool& workers);

}  // namespace lumbara::printer
