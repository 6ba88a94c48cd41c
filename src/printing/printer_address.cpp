/*
 * Converts between a printer's address text and its parts, in both directions. printerTarget reads
 * stored addresses and does not fail: whatever it cannot parse becomes a Bluetooth target.
 * parseLanInput is the strict counterpart for typed text, refusing with a sentence for the user
 * and building its address through tcpAddress, so printerTarget can read it back. The small
 * helpers for digits, brackets and host names keep the number and bracket rules the same on both
 * paths.
 */
#include "printing/printer_address.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "base/text.hpp"

namespace lumbara {

namespace {

// Empty text is not a number. The unsigned char parameter matters, as isdigit is undefined for
// negative values, which plain char can hold for non-ASCII bytes.
bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Decimal digits only, at most `limit`; longer texts are out of range rather than overflowing.
std::optional<std::int64_t> wholeNumber(std::string_view text, std::int64_t limit) {
  if (!allDigits(text)) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    value = value * 10 + (c - '0');
    // Checking after each digit stops early: with limit 65535, "70000" passes 7000 and is refused
    // at 70000. Leading zeros are accepted.
    if (value > limit) return std::nullopt;
  }
  return value;
}

// Ports and baud rates go through here because 0 is a valid number but not a usable value for
// them.
std::optional<std::int64_t> positive(std::string_view text, std::int64_t limit) {
  auto value = wholeNumber(text, limit);
  if (!value || *value <= 0) return std::nullopt;
  return value;
}

// Only a matching pair is removed. "[]" becomes empty, which printerTarget then rejects as a host.
std::string_view unbracketed(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
  return host;
}

// A colon in the host marks it as IPv6, which needs brackets to keep its colons apart from the one
// before the port.
std::string bracketedHost(std::string_view host) {
  return host.find(':') != std::string_view::npos ? fmt::format("[{}]", host) : std::string(host);
}

PrinterTarget bluetooth(std::string_view address) {
  PrinterTarget target;
  target.transport = "bluetooth";
  target.address = std::string(address);
  return target;
}

bool hostName(std::string_view host) {
  if (host.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = host.find('.', start);
    std::string_view label = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Empty labels cover a leading, trailing or doubled dot, so "kasir..lan" and "kasir." are both
    // refused.
    if (label.empty() || label.front() == '-' || label.back() == '-') return false;
    for (unsigned char c : label)
      if (!std::isalnum(c) && c != '-') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// Four groups of one to three digits, each at most 255.
bool completeIPv4(std::string_view host) {
  int groups = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = host.find('.', start);
    std::string_view group = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // The length test is needed besides the range, since "0001" is in range but has four digits.
    if (group.empty() || group.size() > 3 || !wholeNumber(group, 255)) return false;
    ++groups;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return groups == 4;
}

std::unexpected<Error> refused(std::string message) { return fail(ErrorCategory::Invalid, std::move(message)); }

}  // namespace

PrinterTarget printerTarget(std::string_view address) {
  if (address.starts_with(USB_PREFIX)) {
    std::string_view rest = address.substr(USB_PREFIX.size());
    // Splitting at the first colon leaves any further one in the product part, where the digit
    // check fails: "usb:1:2:3" ends up as Bluetooth.
    std::size_t colon = rest.find(':');
    if (colon != std::string_view::npos) {
      auto vendor = wholeNumber(rest.substr(0, colon), 0xFFFFFFFF);
      auto product = wholeNumber(rest.substr(colon + 1), 0xFFFFFFFF);
      if (vendor && product) {
        PrinterTarget target;
        target.transport = "usb";
        target.vendorId = vendor;
        target.productId = product;
        return target;
      }
    }
  } else if (address.starts_with(TCP_PREFIX)) {
    std::string_view rest = address.substr(TCP_PREFIX.size());
    // The last colon separates the port, so "fe80::1:9100" without brackets reads as host fe80::1
    // and port 9100.
    std::size_t colon = rest.rfind(':');
    if (colon != std::string_view::npos) {
      auto port = positive(rest.substr(colon + 1), 65535);
      std::string_view host = unbracketed(rest.substr(0, colon));
      if (port && !host.empty()) {
        PrinterTarget target;
        target.transport = "tcp";
        target.host = std::string(host);
        target.port = port;
        return target;
      }
    }
  } else if (address.starts_with(SPOOL_PREFIX)) {
    // The rest is taken whole, so a queue name may itself contain colons.
    std::string_view queue = address.substr(SPOOL_PREFIX.size());
    if (!queue.empty()) {
      PrinterTarget target;
      target.transport = "spool";
      target.queue = std::string(queue);
      return target;
    }
  } else if (address.starts_with(SERIAL_PREFIX)) {
    std::string_view rest = address.substr(SERIAL_PREFIX.size());
    std::size_t colon = rest.rfind(':');
    if (colon != std::string_view::npos) {
      // The rate only has to lie between 1 and the limit; it is not compared with SERIAL_BAUDS. A
      // path may contain colons, as the split is at the last one.
      auto baud = positive(rest.substr(colon + 1), 100000000);
      std::string_view path = rest.substr(0, colon);
      if (baud && !path.empty()) {
        PrinterTarget target;
        target.transport = "serial";
        target.path = std::string(path);
        target.baud = baud;
        return target;
      }
    }
  }
  return bluetooth(address);
}

std::string describeTarget(std::string_view address) {
  PrinterTarget target = printerTarget(address);
  // The optionals are dereferenced unchecked here and below because printerTarget sets the fields
  // of a transport whenever it returns that transport.
  if (target.transport == "usb") return fmt::format("USB {:04x}:{:04x}", *target.vendorId, *target.productId);
  if (target.transport == "tcp") return fmt::format("LAN {}:{}", bracketedHost(*target.host), *target.port);
  if (target.transport == "spool") return "Printer sistem · " + *target.queue;
  if (target.transport == "serial") return fmt::format("Serial {} · {} bps", *target.path, *target.baud);
  return std::string(address);
}

std::string tcpAddress(std::string_view host, std::int64_t port) {
  return fmt::format("{}{}:{}", TCP_PREFIX, bracketedHost(host), port);
}
std::string serialAddress(std::string_view path, std::int64_t baud) {
  return fmt::format("{}{}:{}", SERIAL_PREFIX, path, baud);
}
std::string spoolAddress(std::string_view queue) { return fmt::format("{}{}", SPOOL_PREFIX, queue); }

Result<LanInput> parseLanInput(std::string_view text) {
  std::string input = trimmedText(text);
  if (input.empty()) return refused("Isi alamat IP printer, mis. 192.168.1.50.");
  std::size_t scheme = input.find("://");
  bool schemeFirst = scheme != std::string::npos && scheme > 0 &&
                     std::all_of(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(scheme),
                                 [](unsigned char c) { return std::isalpha(c); });
  bool spaced = std::any_of(input.begin(), input.end(), [](unsigned char c) { return std::isspace(c); });
  if (schemeFirst || input.find('/') != std::string::npos || spaced)
    return refused("Tulis alamat IP saja, mis. 192.168.1.50 atau 192.168.1.50:9100.");

  std::string host;
  std::optional<std::string> portText;
  std::size_t close = input.find(']');
  std::size_t colons = static_cast<std::size_t>(std::count(input.begin(), input.end(), ':'));
  // Brackets are tried before counting colons, since an IPv6 host has several. After the closing
  // bracket there must be nothing or a colon: "[fe80::1]:9101" gives host fe80::1 and port text
  // 9101.
  if (input.front() == '[' && close != std::string::npos && (close + 1 == input.size() || input[close + 1] == ':')) {
    host = input.substr(1, close - 1);
    if (close + 1 < input.size()) portText = input.substr(close + 2);
  } else if (colons == 1) {
    std::size_t colon = input.find(':');
    host = input.substr(0, colon);
    portText = input.substr(colon + 1);
    if (!allDigits(*portText)) return refused("Port printer harus angka, umumnya 9100.");
  } else {
    host = input;
  }

  LanInput lan;
  if (portText) {
    auto port = positive(*portText, 65535);
    if (!port) return refused("Port printer harus antara 1 dan 65535 (umumnya 9100).");
    lan.port = *port;
  }
  // Text made only of digits and dots has to be a full IPv4 address; otherwise "192.168.1" would
  // pass as a host name, its labels being valid.
  bool numeric = !host.empty() &&
                 std::all_of(host.begin(), host.end(), [](unsigned char c) { return std::isdigit(c) || c == '.'; });
  if (numeric && !completeIPv4(host))
    return refused(fmt::format("\"{}\" bukan alamat IP yang lengkap, mis. 192.168.1.50.", host));
  // An empty host, as from ":9100", is not numeric and is refused here by hostName.
  if (!numeric && host.find(':') == std::string::npos && !hostName(host))
    return refused(fmt::format("\"{}\" bukan alamat printer yang sah.", host));
  lan.host = host;
  // The host field stays without brackets while the address gets them if needed.
  lan.address = tcpAddress(host, lan.port);
  lan.name = "Printer LAN " + host;
  return lan;
}

}  // namespace lumbara
