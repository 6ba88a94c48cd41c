#pragma once
// The system's print spooler (CUPS here): printers by name, one raw job per print.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace lumbara::printer {

inline constexpr std::string_view SPOOL_DOCUMENT_NAME = "Lumbara";
inline constexpr std::size_t SPOOL_NAME_LIMIT = 256;

struct SystemPrinter {
  std::string name;
  bool isDefault = false;
};

// One job on one printer; every failing call answers the spooler's error code.
class SpoolJob {
 public:
  virtual ~SpoolJob() = default;  // closes the printer
  virtual std::optional<std::string> startDocument(std::string_view documentName) = 0;
  virtual std::optional<std::string> startPage() = 0;
  virtual std::optional<std::string> write(std::string_view bytes) = 0;  // all of it, or a code
  virtual std::optional<std::string> endDocument() = 0;
  virtual void abort() = 0;
};

class SpoolPlatform {
 public:
  virtual ~SpoolPlatform() = default;
  // In the spooler's order; an empty list when there are none. Error: the spooler's code.
  virtual std::expected<std::vector<SystemPrinter>, std::string> listPrinters() = 0;
  // Null when there is no such printer.
  virtual std::unique_ptr<SpoolJob> open(const std::string& name) = 0;
};

SpoolPlatform& cupsSpoolPlatform();

// The message for a printer name the spooler must never see, or nullopt.
std::optional<std::string> spoolNameProblem(std::string_view trimmedName);

Result<std::vector<SystemPrinter>> listSystemPrinters(SpoolPlatform& platform);
Result<void> printSpool(SpoolPlatform& platform, std::string_view name, std::string_view bytes);

}  // namespace lumbara::printer
