#pragma once
// The item list as an export: the rows shown on "Barang", one line each, with cost columns only for
// those who may see costs.
#include <vector>

#include "catalog/catalog_index.hpp"
#include "reports/export_file.hpp"

namespace lumbara {

ExportTable itemListExport(const std::vector<CatalogRow>& rows, bool withCost);

}  // namespace lumbara
