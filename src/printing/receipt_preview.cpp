/*
 * Walks ESC/POS bytes once and collects the printed lines with the style in force when each one
 * ends. Style commands change a running style that lasts until the next change or reset, and text
 * gathers until a line feed or paper feed closes the line.
 */
#include "printing/receipt_preview.hpp"

#include "printing/escpos.hpp"

namespace lumbara {

ReceiptPreview receiptPreviewOf(std::string_view bytes, int columns, std::string_view paper) {
  ReceiptPreview preview;
  preview.columns = columns;
  preview.paper = std::string(paper);
  PreviewLine style;
  std::string text;
  // Reading past the end gives 0, so a command cut off at the end of the data stays within bounds.
  auto arg = [&](std::size_t at) -> unsigned { return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0; };
  auto finish = [&] {
    PreviewLine line = style;
    line.text = std::move(text);
    text.clear();
    preview.lines.push_back(std::move(line));
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == escpos::LF) {
      finish();
    } else if (c == escpos::ESC && i + 1 < bytes.size()) {
      char op = bytes[++i];
      if (op == '@') {
        style = PreviewLine();
      } else if (op == 'a') {
        unsigned n = arg(++i);
        style.align = n == 1 ? "center" : n == 2 ? "right" : "left";
      } else if (op == 'E') {
        style.bold = arg(++i) != 0;
      } else if (op == 'd') {
        for (unsigned n = arg(++i); n > 0; --n) finish();
      } else if (op == 'p') {
        preview.drawerPulse = true;
        i += 3;
      }
    } else if (c == escpos::GS && i + 1 < bytes.size()) {
      char op = bytes[++i];
      if (op == '!') {
        unsigned n = arg(++i);
        style.width = static_cast<int>(n >> 4) + 1;
        style.height = static_cast<int>(n & 15) + 1;
      } else if (op == 'V') {
        i += arg(i + 1) >= 65 ? 2 : 1;
      } else if (op == 'k') {
        unsigned symbology = arg(++i);
        // Here a length byte precedes the data: with length 5, i moves 6 bytes to the last data
        // byte, and the loop steps past it.
        if (symbology >= 65) i += arg(i + 1) + 1;
      } else {
        ++i;  // one-byte settings: barcode height, width, text position, font
      }
    } else if (c >= 32 && c < 127) {
      text.push_back(static_cast<char>(c));
    }
  }
  if (!text.empty()) finish();
  return preview;
}

}  // namespace lumbara
