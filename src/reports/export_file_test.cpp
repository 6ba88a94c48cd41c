/*
 * Checks exports from the table to the finished file. The first two tests use small literal tables
 * to pin the CSV text, the file names, the files written and the refusal of an empty table. The
 * last one builds catalog rows by hand and checks the headings and cells that itemListExport makes
 * of them, with and without costs.
 */
#include "reports/export_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/test_support.hpp"
#include "reports/item_export.hpp"

using namespace lumbara;

TEST(Export, CsvQuotesOnlyWhatNeedsItAndKeepsColumnOrder) {
  // The last row has two cells for three columns, so its expected line ends in a comma, just as
  // the null in the first row leaves an empty field.
  ExportTable table{{"Nama", "Harga", "Catatan"},
                    {{"Beras, 5 kg", 65000, nullptr}, {"Kopi \"Kapal\"", 1500.5, "baris\r\nkedua"}, {"Gula", -2000}}};
  EXPECT_EQ(convertToCSV(table),
            "Nama,Harga,Catatan\r\n"
            "\"Beras, 5 kg\",65000,\r\n"
            "\"Kopi \"\"Kapal\"\"\",1500.5,\"baris\r\nkedua\"\r\n"
            "Gula,-2000,");
  EXPECT_EQ(convertToCSV({{"A"}, {}}), "A") << "no line break at the end";
}

TEST(Export, FilesAreNamedByPrefixAndLocalTimeAndNeverEmpty) {
  // Counted from local midnight, so the expected 090507 does not depend on the time zone of the
  // machine.
  Instant at = *localDayStart("2026-12-16") + std::chrono::hours(9) + std::chrono::minutes(5) + std::chrono::seconds(7);
  EXPECT_EQ(exportFileName("barang", "xlsx", at), "barang_20261216090507.xlsx");
  EXPECT_EQ(exportFileName("", "csv", at), "export_20261216090507.csv");

  lumbara::testing::TempDir dir;
  ExportTable table{{"Nama", "Stok"}, {{"Gula", 12}, {"Teh", nullptr}}};
  auto csv = writeExport(table, "barang", "csv", dir.path() / "ekspor", at);
  ASSERT_TRUE(csv) << csv.error().message;
  // Binary mode keeps the CR LF pairs as they were written.
  std::ifstream in(*csv, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "Nama,Stok\r\nGula,12\r\nTeh,");

  auto xlsx = writeExport(table, "barang", "xlsx", dir.path(), at);
  ASSERT_TRUE(xlsx) << xlsx.error().message;
  std::ifstream book(*xlsx, std::ios::binary);
  char magic[2] = {};
  book.read(magic, 2);
  EXPECT_EQ(std::string(magic, 2), "PK") << "a workbook is a zip archive";
  EXPECT_FALSE(std::filesystem::exists(xlsx->string() + ".part"));

  // Headings alone are an error here, although convertToCSV accepts such a table.
  auto empty = writeExport({{"Nama"}, {}}, "barang", "csv", dir.path(), at);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message, "Tidak ada data untuk diekspor");
}

TEST(Export, TheItemListHidesCostColumnsFromThoseWhoMayNotSeeThem) {
  CatalogRow tracked;
  tracked.name = "Gula Pasir 1 kg";
  tracked.kind = tracked.displayKind = "BARANG";
  tracked.barcode = "8991001000002";
  tracked.categoryName = "Sembako";
  tracked.brandName = "Gulaku";
  tracked.baseUnit = ItemUnit{"u1", "i1", "kg"};
  tracked.units = {*tracked.baseUnit};
  tracked.sellPrice = 17000;
  tracked.stock = 4;
  tracked.reorderPoint = 5;
  tracked.stockStatus = "MENIPIS";
  tracked.effectiveCost = 15000;
  tracked.marginAmount = 2000;
  CatalogRow service;
  service.name = "Ongkos kirim";
  service.kind = service.displayKind = "JASA";
  service.code = "ONG";
  service.tracked = false;

  ExportTable full = itemListExport({tracked, service}, true);
  EXPECT_EQ(full.columns,
            (std::vector<std::string>{"Kode", "Nama", "Jenis", "Kategori", "Merek", "Satuan Dasar", "Satuan", "HPP",
                                      "Margin", "Harga Jual", "Stok", "Titik Pesan Ulang", "Status Stok"}));
  // No code is set, so the barcode fills "Kode"; the 1 after "kg" is the number of units. Stock
  // prints as 4.0 because it is held as a double, while the reorder point is an integer.
  EXPECT_EQ(
      Json(full.rows[0]).dump(),
      R"(["8991001000002","Gula Pasir 1 kg","Barang","Sembako","Gulaku","kg",1,15000,2000,17000,4.0,5,"Menipis"])");
  EXPECT_EQ(full.rows[1][0], "ONG");
  // With the cost columns present, index 10 is "Stok" and index 12 is "Status Stok".
  EXPECT_TRUE(full.rows[1][10].is_null()) << "no stock for an untracked item";
  EXPECT_EQ(full.rows[1][12], "Jasa");

  ExportTable plain = itemListExport({tracked}, false);
  // The 13 headings of the full table less "HPP" and "Margin".
  EXPECT_EQ(plain.columns.size(), 11u);
  EXPECT_EQ(std::count(plain.columns.begin(), plain.columns.end(), "HPP"), 0);
}
