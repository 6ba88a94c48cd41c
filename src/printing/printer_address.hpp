#pragma once
// A printer is named by one text, its address, which says how to reach it: "tcp:192.168.1.50:9100",
// "spool:Kasir", "serial:/dev/ttyUSB0:9600", "usb:1155:22304", or a bare Bluetooth address.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/records.hpp"

namespace lumbara {

inline constexpr std::string_view USB_PREFIX = "usb:";
inline constexpr std::string_view TCP_PREFIX = "tcp:";
inline constexpr std::string_view SPOOL_PREFIX = "spool:";
inline constexpr std::string_view SERIAL_PREFIX = "serial:";
inline constexpr std::int64_t DEFAULT_LAN_PORT = 9100;
inline constexpr std::int64_t DEFAULT_SERIAL_BAUD = 9600;
inline constexpr std::array<std::int64_t, 9> SERIAL_BAUDS = {1200,  2400,  4800,   9600,  19200,
                                                             38400, 57600, 115200, 230400};

// What an address points at. `transport` is "bluetooth", "usb", "tcp", "spool" or "serial"; only the
// fields of that transport are set.
struct PrinterTarget {
  std::string transport;
  std::optional<std::string> address, host, queue, path;
  std::optional<std::int64_t> vendorId, productId, port, baud;
  static constexpr std::string_view kRecordName = "PrinterTarget";
  static constexpr auto fields() {
    return std::tuple{field("transport", &PrinterTarget::transport),
                      field("address", &PrinterTarget::address),
                      field("host", &PrinterTarget::host),
                      field("queue", &PrinterTarget::queue),
                      field("path", &PrinterTarget::path),
                      field("vendorId", &PrinterTarget::vendorId),
                      field("productId", &PrinterTarget::productId),
                      field("port", &PrinterTarget::port),
                      field("baud", &PrinterTarget::baud)};
  }
};

PrinterTarget printerTarget(std::string_view address);
std::string describeTarget(std::string_view address);

std::string tcpAddress(std::string_view host, std::int64_t port);  // an IPv6 host in brackets
std::string serialAddress(std::string_view path, std::int64_t baud);
std::string spoolAddress(std::string_view queue);

// A LAN printer typed into the settings, checked before anything is saved.
struct LanInput {
  std::string host;
  std::int64_t port = DEFAULT_LAN_PORT;
  std::string address, name;
  static constexpr std::string_view kRecordName = "LanInput";
  static constexpr auto fields() {
    return std::tuple{field("host", &LanInput::host), field("port", &LanInput::port),
                      field("address", &LanInput::address), field("name", &LanInput::name)};
  }
};
Result<LanInput> parseLanInput(std::string_view text);

}  // namespace lumbara
