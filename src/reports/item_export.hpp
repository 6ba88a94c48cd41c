#pragma once
// The item list as an export: the rows shown on "Barang", one line each, with cost columns only for
// those who may see costs.
#include <vector>

#include "reports/export_file.hpp"
#include "selling/catalog_index.hpp"

namespace lumbara {

ExportTable itemListExport(const std::vector<CatalogRow>& rows, bool withCost);

}  // namespace lumbara
