/*
 * Turns shop items into label stickers and then into a printer program. labelContentOf() picks
 * what a sticker shows, layoutLabel() places it in dots for the given resolution, and draw()
 * writes the placed texts and bars to a Tspl program, shifted to their column. Short stickers get
 * a compact layout in which the bars take the height left over; taller ones balance the bars
 * against larger type. Widths are counted in bytes, so text has to be reduced to ASCII before it
 * is measured. labelTspl() also groups stickers into rows and prints equal rows as one image with
 * a count.
 */
#include "printing/label_layout.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/number_format.hpp"
#include "base/text.hpp"
#include "printing/escpos.hpp"
#include "printing/print_text.hpp"

namespace lumbara {

namespace {

std::int64_t roundDots(double value) { return static_cast<std::int64_t>(std::llround(value)); }

// Character cell in dots: advance is the step from one character to the next, which textWidth()
// and columnsIn() count with.
struct Font {
  std::int64_t height, advance;
};

Font fontOf(std::string_view name, std::int64_t dpi) {
  bool fine = dpi == 300;
  if (name == "1") return fine ? Font{20, 15} : Font{12, 10};
  if (name == "3") return fine ? Font{32, 27} : Font{24, 18};
  if (name == "4") return fine ? Font{48, 35} : Font{32, 26};
  // Font "2" is the fallback, so a name other than 1, 3 or 4 is measured as "2".
  return fine ? Font{28, 19} : Font{20, 14};
}

// The layout constants of one resolution.
struct Head {
  std::int64_t dpi, d, side, top, nameStep, gapBars, digits, shortest, headerStep, fullPriceStep, compactMargin,
      compactGap, air, wideAir, fine;
  std::vector<std::int64_t> modules;
  Font font(std::string_view name) const { return fontOf(name, dpi); }
};

// Resolutions other than 300 are laid out as 203. d is the whole number of dots per millimetre, 12
// or 8, and the other lengths scale from it: a gap of 4 dots at 203 dpi becomes 6 at 300.
Head headOf(std::int64_t dpi) {
  Head h{};
  h.dpi = dpi == 300 ? 300 : 203;
  h.d = h.dpi == 300 ? 12 : 8;
  auto s = [&](double v) { return static_cast<std::int64_t>(roundDots(v * static_cast<double>(h.d) / 8)); };
  h.side = 2 * h.d;
  h.top = roundDots(1.5 * static_cast<double>(h.d));
  h.nameStep = h.font("2").height + s(2);
  h.gapBars = s(6);
  h.digits = s(26);
  h.shortest = s(32);
  h.headerStep = h.font("1").height + s(4);
  h.fullPriceStep = h.font("3").height + s(2);
  h.compactMargin = h.d;
  h.compactGap = s(4);
  h.air = s(2);
  h.wideAir = s(4);
  // Widest first, since symbolOf() takes the first that fits. Rounding down gives 3 and 2 dots at
  // 203 dpi, and 4 (from 4.5) and 3 at 300.
  h.modules = {static_cast<std::int64_t>(std::floor(0.375 * static_cast<double>(h.d))),
               static_cast<std::int64_t>(std::floor(0.25 * static_cast<double>(h.d)))};
  h.fine = static_cast<std::int64_t>(std::floor(0.25 * static_cast<double>(h.d)));
  return h;
}

std::int64_t dots(double mm, std::int64_t d) { return roundDots(mm * static_cast<double>(d)); }

// Bytes stand for characters here, so the text must already have passed through ascii() or
// nameLines().
std::int64_t textWidth(std::string_view text, const Font& font) {
  return static_cast<std::int64_t>(text.size()) * font.advance;
}

// Never below 1, so wrapping has a column to work with on the narrowest sticker.
std::int64_t columnsIn(std::int64_t width, const Font& font) { return std::max<std::int64_t>(1, width / font.advance); }

bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Transliterates before trimming, so a no-break space at either end is already a plain space when
// the trim runs.
std::string ascii(std::string_view text) { return trimmedText(asciiOf(text)); }

bool blank(const std::optional<std::string>& text) { return !text || trimmedText(*text).empty(); }

bool headerShown(const std::optional<LabelHeader>& header) {
  return header && (!blank(header->toko) || !blank(header->date));
}

struct Symbol {
  std::string type;
  std::int64_t module = 1, width = 0;
};

// The widest module that keeps the bars in the usable width and the bars with their quiet zones on
// the sticker; a compact sticker of digits may count with code set C to get a wider one.
Symbol symbolOf(std::string_view code, const Head& head, std::int64_t usable, std::int64_t width, bool compact) {
  Symbol symbol;
  bool ean = isEan13(code);
  symbol.type = ean ? "EAN13" : "128";
  // An EAN-13 symbol is 95 modules wide. Code 128 has 11 per symbol, with the start and check
  // symbols as the + 2, and 13 for the stop: 8 characters make 11 * 10 + 13 = 123.
  std::int64_t bars = ean ? 95 : 11 * (static_cast<std::int64_t>(code.size()) + 2) + 13;
  std::int64_t quiet = ean ? 9 : 10;
  auto moduleFor = [&](std::int64_t count) -> std::int64_t {
    for (std::int64_t module : head.modules)
      if (module > 0 && count * module <= usable && (count + 2 * quiet) * module <= width) return module;
    // One dot is the floor and is returned even when the bars do not fit; centred() then keeps
    // their left edge at 0.
    return 1;
  };
  std::int64_t module = moduleFor(bars);
  // On a 240-dot sticker with 208 usable, 8 digits at 123 modules need 246 dots at module 2, so
  // the module falls to 1. Set C takes 11 * 6 + 13 = 79, which at module 2 is 158, or 198 with
  // quiet zones, so 2 is chosen.
  if (compact && module < head.fine && !ean && allDigits(code)) {
    auto length = static_cast<std::int64_t>(code.size());
    // Digits go in pairs; an odd count adds a first digit alone and a switch to set C. Seven
    // digits make 4 + 1 + 2 = 7 symbols of 11 modules, plus the stop.
    std::int64_t setC = 11 * ((length + 1) / 2 + length % 2 + 2) + 13;
    std::int64_t wider = moduleFor(setC);
    if (wider > module) {
      module = wider;
      bars = setC;
    }
  }
  symbol.module = module;
  symbol.width = bars * module;
  return symbol;
}

struct NameBlock {
  std::string font = "2";
  std::vector<std::string> lines;
  std::int64_t step = 0;
};

NameBlock nameBlockOf(const std::optional<std::string>& name, const Head& head, std::int64_t usable) {
  NameBlock block;
  block.step = head.nameStep;
  if (!name) return block;
  auto wide = static_cast<int>(columnsIn(usable, head.font("2")));
  // SIZE_MAX asks for the lines uncut, to learn whether the whole name fits on two. If it does
  // not, the smaller font gets up to three lines, shortened if needed.
  if (nameLines(*name, SIZE_MAX, wide).size() <= 2) {
    block.lines = nameLines(*name, 2, wide);
    return block;
  }
  block.font = "1";
  block.lines = nameLines(*name, 3, static_cast<int>(columnsIn(usable, head.font("1"))));
  block.step = head.font("1").height + head.air;
  return block;
}

std::vector<LabelText> headerTexts(const LabelHeader& header, const Head& head, std::int64_t usable, std::int64_t width,
                                   std::int64_t y) {
  std::vector<LabelText> out;
  Font font = head.font("1");
  std::int64_t columns = columnsIn(usable, font);
  std::string date = header.date ? ascii(*header.date) : std::string();
  if (static_cast<std::int64_t>(date.size()) > columns) date.resize(static_cast<std::size_t>(columns));
  // The date comes first and the shop name gets what is left, less a space between them. With 20
  // columns and a 5-character date the room is 14, so an 18-character name is cut to 12 and "..".
  // When the date fills the line the room is -1, which the clamp below turns into no name at all.
  std::int64_t room = columns - static_cast<std::int64_t>(date.size()) - (date.empty() ? 0 : 1);
  std::string toko = header.toko ? ascii(*header.toko) : std::string();
  if (static_cast<std::int64_t>(toko.size()) > room) {
    if (room > 2)
      toko = toko.substr(0, static_cast<std::size_t>(room - 2)) + "..";
    else
      toko = toko.substr(0, static_cast<std::size_t>(std::max<std::int64_t>(0, room)));
  }
  if (!toko.empty()) out.push_back({head.side, y, "1", toko, "header"});
  if (!date.empty()) out.push_back({width - head.side - textWidth(date, font), y, "1", date, "header"});
  return out;
}

std::int64_t centred(std::int64_t width, std::int64_t inner) { return std::max<std::int64_t>(0, (width - inner) / 2); }

// Works in passes: choose fonts that fit the width, give up name lines or the header if the bars
// would be too short, size the bars, then try larger type in the height that remains. Positions
// are set only after all sizes are settled.
LabelLayout layoutFull(const LabelContent& content, const Head& head, std::int64_t width, std::int64_t height) {
  LabelLayout layout;
  std::int64_t usable = std::max(head.font("1").advance, width - 2 * head.side);
  NameBlock names = nameBlockOf(content.name, head, usable);
  bool named = !names.lines.empty();

  std::optional<std::string> price;
  if (content.price) price = ascii(*content.price);
  if (price && price->empty()) price.reset();
  std::string priceFont = "2";
  if (price) {
    // Beside a name the price starts at font 3, and the step up to 4 is decided further down with
    // the spare height. If no font in the list fits the width, it is cut to fit in font 2.
    std::vector<std::string> tried = named ? std::vector<std::string>{"3"} : std::vector<std::string>{"4", "3"};
    auto fits = std::find_if(tried.begin(), tried.end(),
                             [&](const std::string& f) { return textWidth(*price, head.font(f)) <= usable; });
    if (fits != tried.end()) {
      priceFont = *fits;
    } else {
      priceFont = "2";
      price->resize(std::min<std::size_t>(price->size(), static_cast<std::size_t>(columnsIn(usable, head.font("2")))));
    }
  }
  std::int64_t priceStep = price ? head.font(priceFont).height + head.air : 0;

  std::int64_t readable = content.readable ? head.digits : 0;
  // Height that a missing name, price or digits would have used, offered to the bars instead.
  std::int64_t extra =
      (named ? 0 : 2 * head.nameStep) + (price ? 0 : head.fullPriceStep) + (content.readable ? 0 : head.digits);
  Symbol symbol = symbolOf(content.code, head, usable, width, false);

  // These lambdas read names.step and priceStep by reference, so a call after the larger type is
  // chosen measures the new sizes.
  auto textHeight = [&](std::size_t lines) { return static_cast<std::int64_t>(lines) * names.step + priceStep; };
  auto gapFor = [&](std::size_t lines) { return textHeight(lines) > 0 ? head.gapBars : 0; };
  auto room = [&](std::size_t lines, std::int64_t headerStep) {
    return height - 2 * head.top - headerStep - textHeight(lines) - gapFor(lines) - readable;
  };

  bool header = headerShown(content.header);
  // Bars below the shortest height cost the name its extra lines first, and the header only if
  // that is not enough.
  if (header && room(names.lines.size(), head.headerStep) < head.shortest) {
    if (names.lines.size() > 1) {
      auto columns = static_cast<int>(columnsIn(usable, head.font(names.font)));
      names.lines = nameLines(*content.name, 1, columns);
    }
    if (room(names.lines.size(), head.headerStep) < head.shortest) header = false;
  }
  std::int64_t headerStep = header ? head.headerStep : 0;
  std::int64_t available = room(names.lines.size(), headerStep);
  // The target is 45% of the sticker plus the freed height, within the available room but not
  // under the shortest height. Next to text the bars then keep three quarters of it: a 240-dot
  // sticker with name, price, digits and no header gives 108, then 81.
  std::int64_t full =
      std::max(head.shortest, std::min(available, roundDots(0.45 * static_cast<double>(height)) + extra));
  std::int64_t barHeight = named || price ? std::max(head.shortest, roundDots(0.75 * static_cast<double>(full))) : full;

  // Larger type where the room allows: names and price, names, price, or neither, with wide air.
  std::int64_t gap = gapFor(names.lines.size());
  // The height left for texts once everything else is placed. In the 240-dot example at 203 dpi it
  // is 240 - 24 - 6 - 81 - 26 = 103, and a one-line name in font 3 with a price in font 4 needs 28
  // + 36 = 64, so both grow.
  std::int64_t spare = height - 2 * head.top - headerStep - gap - barHeight - readable;
  auto wideColumns = static_cast<int>(columnsIn(usable, head.font("3")));
  bool namesLarger = named && names.font == "2" && nameLines(*content.name, SIZE_MAX, wideColumns).size() <= 2;
  bool priceLarger = price && priceFont == "3" && textWidth(*price, head.font("4")) <= usable;
  struct Candidate {
    bool names, price;
  };
  std::vector<Candidate> candidates;
  if (namesLarger && priceLarger) candidates.push_back({true, true});
  if (namesLarger) candidates.push_back({true, false});
  if (priceLarger) candidates.push_back({false, true});
  candidates.push_back({false, false});
  // The candidates run from most to least enlarged and the first that fits wins. The last one
  // changes only the air between lines; if even that is too tall, the sizes chosen earlier stay.
  for (const Candidate& candidate : candidates) {
    std::string nameFont = candidate.names ? "3" : names.font;
    std::string pFont = candidate.price ? "4" : priceFont;
    std::vector<std::string> lines = candidate.names ? nameLines(*content.name, 2, wideColumns) : names.lines;
    std::int64_t nameStep = head.font(nameFont).height + head.wideAir;
    std::int64_t pStep = price ? head.font(pFont).height + head.wideAir : 0;
    if (static_cast<std::int64_t>(lines.size()) * nameStep + pStep <= spare) {
      names.font = nameFont;
      names.lines = lines;
      names.step = nameStep;
      priceFont = pFont;
      priceStep = pStep;
      break;
    }
  }

  std::int64_t texts = textHeight(names.lines.size());
  std::int64_t top = head.top + headerStep;
  std::int64_t block = texts + gap + barHeight + readable;
  // Centres the block between the header and the bottom margin. A block taller than that space
  // starts at the top.
  std::int64_t y = top + std::max<std::int64_t>(0, (height - head.top - top - block) / 2);

  if (header) layout.texts = headerTexts(*content.header, head, usable, width, head.top);
  for (const auto& line : names.lines) {
    layout.texts.push_back({centred(width, textWidth(line, head.font(names.font))), y, names.font, line, "name"});
    y += names.step;
  }
  if (price) {
    layout.texts.push_back({centred(width, textWidth(*price, head.font(priceFont))), y, priceFont, *price, "price"});
    y += priceStep;
  }
  y += gap;
  layout.barcode = LabelBarcode{
      centred(width, symbol.width), y, symbol.type, content.code, barHeight, symbol.module, symbol.width, readable};
  layout.nameFont = names.font;
  return layout;
}

// For short stickers: one name line, no digits under the bars, and bars that take all the height
// the texts leave.
LabelLayout layoutCompact(const LabelContent& content, const Head& head, std::int64_t width, std::int64_t height) {
  LabelLayout layout;
  layout.compact = true;
  std::int64_t usable = std::max(head.font("1").advance, width - 2 * head.side);
  std::vector<std::string> name;
  if (content.name) name = nameLines(*content.name, 1, static_cast<int>(columnsIn(usable, head.font("2"))));
  bool named = !name.empty();
  Symbol symbol = symbolOf(content.code, head, usable, width, true);

  struct Plan {
    std::int64_t air, priceStep = 0, texts = 0, gap = 0, barHeight = 1;
    std::string priceFont = "2";
    std::optional<std::string> price;
  };
  // Computes the sizes for one choice of header, so both choices can be compared before anything
  // is placed. Without the header the price may use a larger font and the air is smaller.
  auto plan = [&](bool header) {
    Plan p;
    p.air = header ? head.wideAir : head.air;
    if (content.price) {
      std::string price = ascii(*content.price);
      std::vector<std::string> fonts;
      if (header)
        fonts = named ? std::vector<std::string>{"2"} : std::vector<std::string>{"3", "2"};
      else
        fonts = named ? std::vector<std::string>{"3", "2"} : std::vector<std::string>{"4", "3", "2"};
      auto pick = [&](const std::string& text) -> std::optional<std::string> {
        for (const auto& f : fonts)
          if (textWidth(text, head.font(f)) <= usable) return f;
        return std::nullopt;
      };
      auto font = pick(price);
      if (!font) {
        // Too wide in all the fonts: drop the unit that labelPriceText() appended after " /" and
        // try again, before cutting into the amount itself.
        if (auto unit = price.find(" /"); unit != std::string::npos) price.resize(unit);
        font = pick(price);
      }
      if (!font) {
        font = "2";
        price.resize(std::min<std::size_t>(price.size(), static_cast<std::size_t>(columnsIn(usable, head.font("2")))));
      }
      if (!price.empty()) {
        p.price = price;
        p.priceFont = *font;
        p.priceStep = head.font(*font).height + p.air;
      }
    }
    p.texts = (header ? head.font("1").height + p.air : 0) + (named ? head.font("2").height + p.air : 0) + p.priceStep;
    p.gap = p.texts > 0 ? head.compactGap : 0;
    p.barHeight = std::max<std::int64_t>(1, height - 2 * head.compactMargin - p.texts - p.gap);
    return p;
  };
  bool header = headerShown(content.header);
  Plan chosen = plan(header);
  // At 203 dpi a 112-dot sticker with header, name and a font 2 price leaves 112 - 16 - 64 - 4 =
  // 28 dots for the bars, under the 32 required. Without the header, even with the price in font
  // 3, they get 112 - 16 - 48 - 4 = 44.
  if (header && chosen.barHeight < head.shortest) {
    header = false;
    chosen = plan(false);
  }

  std::int64_t y = head.compactMargin;
  if (header) {
    layout.texts = headerTexts(*content.header, head, usable, width, y);
    y += head.font("1").height + chosen.air;
  }
  if (named) {
    layout.texts.push_back({centred(width, textWidth(name[0], head.font("2"))), y, "2", name[0], "name"});
    y += head.font("2").height + chosen.air;
  }
  if (chosen.price) {
    layout.texts.push_back({centred(width, textWidth(*chosen.price, head.font(chosen.priceFont))), y, chosen.priceFont,
                            *chosen.price, "price"});
    y += chosen.priceStep;
  }
  y += chosen.gap;
  layout.barcode = LabelBarcode{
      centred(width, symbol.width), y, symbol.type, content.code, chosen.barHeight, symbol.module, symbol.width, 0};
  return layout;
}

// shift moves the sticker to its column in the row; the layout itself is always computed from x =
// 0.
void draw(Tspl& program, const LabelLayout& layout, std::int64_t shift) {
  for (const auto& text : layout.texts)
    program.textAt(static_cast<double>(text.x + shift), static_cast<double>(text.y), text.font, text.text);
  const LabelBarcode& bars = layout.barcode;
  program.barcode(static_cast<double>(bars.x + shift), static_cast<double>(bars.y), bars.type, bars.content,
                  static_cast<double>(bars.height), static_cast<double>(bars.module), bars.readable > 0);
}

}  // namespace

// Two digits of the year, the month as one hexadecimal digit and two digits of the day, so
// 2026-10-05 becomes "26A05". Text that does not parse, or a month outside 1 to 12, gives an empty
// string.
std::string labelDateCode(std::string_view day) {
  int year = 0;
  unsigned month = 0, date = 0;
  std::string text(day.substr(0, 10));
  if (std::sscanf(text.c_str(), "%d-%u-%u", &year, &month, &date) != 3 || month < 1 || month > 12) return "";
  return fmt::format("{:02}{:X}{:02}", ((year % 100) + 100) % 100, month, date);
}

LabelLook labelLookOf(const LabelSettings& settings, std::string_view shopName, std::string_view today) {
  LabelLook look;
  LabelHeader header;
  if (settings.showToko) {
    std::string toko = capitalsOf(trimmedText(shopName));
    if (!toko.empty()) header.toko = toko;
  }
  if (settings.showTanggal) header.date = labelDateCode(today);
  // The header is set when at least one part has text. The other part may be absent or empty,
  // which headerTexts() passes over.
  if (header.toko || (header.date && !header.date->empty())) look.header = header;
  look.name = settings.showNama;
  look.price = settings.showHarga;
  look.unit = settings.showSatuan;
  look.code = settings.showKode;
  return look;
}

// The first twelve digits are weighted 1 and 3 in turn. For 8991002123458 that is 25 + 3 * 19 =
// 82, and 10 - 2 = 8 matches the last digit. The outer % 10 turns a result of 10 into 0.
bool isEan13(std::string_view code) {
  if (code.size() != 13 || !allDigits(code)) return false;
  int sum = 0;
  for (std::size_t i = 0; i < 12; ++i) sum += (code[i] - '0') * (i % 2 == 0 ? 1 : 3);
  return (10 - sum % 10) % 10 == code[12] - '0';
}

// The barcode wins over the item's code, which is used only when the barcode is missing or blank.
// A barcode with characters outside printable ASCII gives no label and does not fall back to the
// code.
std::optional<std::string> labelCodeOf(const LabelItem& item) {
  std::string code = item.barcode ? trimmedText(*item.barcode) : std::string();
  if (code.empty() && item.code) code = trimmedText(*item.code);
  if (code.empty()) return std::nullopt;
  if (isEan13(code)) return code;
  if (std::all_of(code.begin(), code.end(), [](char c) { return c >= 32 && c <= 126; })) return code;
  return std::nullopt;
}

std::optional<std::string> labelPriceText(const LabelItem& item, const LabelLook& look) {
  if (!look.price) return std::nullopt;
  std::string text = formatIDR(item.sellPrice);
  if (look.unit && item.baseUnit && !item.baseUnit->name.empty()) text += " /" + item.baseUnit->name;
  return text;
}

std::optional<LabelContent> labelContentOf(const LabelItem& item, const LabelLook& look) {
  auto code = labelCodeOf(item);
  if (!code) return std::nullopt;
  LabelContent content;
  content.code = *code;
  if (look.name && !trimmedText(item.name).empty()) content.name = item.name;
  content.price = labelPriceText(item, look);
  content.header = look.header;
  content.readable = look.code;
  return content;
}

// A number in copies applies to all items, rounded down and at least 1. Anything else means one
// sticker per unit in stock, where a stock of 2.7 gives 2 and a negative one gives none.
std::int64_t labelCopiesOf(const Json& copies, const LabelItem& item) {
  if (copies.is_number()) {
    double n = copies.get<double>();
    return std::isfinite(n) ? std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(n))) : 1;
  }
  if (!std::isfinite(item.stock) || item.stock < 0) return 0;
  return static_cast<std::int64_t>(std::floor(item.stock));
}

// Wraps the name and keeps at most the given number of lines, marking a cut with "..". "Kopi susu
// gula aren" on one line of 14 columns wraps after "gula", is cut to 12 characters and ends as
// "Kopi susu gu..".
std::vector<std::string> nameLines(std::string_view name, std::size_t most, int columns) {
  std::vector<std::string> lines;
  for (auto& line : wrapText(ascii(name), std::max(1, columns)))
    if (!trimmedText(line).empty()) lines.push_back(line);
  if (lines.size() <= most) return lines;
  lines.resize(most);
  // back() below needs at least one line.
  if (most == 0) return lines;
  std::string& last = lines.back();
  std::size_t keep = static_cast<std::size_t>(std::max(0, columns - 2));
  std::string cut = last.size() > keep ? last.substr(0, keep) : last;
  std::string trimmed = cut;
  while (!trimmed.empty() && std::string_view(" ,.;:-/").find(trimmed.back()) != std::string_view::npos)
    trimmed.pop_back();
  // If the piece was nothing but spaces and punctuation, it is kept as it was instead of leaving
  // the dots alone.
  if (trimmed.empty()) trimmed = last.substr(0, keep);
  last = trimmed + "..";
  return lines;
}

LabelLayout layoutLabel(const LabelContent& content, const LabelStock& stock, std::int64_t dpi) {
  Head head = headOf(dpi);
  std::int64_t width = dots(stock.widthMm, head.d), height = dots(stock.heightMm, head.d);
  // Decided in millimetres, so the resolution does not change which layout a sticker gets.
  if (stock.heightMm < COMPACT_LABEL_BELOW_MM) return layoutCompact(content, head, width, height);
  return layoutFull(content, head, width, height);
}

// Expands items into stickers, skipping those without a drawable code, then fills rows from left
// to right. A row may mix items, and the last may be short.
std::string labelTspl(const std::vector<LabelItem>& items, const Json& copies, const LabelStock& stock,
                      const LabelLook& look, std::int64_t dpi) {
  struct Sticker {
    std::size_t item;
    LabelContent content;
  };
  std::vector<Sticker> stickers;
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto content = labelContentOf(items[i], look);
    if (!content) continue;
    for (std::int64_t n = labelCopiesOf(copies, items[i]); n > 0; --n) stickers.push_back({i, *content});
  }
  auto columns = static_cast<std::size_t>(stock.columns);
  std::vector<std::vector<Sticker>> rows;
  for (std::size_t i = 0; i < stickers.size(); i += columns)
    rows.emplace_back(stickers.begin() + static_cast<std::ptrdiff_t>(i),
                      stickers.begin() + static_cast<std::ptrdiff_t>(std::min(stickers.size(), i + columns)));
  auto single = [](const std::vector<Sticker>& row) {
    return std::all_of(row.begin(), row.end(), [&](const Sticker& s) { return s.item == row.front().item; });
  };

  Head head = headOf(dpi);
  std::int64_t pitch = dots(stock.widthMm, head.d) + dots(stock.columnGapMm, head.d);
  Tspl program;
  program.setup(stock);
  for (std::size_t r = 0; r < rows.size();) {
    std::size_t run = 1;
    // Joins following rows that hold the same single item in the same number of columns. Seven
    // copies on three columns make rows of 3, 3 and 1: one image printed twice, then another
    // printed once. Comparing item indexes is enough, because all copies of an item share their
    // content.
    while (r + run < rows.size() && single(rows[r]) && single(rows[r + run]) &&
           rows[r + run].size() == rows[r].size() && rows[r + run].front().item == rows[r].front().item)
      ++run;
    // Clears the image buffer, so the previous row does not show through this one.
    program.cls();
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      draw(program, layoutLabel(rows[r][c].content, stock, dpi), static_cast<std::int64_t>(c) * pitch);
    program.print(static_cast<double>(run));
    r += run;
  }
  return program.program();
}

// Prints one row with a sample in each column, through the same layout as real labels. Header and
// digits follow the look, while name and price line are always there; the latter shows the sticker
// size and, with several columns, the column number.
std::string testLabelTspl(std::string_view shopName, const LabelStock& stock, const LabelLook& look, std::int64_t dpi) {
  Head head = headOf(dpi);
  std::int64_t pitch = dots(stock.widthMm, head.d) + dots(stock.columnGapMm, head.d);
  std::string name = trimmedText(shopName).empty() ? std::string("Lumbara") : std::string(shopName);
  Tspl program;
  program.setup(stock).cls();
  for (std::int64_t c = 0; c < stock.columns; ++c) {
    LabelContent content;
    // Its check digit is right, so isEan13() accepts it and the sample is drawn as EAN-13.
    content.code = "8991002123458";
    content.name = name;
    content.price = stock.columns == 1
                        ? fmt::format("Tes {} x {} mm", tsplMm(stock.widthMm), tsplMm(stock.heightMm))
                        : fmt::format("Kolom {} - {}x{}", c + 1, tsplMm(stock.widthMm), tsplMm(stock.heightMm));
    content.header = look.header;
    content.readable = look.code;
    draw(program, layoutLabel(content, stock, dpi), c * pitch);
  }
  program.print(1);
  return program.program();
}

}  // namespace lumbara
