/*
 * Turns a table of JSON cells into CSV text or an Excel workbook and puts it on disk under a
 * time-stamped name. writeExport drives the rest: it checks rows and format, builds the name, has
 * the chosen writer fill a ".part" file and renames that once the writer has reported success. For
 * CSV a cell passes through cellText and then csvField; the workbook writer keeps numbers numeric
 * and uses cellText for other non-null cells. Both take the table's width from the columns, so
 * cells beyond the last heading are dropped.
 */
#include "reports/export_file.hpp"

#include <xlsxwriter.h>

#include <ctime>
#include <fstream>

#include <fmt/format.h>

namespace lumbara {

namespace {

// Integers are tested before the general number case, since is_number holds for them too: 65000
// gives "65000" and 1500.5 gives "1500.5". Arrays and objects fall through to their JSON text.
std::string cellText(const Json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  if (value.is_number()) return fmt::format("{}", value.get<double>());
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  return value.dump();
}

std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

Result<void> writeXlsx(const ExportTable& table, const std::filesystem::path& file) {
  lxw_workbook* workbook = workbook_new(file.c_str());
  if (!workbook) return fail(ErrorCategory::Storage, "Berkas ekspor tidak dapat dibuat");
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Sheet1");
  for (std::size_t c = 0; c < table.columns.size(); ++c)
    worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), table.columns[c].c_str(), nullptr);
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const auto& row = table.rows[r];
    for (std::size_t c = 0; c < row.size() && c < table.columns.size(); ++c) {
      // Sheet row 0 holds the headings, so data row 0 lands on sheet row 1.
      auto at = static_cast<lxw_row_t>(r + 1);
      auto col = static_cast<lxw_col_t>(c);
      if (row[c].is_number()) {
        worksheet_write_number(sheet, at, col, row[c].get<double>(), nullptr);
      } else if (!row[c].is_null()) {
        std::string text = cellText(row[c]);
        worksheet_write_string(sheet, at, col, text.c_str(), nullptr);
      }
    }
  }
  // Closing is what assembles and writes the file, so disk errors show up here. It also releases
  // the workbook, so neither pointer may be used afterwards.
  if (lxw_error closed = workbook_close(workbook); closed != LXW_NO_ERROR)
    return fail(ErrorCategory::Storage, fmt::format("Berkas ekspor gagal ditulis ({})", lxw_strerror(closed)));
  return {};
}

}  // namespace

std::string convertToCSV(const ExportTable& table) {
  std::string out;
  for (std::size_t c = 0; c < table.columns.size(); ++c) out += (c ? "," : "") + csvField(table.columns[c]);
  for (const auto& row : table.rows) {
    out += "\r\n";
    // Counts over the columns, not the row's cells: a short row is padded with empty fields and
    // every line has the same number of fields.
    for (std::size_t c = 0; c < table.columns.size(); ++c)
      out += (c ? "," : "") + csvField(c < row.size() ? cellText(row[c]) : std::string());
  }
  return out;
}

std::string exportTimestamp(Instant at) {
  std::time_t seconds =
      std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::system_clock::duration>(at));
  std::tm local{};
  localtime_r(&seconds, &local);
  return fmt::format("{:04}{:02}{:02}{:02}{:02}{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min, local.tm_sec);
}

std::string exportFileName(std::string_view prefix, std::string_view format, Instant at) {
  return fmt::format("{}_{}.{}", prefix.empty() ? std::string_view("export") : prefix, exportTimestamp(at),
                     format == "xlsx" ? "xlsx" : "csv");
}

Result<std::filesystem::path> writeExport(const ExportTable& table, std::string_view prefix, std::string_view format,
                                          const std::filesystem::path& dir, Instant at) {
  if (table.rows.empty()) return fail(ErrorCategory::Invalid, std::string(NOTHING_TO_EXPORT));
  if (format != "csv" && format != "xlsx") return fail(ErrorCategory::Invalid, "Pilih CSV atau Excel");
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const auto file = dir / exportFileName(prefix, format, at);
  // Written beside and renamed: a file that exists is always whole.
  const auto partial = std::filesystem::path(file.string() + ".part");
  if (format == "xlsx") {
    RETURN_IF_ERROR(writeXlsx(table, partial));
  } else {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << convertToCSV(table);
    // Closed before the test because buffered data may reach the disk only now; a full disk would
    // otherwise go unnoticed.
    out.close();
    if (!out) return fail(ErrorCategory::Storage, "Berkas ekspor gagal ditulis");
  }
  std::filesystem::rename(partial, file, ec);
  if (ec) {
    // This call overwrites the rename's error in `ec`, so the message below carries no system
    // detail.
    std::filesystem::remove(partial, ec);
    return fail(ErrorCategory::Storage, "Berkas ekspor gagal ditulis");
  }
  return file;
}

}  // namespace lumbara
