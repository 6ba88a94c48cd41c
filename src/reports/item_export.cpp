/*
 * Builds the export table for a list of catalog rows, one line each in the order given. Headings
 * and cells are put together separately, and only their position ties them, so a new column needs
 * its cell at the same place and under the same `withCost` condition.
 */
#include "reports/item_export.hpp"

namespace lumbara {

namespace {
// An unset value becomes null and is exported as an empty cell, while a set 0 stays 0.
Json numberOrNull(const auto& value) { return value ? Json(*value) : Json(); }
}  // namespace

ExportTable itemListExport(const std::vector<CatalogRow>& rows, bool withCost) {
  ExportTable table;
  table.columns = {"Kode", "Nama", "Jenis", "Kategori", "Merek", "Satuan Dasar", "Satuan"};
  if (withCost) table.columns.insert(table.columns.end(), {"HPP", "Margin"});
  table.columns.insert(table.columns.end(), {"Harga Jual", "Stok", "Titik Pesan Ulang", "Status Stok"});
  for (const auto& row : rows) {
    // An empty code or barcode counts as missing, so the dash appears only when neither has text.
    std::string code = row.code && !row.code->empty()         ? *row.code
                       : row.barcode && !row.barcode->empty() ? *row.barcode
                                                              : std::string("—");
    std::vector<Json> line = {code,
                              row.name,
                              displayKindLabel(row.displayKind, row.kind),
                              row.categoryName.value_or(""),
                              row.brandName.value_or(""),
                              row.baseUnit ? Json(row.baseUnit->name) : Json(""),
                              static_cast<std::int64_t>(row.units.size())};
    if (withCost) {
      line.push_back(numberOrNull(row.effectiveCost));
      line.push_back(numberOrNull(row.marginAmount));
    }
    line.push_back(row.sellPrice);
    line.push_back(row.tracked ? Json(row.stock) : Json());
    line.push_back(row.reorderPoint);
    line.push_back(row.stockStatus ? stockStatusLabel(*row.stockStatus) : std::string("Jasa"));
    table.rows.push_back(std::move(line));
  }
  return table;
}

}  // namespace lumbara
