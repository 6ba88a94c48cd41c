/*
 * Pins the printer output byte for byte and the layout functions line by line. The helpers turn
 * strings into integer vectors, so a failed comparison shows readable numbers, and expected
 * streams are joined from command bytes and text. Between them the cases cover replaced
 * characters, clamped and wrapped arguments, refused barcodes, operations given as JSON, and
 * widths measured in characters.
 */
#include "printing/escpos.hpp"

#include <gtest/gtest.h>

#include "base/base64.hpp"

using namespace lumbara;

namespace {

// Going through unsigned char keeps bytes above 127 positive; as plain char, 255 could compare as
// -1.
std::vector<int> bytesOf(const std::string& bytes) {
  std::vector<int> out;
  for (unsigned char c : bytes) out.push_back(c);
  return out;
}

std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

std::vector<int> textBytes(std::string_view text) { return std::vector<int>(text.begin(), text.end()); }

}  // namespace

TEST(EscPos, TextIsPrintableAsciiWhateverItHolds) {
  EXPECT_EQ(bytesOf(EscPos().line("Rp 5.000 · Tunai").bytes()), join({textBytes("Rp 5.000 . Tunai"), {10}}));
  EXPECT_EQ(asciiOf("Café — “Rp” ×2…"), "Cafe - \"Rp\" x2...");
  EXPECT_EQ(asciiOf("Zo\xC3\xAB"), "Zo?");
  EXPECT_EQ(asciiOf("\xF0\x9F\x98\x80"), "?") << "one character outside the BMP is one question mark";
  EXPECT_EQ(asciiOf("a\tb\n"), "a?b?");
  EXPECT_EQ(asciiOf("\xFF"), "?");
}

TEST(EscPos, CommandsHaveTheirExactBytes) {
  EscPos doc;
  // Out-of-range arguments are treated in two ways here: feed() clamps, 300 to 255 and -2 to 0,
  // while raw() wraps, 263 to 7 and -1 to 255.
  doc.init().align("center").bold(true).size(2, 3).feed(300).feed(-2).drawerKick().cut().raw({256 + 7, -1});
  EXPECT_EQ(bytesOf(doc.bytes()), (std::vector<int>{27, 64,  27, 97, 1,   27, 69, 1,   29, 33, 18, 27, 100, 255,
                                                    27, 100, 0,  27, 112, 0,  25, 125, 29, 86, 66, 0,  7,   255}));
}

TEST(EscPos, BarcodesEncodeOrAreLeftOut) {
  // The settings sent ahead of a barcode with default options: height 60, module 2, digits below
  // the bars, font 0.
  std::vector<int> setup = {29, 104, 60, 29, 119, 2, 29, 72, 2, 29, 102, 0};
  EXPECT_TRUE(EscPos().barcode("899100100001", "EAN13").bytes().empty()) << "twelve digits";
  EXPECT_EQ(bytesOf(EscPos().barcode("8991001000017", "EAN13").bytes()),
            join({setup, {29, 107, 67, 13}, textBytes("8991001000017")}));
  EXPECT_EQ(bytesOf(EscPos().barcode("12345678", "CODE128").bytes()),
            join({setup, {29, 107, 73, 6, 123, 67, 12, 34, 56, 78}}));
  EXPECT_EQ(bytesOf(EscPos().barcode("1234567", "CODE128").bytes()),
            join({setup, {29, 107, 73, 9, 123, 66}, textBytes("1234567")}));
  auto hidden = bytesOf(EscPos().barcode("ABC-1", "CODE128", {60, 2, false}).bytes());
  // Bytes 6 to 8 are the command for the digits' position, after three bytes each for height and
  // module width.
  EXPECT_EQ(std::vector<int>(hidden.begin() + 6, hidden.begin() + 9), (std::vector<int>{29, 72, 0}));
  // Height 0 is raised to 1 and module 9 lowered to 6, seen at the third byte of their commands.
  auto clamped = bytesOf(EscPos().barcode("ABC", "CODE128", {0, 9, true}).bytes());
  EXPECT_EQ(clamped[2], 1);
  EXPECT_EQ(clamped[5], 6);
  EXPECT_TRUE(EscPos().barcode("", "CODE128").bytes().empty());
  EXPECT_TRUE(EscPos().barcode("ABÇ", "CODE128").bytes().empty());
  // With the two selector bytes the payload would be 302 bytes, more than the length byte can
  // hold.
  EXPECT_TRUE(EscPos().barcode(std::string(300, 'A'), "CODE128").bytes().empty());
}

TEST(EscPos, OperationsFromThePage) {
  // Ten bytes are expected: two for init, "Hai" with its line feed, and four for the cut.
  auto bytes = escPosOf({Json{{"op", "init"}}, Json{{"op", "line"}, {"text", "Hai"}}, Json{{"op", "cut"}}});
  ASSERT_TRUE(bytes);
  EXPECT_EQ(encodeBase64(*bytes), "G0BIYWkKHVZCAA==");
  EXPECT_FALSE(escPosOf({Json{{"op", "terbang"}}}));
}

TEST(EscPosLayout, WrapAndColumns) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(wrapText("ABCDEFGHIJ", 4), (Lines{"ABCD", "EFGH", "IJ"}));
  EXPECT_EQ(wrapText("", 10), (Lines{""}));
  EXPECT_EQ(wrapText("a\n\nb", 10), (Lines{"a", "", "b"}));
  // The indent takes 2 of the 10 columns. "Kopi susu" needs 9 and only 8 are left, so the words
  // part.
  EXPECT_EQ(wrapText("Kopi susu gula aren", 10, "  "), (Lines{"  Kopi", "  susu", "  gula", "  aren"}));
  EXPECT_EQ(wrapText("Kopi susu enak", 9), (Lines{"Kopi susu", "enak"}));

  auto total = twoColumns("Subtotal", "Rp 10.000", 32);
  ASSERT_EQ(total.size(), 1u);
  EXPECT_EQ(total[0], "Subtotal               Rp 10.000");
  EXPECT_EQ(total[0].size(), 32u);
  auto indented = twoColumns("  Es kopi susu gula aren ukuran besar", "2x", 20);
  for (const auto& line : indented) EXPECT_EQ(line.substr(0, 2), "  ") << line;
  auto wide = twoColumns(std::string(30, 'x'), "Rp 15.000", 32);
  // 30 + 1 + 9 is 40, over the 32 columns, so the amount moves to a line of its own.
  EXPECT_EQ(wide, (Lines{std::string(30, 'x'), std::string(23, ' ') + "Rp 15.000"}));
  EXPECT_EQ(twoColumns("", "ABCDEFGHIJ", 5), (Lines{"ABCDE"}));

  EXPECT_EQ(centerText("L U N A S", 32), std::string(11, ' ') + "L U N A S");
  EXPECT_EQ(centerText("Toko", 3), "Toko");
  EXPECT_EQ(rule(5), "-----");
  EXPECT_EQ(rule(3, true), "===");
  EXPECT_EQ(centerText("Café", 8), "  Café") << "measured in characters, not bytes";
}
