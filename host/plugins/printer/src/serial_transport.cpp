/*
 * Lists serial ports and sends print data to one of them. The upper part is free of system calls:
 * it builds labels, checks the request, cuts the bytes into chunks and words the errors for the
 * page, working through the SerialPlatform and SerialPort interfaces. The lower part implements
 * these for Linux with udev and termios. Opening vets the path, takes the port exclusively, saves
 * its line settings and switches it to raw mode; the returned object owns the descriptor and
 * undoes this when destroyed. Data must be written first and flushed after, before the port object
 * goes away.
 */
#include "serial_transport.hpp"

#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "text_rules.hpp"

namespace lumbara::printer {

// Ids are padded to four hex digits: vendor 1046 and product 20497 give `0416:5011`. With a
// manufacturer `POS` and a blank product the label is `POS · USB 0416:5011`; with both blank it is
// `USB · 0416:5011`.
std::string serialPortLabel(const SerialPortInfo& port) {
  switch (port.kind) {
    case SerialPortInfo::Kind::Usb: {
      std::string ids = fmt::format("{:04x}:{:04x}", port.vendorId, port.productId);
      std::string names;
      for (const auto& name : {trimUnicode(port.manufacturer), trimUnicode(port.product)})
        if (!name.empty()) names += (names.empty() ? "" : " ") + name;
      return names.empty() ? "USB · " + ids : names + " · USB " + ids;
    }
    case SerialPortInfo::Kind::Pci:
      return "Port serial (PCI)";
    case SerialPortInfo::Kind::Bluetooth:
      return "Bluetooth";
    default:
      return "Port serial";
  }
}

Result<std::vector<SerialPortEntry>> listSerialPorts(SerialPlatform& platform) {
  auto ports = platform.listPorts();
  if (!ports)
    return fail(ErrorCategory::Unavailable,
                fmt::format("Daftar port serial tidak bisa dibaca: {}", ports.error().message));
  std::vector<SerialPortEntry> entries;
  for (const auto& port : *ports) entries.push_back({port.path, serialPortLabel(port)});
  return entries;
}

// Path and speed are checked before the port is touched. Errors come back as Unavailable with a
// sentence for the user; NotFound from the platform only selects the wording that asks to plug in
// the cable. On an early return the port object is destroyed, which releases the port.
Result<void> printSerial(SerialPlatform& platform, std::string_view pathField, std::uint32_t baud,
                         std::string_view bytes, std::chrono::milliseconds timeout) {
  std::string path = trimUnicode(pathField);
  if (path.empty() || hasControlCharacter(path)) return fail(ErrorCategory::Unavailable, "Pilih port serial dulu.");
  if (std::find(std::begin(SERIAL_SPEEDS), std::end(SERIAL_SPEEDS), baud) == std::end(SERIAL_SPEEDS))
    return fail(ErrorCategory::Unavailable,
                fmt::format("Kecepatan {}; bukan kecepatan printer serial (umumnya 9600 atau 115200).", baud));
  auto port = platform.open(path, baud, timeout);
  if (!port) {
    if (port.error().category == ErrorCategory::NotFound)
      return fail(ErrorCategory::Unavailable,
                  fmt::format("Port {} tidak ada. Colokkan kabelnya, lalu tekan Muat ulang.", path));
    return fail(ErrorCategory::Unavailable,
                fmt::format("Port {} tidak bisa dibuka — mungkin sedang dipakai aplikasi lain: {}", path,
                            port.error().message));
  }
  auto broken = [&](const Error& error) {
    return fail(ErrorCategory::Unavailable,
                fmt::format("Pengiriman ke printer di {} terputus: {}", path, error.message));
  };
  // substr clips the last chunk to what is left. The time limit is applied by each write call, so
  // a long job may take longer than `timeout` in total as long as every chunk gets through.
  for (std::size_t offset = 0; offset < bytes.size(); offset += CHUNK_SIZE)
    if (auto written = (*port)->write(bytes.substr(offset, CHUNK_SIZE)); !written) return broken(written.error());
  // A successful write only means the driver has queued the bytes. Destroying the port restores
  // the old line settings at once, so returning without this wait could change the speed under
  // data still being sent.
  if (auto flushed = (*port)->flush(); !flushed) return broken(flushed.error());
  return {};
}

// ---- Linux: termios, udev ----

namespace {

// B0 means hang up rather than a speed. printSerial lets through only rates in SERIAL_SPEEDS, so a
// rate added there needs a case here as well.
speed_t speedConstant(std::uint32_t baud) {
  switch (baud) {
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
    default:
      return B0;
  }
}

std::string systemText(int error) { return trimUnicode(std::strerror(error)); }
std::unexpected<Error> systemFailure(int error) { return fail(ErrorCategory::Unavailable, systemText(error)); }

// Whether a device number belongs to a serial line: a terminal the kernel lists as a tty device, or
// a pseudo-terminal, but never a console, the controlling terminal or the pty master. Other character
// devices (memory, watchdogs …) can act on a mere open, so they are refused before it.
bool isSerialLine(dev_t device) {
  unsigned major = ::major(device), minor = ::minor(device);
  if (major == 4 && minor < 64) return false;     // virtual consoles
  if (major == 5) return false;                   // /dev/tty, /dev/console, /dev/ptmx
  if (major >= 136 && major <= 143) return true;  // pseudo-terminal slaves
  // For device 4:64 the link is `/sys/dev/char/4:64/subsystem`, and its target ends in `/tty` when
  // the kernel files the device under that subsystem.
  char link[64];
  std::snprintf(link, sizeof link, "/sys/dev/char/%u:%u/subsystem", major, minor);
  char target[PATH_MAX];
  // readlink adds no terminating zero, so the text is bounded by the returned length. A device
  // without the link is refused.
  ssize_t length = ::readlink(link, target, sizeof target - 1);
  if (length <= 0) return false;
  return std::string_view(target, static_cast<std::size_t>(length)).ends_with("/tty");
}

// Takes ownership of an open, locked and configured descriptor. `before` must be the settings read
// before raw mode was set, since they are what the destructor puts back.
class LinuxSerialPort final : public SerialPort {
 public:
  LinuxSerialPort(int fd, const termios& before, std::chrono::milliseconds timeout)
      : fd_(fd), before_(before), timeout_(timeout) {}
  // The port goes back as it was found: its line settings, shared access, no lock.
  ~LinuxSerialPort() override {
    // Settings are restored while the lock and exclusive mode still hold, so the next program does
    // not find the port in raw mode.
    tcsetattr(fd_, TCSANOW, &before_);
    ioctl(fd_, TIOCNXCL);
    flock(fd_, LOCK_UN);
    ::close(fd_);
  }

  Result<void> write(std::string_view bytes) override {
    // One deadline covers the whole call, so partial writes do not extend it.
    auto deadline = std::chrono::steady_clock::now() + timeout_;
    while (!bytes.empty()) {
      ssize_t written = ::write(fd_, bytes.data(), bytes.size());
      if (written > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(written));
        continue;
      }
      if (written < 0 && errno == EINTR) continue;
      // The descriptor is non-blocking: EAGAIN means the output queue is full, and the loop then
      // waits for room. Other errors end the write.
      if (written < 0 && errno != EAGAIN) return systemFailure(errno);
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return systemFailure(ETIMEDOUT);
      pollfd waiter{fd_, POLLOUT, 0};
      // Waiting for no more than the time left keeps the call within its limit. A timeout or an
      // interrupted wait returns to the top, where one more write is tried before the deadline is
      // checked.
      if (::poll(&waiter, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return systemFailure(errno);
    }
    return {};
  }

  // Waits until the driver has sent everything, within the port's time limit.
  Result<void> flush() override {
    auto deadline = std::chrono::steady_clock::now() + timeout_;
    for (;;) {
      int pending = 0;
      // TIOCOUTQ reports the bytes still in the output queue. Polling it every 5 ms allows a time
      // limit, which tcdrain does not offer.
      if (ioctl(fd_, TIOCOUTQ, &pending) != 0) return systemFailure(errno);
      if (pending == 0) return {};
      if (std::chrono::steady_clock::now() >= deadline) return systemFailure(ETIMEDOUT);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

 private:
  int fd_;
  termios before_;
  std::chrono::milliseconds timeout_;
};

std::string attribute(udev_device* device, const char* name) {
  const char* value = udev_device_get_sysattr_value(device, name);
  return value ? value : "";
}

class LinuxSerialPlatform final : public SerialPlatform {
 public:
  Result<std::vector<SerialPortInfo>> listPorts() override {
    udev* context = udev_new();
    if (!context) return systemFailure(errno ? errno : ENOMEM);
    udev_enumerate* enumerate = udev_enumerate_new(context);
    udev_enumerate_add_match_subsystem(enumerate, "tty");
    if (int rc = udev_enumerate_scan_devices(enumerate); rc < 0) {
      udev_enumerate_unref(enumerate);
      udev_unref(context);
      return systemFailure(-rc);
    }
    std::vector<SerialPortInfo> ports;
    udev_list_entry* entry;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate)) {
      udev_device* device = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
      // A device can disappear between the scan and this lookup; it is skipped and the listing
      // goes on.
      if (!device) continue;
      const char* node = udev_device_get_devnode(device);
      // The parent belongs to `device` and must not be released separately. `node` also points
      // into `device`, so describe copies it before the unref below.
      udev_device* parent = udev_device_get_parent(device);  // virtual consoles have none
      if (node && parent) {
        std::string driver = udev_device_get_driver(parent) ? udev_device_get_driver(parent) : "";
        // The legacy 8250 driver lists ports that have no hardware behind them (type 0).
        bool phantom = driver == "serial8250" && attribute(device, "type") == "0";
        if (!phantom) ports.push_back(describe(device, node));
      }
      udev_device_unref(device);
    }
    udev_enumerate_unref(enumerate);
    udev_unref(context);
    return ports;
  }

  Result<std::unique_ptr<SerialPort>> open(const std::string& path, std::uint32_t baud,
                                           std::chrono::milliseconds timeout) override {
    auto failure = [](int error, bool missing) {
      return fail(missing ? ErrorCategory::NotFound : ErrorCategory::Unavailable, systemText(error));
    };
    // Anything but a serial line answers as a missing port, so the answer tells nothing about other files.
    struct stat named {};
    // stat examines the path without opening the device, which matters because the open itself can
    // have effects.
    if (::stat(path.c_str(), &named) != 0) return failure(errno, true);
    if (!S_ISCHR(named.st_mode) || !isSerialLine(named.st_rdev)) return failure(ENODEV, true);
    // O_NOCTTY keeps the port from becoming the process's controlling terminal. O_NONBLOCK avoids
    // waiting for a carrier signal during open and lets write enforce its deadline.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      int error = errno;
      // EBUSY is what open gives for a port in exclusive mode, so it counts as missing, like the
      // held lock below.
      return failure(error, error == ENOENT || error == ENODEV || error == ENXIO || error == ENOTDIR || error == EBUSY);
    }
    auto failWith = [&](int error, bool missing = false) {
      ::close(fd);
      return failure(error, missing);
    };
    struct stat opened {};
    // stat and open look the path up separately, so it may name another device by now; the device
    // numbers must match before the descriptor is used.
    if (fstat(fd, &opened) != 0 || opened.st_rdev != named.st_rdev || !isatty(fd)) return failWith(ENODEV, true);
    // Another program holding the port, by lock or by exclusive mode, means it is not there for us.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return failWith(errno, errno == EWOULDBLOCK);
    termios before{};
    if (tcgetattr(fd, &before) != 0) return failWith(errno);
    if (ioctl(fd, TIOCEXCL) != 0) return failWith(errno);
    // From here on the port has been changed, so a failure must undo settings and exclusive mode
    // before closing. Closing also drops the lock. The error number is passed by value, so these
    // calls cannot overwrite it.
    auto restore = [&](int error) {
      tcsetattr(fd, TCSANOW, &before);
      ioctl(fd, TIOCNXCL);
      return failWith(error);
    };
    termios tty = before;
    cfmakeraw(&tty);
    // Gives 8 data bits, no parity, one stop bit and no flow control. With software flow control
    // on, a received XOFF byte would halt the output; CLOCAL makes the port ignore the modem
    // control lines.
    tty.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tty.c_cflag |= CS8 | CLOCAL | CREAD;
    tty.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (cfsetispeed(&tty, speedConstant(baud)) != 0 || cfsetospeed(&tty, speedConstant(baud)) != 0)
      return restore(errno);
    if (tcsetattr(fd, TCSANOW, &tty) != 0) return restore(errno);
    return std::unique_ptr<SerialPort>(std::make_unique<LinuxSerialPort>(fd, before, timeout));
  }

 private:
  static SerialPortInfo describe(udev_device* device, const char* node) {
    SerialPortInfo info;
    info.path = node;
    // USB is tested first because a USB adapter usually sits below a PCI host controller and would
    // otherwise be labelled as PCI.
    if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device")) {
      info.kind = SerialPortInfo::Kind::Usb;
      // The leading zero keeps std::stoul from throwing on a missing attribute: an empty text
      // becomes `0` and yields 0, while `0416` becomes `00416` and still yields 1046.
      info.vendorId = static_cast<std::uint16_t>(std::stoul("0" + attribute(usb, "idVendor"), nullptr, 16));
      info.productId = static_cast<std::uint16_t>(std::stoul("0" + attribute(usb, "idProduct"), nullptr, 16));
      info.manufacturer = attribute(usb, "manufacturer");
      info.product = attribute(usb, "product");
    } else if (udev_device_get_parent_with_subsystem_devtype(device, "pci", nullptr)) {
      info.kind = SerialPortInfo::Kind::Pci;
    } else if (udev_device_get_parent_with_subsystem_devtype(device, "bluetooth", nullptr) ||
               std::string_view(node).starts_with("/dev/rfcomm")) {
      info.kind = SerialPortInfo::Kind::Bluetooth;
    }
    return info;
  }
};

}  // namespace

// Created on first use and kept until the program exits, so the reference may be stored. The
// object has no fields, so calls share no state through it.
SerialPlatform& linuxSerialPlatform() {
  static LinuxSerialPlatform platform;
  return platform;
}

}  // namespace lumbara::printer
