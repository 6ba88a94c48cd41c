/*
 * Turns a sale and the shop's settings into the ready texts of an A4 or A5 invoice, and works out
 * how far a sheet that is too tall must shrink. sheetInvoiceOf fills the sheet from top to bottom
 * with money and dates already formatted, and the order in which total rows are added is the order
 * they are kept in. Both functions take their measures from paperSize, so layout and fit change
 * together.
 */
#include "printing/sheet_invoice.hpp"

#include <cmath>

#include <fmt/format.h>

#include "base/number_format.hpp"
#include "printing/print_text.hpp"

namespace lumbara {

namespace {

constexpr std::string_view MINUS = "\u2212";

bool filled(const std::optional<std::string>& text) { return text && !text->empty(); }

struct PaperSize {
  double heightMm, marginMm, basePx;
};
PaperSize paperSize(std::string_view paper) { return paper == "A4" ? PaperSize{297, 12, 12} : PaperSize{210, 10, 11}; }

}  // namespace

SheetInvoice sheetInvoiceOf(const StrukSale& sale, const InvoiceShop& shop, Rupiah change, std::string_view paper) {
  SheetInvoice sheet;
  sheet.paper = paper == "A4" ? "A4" : "A5";
  PaperSize size = paperSize(sheet.paper);
  sheet.baseSize = size.basePx;
  sheet.marginMm = size.marginMm;

  // 1: head.
  sheet.shopName = capitalsOf(shop.name);
  sheet.addressLines = filledLines(shop.address);
  if (filled(shop.phone)) sheet.phone = "Telp/WA " + *shop.phone;
  sheet.headerLines = filledLines(shop.header);
  if (shop.showLogo && filled(shop.logoSrc)) sheet.logoSrc = shop.logoSrc;
  sheet.title = filled(sale.promiseDate) ? "Nota Pesanan" : "Nota";
  sheet.nota = sale.nota;

  // 2: details.
  sheet.customerName = sale.customerName.value_or("");
  if (filled(sale.customerPhone)) sheet.customerPhone = sale.customerPhone;
  std::string day = sale.orderDate ? formatLongDate(*sale.orderDate) : std::string();
  std::string clock = sale.occurredAt ? formatClock(*sale.occurredAt) : std::string();
  sheet.details.push_back({"Tanggal", clock.empty() ? day : day + " · " + clock});
  if (shop.showCashier) sheet.details.push_back({"Kasir", sale.cashierName.value_or("")});
  sheet.details.push_back({"Janji ambil", filled(sale.promiseDate) ? formatLongDate(*sale.promiseDate) : "—"});
  sheet.details.push_back({"Status", filled(sale.pickedUpDate) ? "Selesai" : "Pending"});

  // 3: a canceled sale says so before anything else.
  if (sale.canceled)
    sheet.canceledBanner =
        filled(sale.canceledReason) ? "Nota dibatalkan — " + *sale.canceledReason : std::string("Nota dibatalkan");

  // 4: the lines.
  std::int64_t position = 0;
  for (const auto& line : sale.items) {
    LineAmounts amounts = lineAmountsOf(line);
    SheetLine row;
    row.no = ++position;
    row.name = line.name;
    if (filled(line.memo)) row.memo = line.memo;
    row.qty = lineQtyLabel(line.qty, line.unitName);
    row.price = formatIDR(line.price);
    row.amount = formatIDR(amounts.base);
    for (std::size_t i = 0; i < line.modifiers.size(); ++i) {
      SheetOption option{"+ " + line.modifiers[i].name};
      // amounts.options runs parallel to the line's modifiers. An option without a charge is
      // listed by name only, with no quantity, price or amount.
      if (amounts.options[i] > 0) {
        option.qty = row.qty;
        option.price = formatIDR(line.modifiers[i].priceDelta);
        option.amount = formatIDR(amounts.options[i]);
      }
      row.options.push_back(std::move(option));
    }
    if (line.discount > 0) row.discount = "-" + formatIDR(line.discount);
    sheet.lines.push_back(std::move(row));
  }

  // 5: totals.
  auto add = [&](std::string label, std::optional<std::string> amount, std::string kind = "row") {
    sheet.totals.push_back(SheetRow{std::move(label), std::move(amount), std::move(kind)});
  };
  bool taxed = sale.ppn > 0;
  // Tax on top gets its row before the total, as one of the steps leading to it. In every other
  // mode it is already inside the total, so it follows as a breakdown: Total 111000, then DPP
  // 100000 and PPN 11000.
  bool onTop = taxed && sale.ppnMode == "EKSKLUSIF";
  std::string ppnLabel = fmt::format("PPN {}%", sale.ppnRate.value_or(0));
  add("Subtotal", formatIDR(sale.subtotal));
  if (sale.discount > 0) add("Diskon", std::string(MINUS) + formatIDR(sale.discount));
  for (const auto& promo : sale.promos) add("Promo · " + promo.name, std::string(MINUS) + formatIDR(promo.amount));
  if (onTop) add(ppnLabel, "+" + formatIDR(sale.ppn));
  add("Total", formatIDR(sale.total), "total");
  if (taxed && !onTop) {
    add("DPP", formatIDR(sale.dpp.value_or(sale.total)));
    add(ppnLabel, formatIDR(sale.ppn));
    add("Harga sudah termasuk PPN", std::nullopt, "note");
  }
  for (const auto& printed : printedPaymentsOf(sale, shop, change)) {
    std::string label = printed.label;
    if (filled(printed.payment.payDate)) label += " · " + formatLongDate(*printed.payment.payDate);
    add(label, formatIDR(printed.amount));
  }
  if (change > 0) add("Kembali", formatIDR(change));
  if (sale.returned > 0) {
    add("Retur", std::nullopt, "heading");
    for (const auto& retur : sale.returns)
      for (const auto& line : retur.lines)
        add(fmt::format("{} {}", lineQtyLabel(line.qty, line.unitName), line.name),
            std::string(MINUS) + formatIDR(line.amount));
    add("Total setelah retur", formatIDR(sale.netTotal.value_or(sale.total)));
  }
  // A negative outstanding amount counts as 0, so an overpaid sale closes as "LUNAS".
  Rupiah remaining = std::max<Rupiah>(sale.outstanding, 0);
  if (sale.canceled) {
    // Nothing is owed on a canceled sale, yet it was not paid off either.
    add("Pembayaran", "DIBATALKAN", "closing");
  } else if (remaining > 0) {
    add("Sisa pembayaran", formatIDR(remaining), "closing");
    sheet.paidOf =
        fmt::format("Dibayar {} dari {}", formatIDR(sale.paidAmount), formatIDR(sale.netTotal.value_or(sale.total)));
    for (const auto& account : shop.transferAccounts)
      sheet.transferAccounts.push_back(account.detail.empty() ? account.name : account.name + " · " + account.detail);
  } else {
    // After payment in stages, a remainder of 0 is shown to round off the list of payments.
    if (paidInStages(sale.payments)) add("Sisa pembayaran", formatIDR(0));
    add("Pembayaran", "LUNAS", "closing");
  }

  // 6–8.
  if (filled(sale.memo)) sheet.memo = sale.memo;
  sheet.signedBy = shop.name;
  sheet.footerLines = filledLines(shop.footer);
  return sheet;
}

double sheetFit(double contentHeightPx, std::string_view paper) {
  PaperSize size = paperSize(paper);
  // Page height less both margins and 2 mm to spare, in pixels: A5 gives (210 - 20 - 2) * 96 /
  // 25.4, about 710.
  double available = (size.heightMm - 2 * size.marginMm - 2) * 96.0 / 25.4;
  // Written as a negation so that a height that is not a number also answers 1.
  if (!(contentHeightPx > available)) return 1;
  // Rounding down keeps the scaled sheet within the page: on A5 a height of 800 gives 0.888, cut
  // to 0.88, which is 704 pixels.
  double scale = std::floor(available / contentHeightPx * 100) / 100;
  // Text is not shrunk below 7.5 pixels; the sheet then keeps its full size. On A5, 0.69 passes
  // with 7.59, while 0.68 gives 7.48 and so returns 1.
  return scale * size.basePx >= 7.5 ? scale : 1;
}

}  // namespace lumbara
