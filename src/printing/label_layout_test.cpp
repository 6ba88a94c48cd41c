/*
 * Pins the sticker code to exact results: escaped TSPL text, stock defaults, sticker content,
 * whole printer programs, stored printer profiles and bar patterns. The cases build an item with a
 * small helper, run it through content, layout or program, and compare text or dots. Programs are
 * split into command lines first, so a case can count PRINT and CLS commands without fixing
 * everything between them. Each case builds its own data and shares no state with the others.
 */
#include "printing/label_layout.hpp"

#include <gtest/gtest.h>

#include "printing/barcode_modules.hpp"
#include "printing/label_printers.hpp"

using namespace lumbara;

namespace {

// The code field stays unset, so a sticker for this item depends on its barcode alone.
LabelItem item(std::string id, std::string barcode, double stock = 0) {
  LabelItem it;
  it.id = std::move(id);
  it.name = "Gula Pasir 1 kg";
  it.barcode = std::move(barcode);
  it.sellPrice = 17500;
  it.baseUnit = LabelUnit{"bks"};
  it.stock = stock;
  return it;
}

// Each line, the last included, must end in CR LF; the step of 2 skips that pair.
std::vector<std::string> linesOf(const std::string& program) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < program.size();) {
    std::size_t end = program.find("\r\n", start);
    lines.push_back(program.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::vector<std::string> starting(const std::vector<std::string>& lines, std::string_view prefix) {
  std::vector<std::string> out;
  for (const auto& line : lines)
    if (line.starts_with(prefix)) out.push_back(line);
  return out;
}

}  // namespace

TEST(Tspl, TextsNumbersAndCalibration) {
  EXPECT_EQ(tsplMm(40), "40");
  EXPECT_EQ(tsplMm(2.5), "2.5");
  EXPECT_EQ(tsplMm(33.333), "33.33");
  // TSPL text sits between double quotes, so an inner quote is written as \["]. The backslash
  // becomes a slash and accented letters lose their accents.
  EXPECT_EQ(tsplString("Kopi \"Café\" \\ Crème"), "Kopi \\[\"]Cafe\\[\"] / Creme");
  EXPECT_EQ(labelDateCode("2026-10-15"), "26A15");
  // The month takes one character, 3 for March and A for October, while the day keeps its zero:
  // 27, 3, 05.
  EXPECT_EQ(labelDateCode("2027-03-05"), "27305");
  LabelStock black;
  black.mark = "bline";
  EXPECT_EQ(calibrateLabelTspl(black), "SIZE 40 mm, 30 mm\r\nBLINE 2 mm, 0 mm\r\nDIRECTION 1,0\r\nBLINEDETECT\r\n");

  // A bad value falls back to its own default without spoiling the rest. Columns 4 becomes 1 and
  // is not cut down to 3.
  LabelStock odd = labelStockOf(Json::parse(R"({"widthMm": -3, "heightMm": "30", "gapMm": -1, "mark": "x",
                                                "columns": 4, "columnGapMm": null})"));
  EXPECT_EQ(odd.widthMm, 40);
  EXPECT_EQ(odd.heightMm, 30);
  EXPECT_EQ(odd.gapMm, 2);
  EXPECT_EQ(odd.mark, "gap");
  EXPECT_EQ(odd.columns, 1);
  EXPECT_EQ(odd.columnGapMm, 2);
}

TEST(LabelContent, CodesPricesCopiesAndNames) {
  // Weights 1 and 3 over the first twelve digits give 25 + 3 × 19 = 82, so the check digit must be
  // 8.
  EXPECT_TRUE(isEan13("8991002123458"));
  EXPECT_FALSE(isEan13("8991002123459"));
  LabelLook look;
  auto wrongCheck = labelContentOf(item("a", "8991002123459"), look);
  ASSERT_TRUE(wrongCheck);
  EXPECT_EQ(layoutLabel(*wrongCheck, LabelStock(), 203).barcode.type, "128") << "a wrong check digit is not EAN-13";
  EXPECT_EQ(layoutLabel(*labelContentOf(item("a", "8991002123458"), look), LabelStock(), 203).barcode.type, "EAN13");
  EXPECT_FALSE(labelContentOf(item("a", " "), look)) << "nothing to draw: skipped";
  EXPECT_EQ(labelPriceText(item("a", "1"), look), "Rp 17.500 /bks");
  look.unit = false;
  EXPECT_EQ(labelPriceText(item("a", "1"), look), "Rp 17.500");

  // Stock may give 0 copies, but a number gives at least one: stock -1 prints nothing, a plain 0
  // still prints one.
  EXPECT_EQ(labelCopiesOf(Json("stok"), item("a", "1", 2.7)), 2);
  EXPECT_EQ(labelCopiesOf(Json("stok"), item("a", "1", -1)), 0);
  EXPECT_EQ(labelCopiesOf(Json(2.9), item("a", "1")), 2);
  EXPECT_EQ(labelCopiesOf(Json(0), item("a", "1")), 1);

  // "Sabun Cair Isi" would need 14 characters, so the line breaks before "Isi". The second line
  // has 9 characters and the two dots bring it to 11, within the 12 allowed.
  auto lines = nameLines("Sabun Cair Isi Ulang Lavender Segar 450 ml", 2, 12);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Sabun Cair");
  EXPECT_EQ(lines[1], "Isi Ulang..");
}

TEST(LabelProgram, RowsRunsAndColumns) {
  LabelLook look;
  // 40 x 30 mm at 203 dpi: a sticker of 320 x 240 dots, everything on it.
  std::string one = labelTspl({item("a", "8991002123458")}, Json(1), LabelStock(), look, 203);
  EXPECT_TRUE(one.starts_with("SIZE 40 mm, 30 mm\r\nGAP 2 mm, 0 mm\r\nDIRECTION 1,0\r\nCLS\r\n")) << one;
  LabelLayout sticker = layoutLabel(*labelContentOf(item("a", "8991002123458"), look), LabelStock(), 203);
  EXPECT_LE(sticker.barcode.x + sticker.barcode.width, 320);
  // The digits are printed below the bars, so their space counts towards the sticker's height.
  EXPECT_LE(sticker.barcode.y + sticker.barcode.height + sticker.barcode.readable, 240);
  EXPECT_EQ(sticker.barcode.readable, 26);
  for (const auto& text : sticker.texts) EXPECT_LT(text.y, sticker.barcode.y) << text.text;

  // Three columns of 33 x 15 mm: 103 mm wide, the second sticker 280 dots to the right.
  LabelStock roll;
  roll.widthMm = 33;
  roll.heightMm = 15;
  roll.columns = 3;
  // Five copies fill one row of three and leave a row of two. The rows differ, so each needs its
  // own PRINT. The width is 3 × 33 + 2 × 2 = 103 mm.
  auto five = linesOf(labelTspl({item("a", "8991002123458")}, Json(5), roll, look, 203));
  EXPECT_EQ(five[0], "SIZE 103 mm, 15 mm");
  EXPECT_EQ(starting(five, "PRINT"), (std::vector<std::string>{"PRINT 1,1", "PRINT 1,1"}));
  auto bars = starting(five, "BARCODE");
  // Must stop the test here when bars are missing, as bars[1] is read below.
  ASSERT_GE(bars.size(), 2u);
  auto xOf = [](const std::string& line) { return std::stoi(line.substr(line.find(' ') + 1)); };
  // One sticker and one gap are 33 + 2 = 35 mm, at about 8 dots per mm.
  EXPECT_EQ(xOf(bars[1]) - xOf(bars[0]), 280);
  // The two zeros after the bar height are the digits switch and the rotation.
  EXPECT_NE(bars[0].find(",0,0,"), std::string::npos) << "no digits under the bars on a compact sticker: " << bars[0];

  auto six = linesOf(labelTspl({item("a", "8991002123458")}, Json(6), roll, look, 203));
  // Two identical full rows are drawn once and repeated by the second number of PRINT.
  EXPECT_EQ(starting(six, "PRINT"), (std::vector<std::string>{"PRINT 1,2"}));
  EXPECT_EQ(starting(six, "CLS").size(), 1u);
  auto two = linesOf(labelTspl({item("a", "8991002123458"), item("b", "8991002123458")}, Json(3), roll, look, 203));
  EXPECT_EQ(starting(two, "PRINT"), (std::vector<std::string>{"PRINT 1,1", "PRINT 1,1"}))
      << "two items never share a run, even with the same sticker";

  std::string test = testLabelTspl("", roll, look, 203);
  EXPECT_NE(test.find("\"Kolom 2 - 33x15\""), std::string::npos) << test;
  EXPECT_NE(test.find("\"Lumbara\""), std::string::npos);
  EXPECT_TRUE(test.ends_with("PRINT 1,1\r\n"));
}

// The second entry repeats an address and is dropped, so the first one's name stays. In the third,
// the unsupported dpi and zero width get defaults while its valid mark survives.
TEST(LabelPrinters, StoredProfilesAreReadLeniently) {
  auto printers = labelPrinterListOf(Json::parse(R"([
    {"address": "spool:Stiker", "name": "Stiker", "dpi": 300, "label": {"widthMm": 33, "heightMm": 15, "columns": 3}},
    {"address": "spool:Stiker", "name": "Kembar"},
    {"address": "tcp:192.168.1.60:9100", "dpi": 600, "label": {"widthMm": 0, "mark": "bline"}}
  ])"));
  ASSERT_EQ(printers.size(), 2u);
  EXPECT_EQ(printers[0].name, "Stiker");
  EXPECT_EQ(printers[0].dpi, 300);
  EXPECT_EQ(printers[0].label.columns, 3);
  EXPECT_EQ(printers[1].dpi, 203);
  EXPECT_EQ(printers[1].label.widthMm, 40);
  EXPECT_EQ(printers[1].label.mark, "bline");
}

TEST(BarcodeModules, Code128AndEan13AsTheStandardsDrawThem) {
  // Start B is 104, then each value is weighted by its position: the sum 2639 leaves 64 modulo
  // 103, the check value before the stop 106.
  EXPECT_EQ(code128Values("Kingcean"), (std::vector<int>{104, 43, 73, 78, 71, 67, 69, 65, 78, 64, 106}));
  EXPECT_EQ(code128Values("1234"), (std::vector<int>{105, 12, 34, 82, 106}));
  // An odd digit count starts in set B with "1" as 17, then 99 switches to set C for the pair 23.
  EXPECT_EQ(code128Values("123"), (std::vector<int>{104, 17, 99, 23, 79, 106}));
  EXPECT_FALSE(code128Values(""));
  EXPECT_FALSE(code128Values("Kopi\tSusu"));

  auto bars = barcodeModules("Kingcean");
  ASSERT_TRUE(bars);
  EXPECT_EQ(bars->type, "128");
  EXPECT_EQ(bars->modules.size(), 11u * 10 + 13) << "ten symbols of 11 modules and the stop of 13";
  EXPECT_TRUE(bars->modules.starts_with("11010010000")) << "Start B";
  EXPECT_TRUE(bars->modules.ends_with("1100011101011")) << "the stop";

  auto ean = barcodeModules("8991002123458");
  ASSERT_TRUE(ean);
  EXPECT_EQ(ean->type, "EAN13");
  // 3 guard modules, 6 digits of 7, 5 in the centre, 6 digits of 7 and 3 guard modules make 95.
  // Hence the offsets 45, 50 and 92 below.
  ASSERT_EQ(ean->modules.size(), 95u);
  EXPECT_EQ(ean->modules.substr(0, 3), "101");
  EXPECT_EQ(ean->modules.substr(45, 5), "01010");
  EXPECT_EQ(ean->modules.substr(92), "101");
  // First digit 8 gives the parity LGLGGL: the second left digit (9) is drawn with G.
  EXPECT_EQ(ean->modules.substr(3, 7), "0001011") << "9 in L";
  EXPECT_EQ(ean->modules.substr(10, 7), "0010111") << "9 in G";
  EXPECT_EQ(ean->modules.substr(50, 7), "1100110") << "1 in R";
  EXPECT_EQ(ean->modules.substr(57, 7), "1101100") << "2 in R";
}
