#pragma once
// The system's print spooler (CUPS here): printers by name, one raw job per print.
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

// One job on one printer; a failing call's error message is the spooler's status code.
class SpoolJob {
 public:
  virtual ~SpoolJob() = default;  // closes the printer
  virtual Result<void> startDocument(std::string_view documentName) = 0;
  virtual Result<void> startPage() = 0;
  virtual Result<void> write(std::string_view bytes) = 0;  // all of it
  virtual Result<void> endDocument() = 0;
  virtual void abort() = 0;
};

class SpoolPlatform {
 public:
  virtual ~SpoolPlatform() = default;
  // In the spooler's order; an empty list when there are none. Error message: the spooler's code.
  virtual Result<std::vector<SystemPrinter>> listPrinters() = 0;
  // Null when there is no such printer.
  virtual std::unique_ptr<SpoolJob> open(const std::string& name) = 0;
};

SpoolPlatform& cupsSpoolPlatform();

// The message for a printer name the spooler must never see, or nullopt.
std::optional<std::string> spoolNameProblem(std::string_view trimmedName);

Result<std::vector<SystemPrinter>> listSystemPrinters(SpoolPlatform& platform);
Result<void> printSpool(SpoolPlatform& platform, std::string_view name, std::string_view bytes);

}  // namespace lumbara::printer
