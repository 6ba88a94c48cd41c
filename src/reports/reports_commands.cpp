/*
 * Registers the export commands. One only answers a file name for the present moment; the other
 * fetches catalog rows, makes a table of them, writes it and answers the path with a row count.
 */
#include "reports/reports_commands.hpp"

#include <fmt/format.h>

#include "catalog/catalog_service.hpp"
#include "reports/export_file.hpp"
#include "reports/item_export.hpp"
#include "session/permissions.hpp"

namespace lumbara {

void registerReportCommands(CommandTable& table, CatalogCache& cache, ReplicaStore& store, SessionManager& session,
                            std::filesystem::path exportDir) {
  table.pure("exportFileName", {"prefix", "format"},
             [](std::string prefix, std::string format) { return exportFileName(prefix, format, nowInstant()); });
  // The rows "Barang" shows for the same options, as "barang_{time}.csv" or ".xlsx".
  table.onLoop("exportBarang", {"options", "format"},
               [&cache, &store, &session, exportDir](CatalogQuery options, std::string format) -> Result<ExportResult> {
                 ASSIGN_OR_RETURN(auto rows, shownCatalog(cache, store, session, options));
                 // The cost right is read at each export, so a changed session takes effect on the
                 // next one.
                 ExportTable exported = itemListExport(rows, canSeeCost(session.state()));
                 ASSIGN_OR_RETURN(auto path, writeExport(exported, "barang", format, exportDir, nowInstant()));
                 return ExportResult{path.string(), fmt::format("{} barang diekspor", rows.size())};
               });
}

}  // namespace lumbara
