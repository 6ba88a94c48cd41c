#pragma once
// Serial printers: a tty opened exclusively, raw 8N1 without flow control, bytes written in chunks.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace lumbara::printer {

inline constexpr std::uint32_t SERIAL_SPEEDS[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};

struct SerialPortInfo {
  enum class Kind { Usb, Pci, Bluetooth, Other };
  std::string path;
  Kind kind = Kind::Other;
  std::uint16_t vendorId = 0, productId = 0;  // USB only
  std::string manufacturer, product;          // USB only, may be empty
};

// The label people see for a port.
std::string serialPortLabel(const SerialPortInfo& port);

class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // Failures carry the system's text.
  virtual Result<void> write(std::string_view bytes) = 0;
  virtual Result<void> flush() = 0;
};

class SerialPlatform {
 public:
  virtual ~SerialPlatform() = default;
  virtual Result<std::vector<SerialPortInfo>> listPorts() = 0;  // error: the layer's text
  // NotFound when the port is missing or held by another program; else the system's text.
  virtual Result<std::unique_ptr<SerialPort>> open(const std::string& path, std::uint32_t baud,
                                                   std::chrono::milliseconds timeout) = 0;
};

SerialPlatform& linuxSerialPlatform();

struct SerialPortEntry {
  std::string path, label;
};
Result<std::vector<SerialPortEntry>> listSerialPorts(SerialPlatform& platform);
Result<void> printSerial(SerialPlatform& platform, std::string_view path, std::uint32_t baud, std::string_view bytes,
                         std::chrono::milliseconds timeout = std::chrono::seconds(3));

}  // namespace lumbara::printer
