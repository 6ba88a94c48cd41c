#pragma once
// Price and barcode stickers: what a sticker shows, its layout in printer dots (a full sticker, or
// a compact one under 20 mm high), and the TSPL program for a batch of stickers on a roll of one,
// two or three columns.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/money.hpp"
#include "base/records.hpp"
#include "printing/tspl.hpp"
#include "shop/toko_settings.hpp"

namespace lumbara {

inline constexpr double COMPACT_LABEL_BELOW_MM = 20;

struct LabelHeader {
  std::optional<std::string> toko, date;
  static constexpr std::string_view kRecordName = "LabelHeader";
  static constexpr auto fields() {
    return std::tuple{field("toko", &LabelHeader::toko), field("date", &LabelHeader::date)};
  }
};

struct LabelLook {
  std::optional<LabelHeader> header;
  bool name = true, price = true, unit = true, code = true;
  static constexpr std::string_view kRecordName = "LabelLook";
  static constexpr auto fields() {
    return std::tuple{field("header", &LabelLook::header), fieldOr("name", &LabelLook::name),
                      fieldOr("price", &LabelLook::price), fieldOr("unit", &LabelLook::unit),
                      fieldOr("code", &LabelLook::code)};
  }
};

// The fields of a catalog item a sticker reads.
struct LabelUnit {
  std::string name;
  static constexpr std::string_view kRecordName = "LabelUnit";
  static constexpr auto fields() { return std::tuple{fieldOr("name", &LabelUnit::name)}; }
};
struct LabelItem {
  std::string id, name;
  std::optional<std::string> code, barcode;
  Rupiah sellPrice = 0;
  std::optional<LabelUnit> baseUnit;
  double stock = 0;
  static constexpr std::string_view kRecordName = "LabelItem";
  static constexpr auto fields() {
    return std::tuple{fieldOr("id", &LabelItem::id),
                      fieldOr("name", &LabelItem::name),
                      field("code", &LabelItem::code),
                      field("barcode", &LabelItem::barcode),
                      fieldOr("sellPrice", &LabelItem::sellPrice),
                      field("baseUnit", &LabelItem::baseUnit),
                      fieldOr("stock", &LabelItem::stock)};
  }
};

struct LabelContent {
  std::string code;
  std::optional<std::string> name, price;
  std::optional<LabelHeader> header;
  bool readable = true;
  static constexpr std::string_view kRecordName = "LabelContent";
  static constexpr auto fields() {
    return std::tuple{field("code", &LabelContent::code), field("name", &LabelContent::name),
                      field("price", &LabelContent::price), field("header", &LabelContent::header),
                      fieldOr("readable", &LabelContent::readable)};
  }
};

struct LabelText {
  std::int64_t x = 0, y = 0;
  std::string font, text;
  std::string role;  // "header", "name" or "price"
  static constexpr std::string_view kRecordName = "LabelText";
  static constexpr auto fields() {
    return std::tuple{field("x", &LabelText::x), field("y", &LabelText::y), field("font", &LabelText::font),
                      field("text", &LabelText::text), fieldOr("role", &LabelText::role)};
  }
};
struct LabelBarcode {
  std::int64_t x = 0, y = 0;
  std::string type, content;
  std::int64_t height = 0, module = 1, width = 0, readable = 0;  // readable: the space for the digits
  static constexpr std::string_view kRecordName = "LabelBarcode";
  static constexpr auto fields() {
    return std::tuple{field("x", &LabelBarcode::x),           field("y", &LabelBarcode::y),
                      field("type", &LabelBarcode::type),     field("content", &LabelBarcode::content),
                      field("height", &LabelBarcode::height), field("module", &LabelBarcode::module),
                      field("width", &LabelBarcode::width),   field("readable", &LabelBarcode::readable)};
  }
};
struct LabelLayout {
  std::vector<LabelText> texts;
  LabelBarcode barcode;
  bool compact = false;
  std::string nameFont = "2";
  static constexpr std::string_view kRecordName = "LabelLayout";
  static constexpr auto fields() {
    return std::tuple{field("texts", &LabelLayout::texts), field("barcode", &LabelLayout::barcode),
                      field("compact", &LabelLayout::compact), field("nameFont", &LabelLayout::nameFont)};
  }
};

// "2026-10-15" → "26A15".
std::string labelDateCode(std::string_view day);
LabelLook labelLookOf(const LabelSettings& settings, std::string_view shopName, std::string_view today);
bool isEan13(std::string_view code);
// The item's barcode, else its code, trimmed; none when it cannot be drawn.
std::optional<std::string> labelCodeOf(const LabelItem& item);
std::optional<std::string> labelPriceText(const LabelItem& item, const LabelLook& look);
std::optional<LabelContent> labelContentOf(const LabelItem& item, const LabelLook& look);
// A number n: max(1, floor(n)) each; "stok": the item's stock, floored, never below 0.
std::int64_t labelCopiesOf(const Json& copies, const LabelItem& item);
// At most `most` lines of `columns` characters, the last shortened with "..".
std::vector<std::string> nameLines(std::string_view name, std::size_t most, int columns);

LabelLayout layoutLabel(const LabelContent& content, const LabelStock& stock, std::int64_t dpi);
std::string labelTspl(const std::vector<LabelItem>& items, const Json& copies, const LabelStock& stock,
                      const LabelLook& look, std::int64_t dpi);
std::string testLabelTspl(std::string_view shopName, const LabelStock& stock, const LabelLook& look, std::int64_t dpi);

}  // namespace lumbara
