#pragma once
// Tabular exports shared by the reports, the item list and the count sheets: a table of rows under
// named columns written as CSV or as an Excel workbook, named "{prefix}_{yyyyMMddHHmmss}".
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/clock.hpp"
#include "base/error.hpp"
#include "base/json.hpp"
#include "base/records.hpp"

namespace lumbara {

// Values are texts, numbers or null (written empty); columns keep their order.
struct ExportTable {
  std::vector<std::string> columns;
  std::vector<std::vector<Json>> rows;
};

struct ExportResult {
  std::string path;
  std::string message;
  static constexpr std::string_view kRecordName = "ExportResult";
  static constexpr auto fields() {
    return std::tuple{field("path", &ExportResult::path), field("message", &ExportResult::message)};
  }
};

inline constexpr std::string_view NOTHING_TO_EXPORT = "Tidak ada data untuk diekspor";

// UTF-8 without a byte-order mark: the header line, then one line per row; a value holding a comma,
// a double quote, CR or LF is quoted with inner quotes doubled; lines joined by CR LF, none at the end.
std::string convertToCSV(const ExportTable& table);
// The local time as yyyyMMddHHmmss.
std::string exportTimestamp(Instant at);
// "{prefix}_{timestamp}.csv" or ".xlsx" ("export" without a prefix).
std::string exportFileName(std::string_view prefix, std::string_view format, Instant at);

// Writes the table into `dir` (created when missing) as "csv" or "xlsx" (one sheet "Sheet1",
// numbers stay numbers); answers the file's path. No rows: NOTHING_TO_EXPORT.
Result<std::filesystem::path> writeExport(const ExportTable& table, std::string_view prefix, std::string_view format,
                                          const std::filesystem::path& dir, Instant at);

}  // namespace lumbara
