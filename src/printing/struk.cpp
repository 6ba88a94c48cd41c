/*
 * Turns a sale into a thermal receipt, either as ESC/POS bytes for the printer or as rows for a
 * page, and also builds the commission slip and the printer test page as bytes. writeStruk sends
 * the sale through a Receipt once, and Receipt writes both forms; strukBytes then takes the bytes,
 * thermalPageOf the rows. Alignment and weight are state that stays in force until changed, so the
 * order of calls decides how each later line looks. The slip and the test page use only the byte
 * side and set the printer directly.
 */
#include "printing/struk.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include <fmt/format.h>

#include "base/clock.hpp"
#include "base/number_format.hpp"
#include "base/quantity.hpp"
#include "printing/escpos.hpp"
#include "printing/print_text.hpp"

namespace lumbara {

namespace {

constexpr std::array<const char*, 12> MONTHS = {"Januari", "Februari", "Maret",     "April",   "Mei",      "Juni",
                                                "Juli",    "Agustus",  "September", "Oktober", "November", "Desember"};

// A negative amount counts as a refund whatever its kind says, so such a payment is labelled
// "Pengembalian" and never receives the change.
bool isRefund(const StrukPayment& payment) { return payment.kind == "REFUND" || payment.amount < 0; }

// printedPaymentsOf reads these labels by payment index, so there must be one per payment, with an
// empty string where no stage applies.
std::vector<std::string> stageLabels(const std::vector<StrukPayment>& payments) { return paymentStagesOf(payments); }

// A thermal document written twice at once: as ESC/POS bytes in fixed columns, and as the rows of the
// page, which keep each row's meaning (a label and its amount, a rule, the paid mark) instead of its
// padding. One writer for both keeps paper and page the same content in the same order.
class Receipt {
 public:
  explicit Receipt(int width) : width_(width) {}
  // Writes made through doc() reach the paper alone: they add no row, and alignment or weight set
  // this way is unknown to align_ and bold_. Content meant for the page too must go through the
  // methods below.
  EscPos& doc() { return doc_; }
  std::vector<ThermalRow>& rows() { return rows_; }
  int width() const { return width_; }

  Receipt& align(std::string_view where) {
    doc_.align(where);
    align_ = std::string(where);
    return *this;
  }
  Receipt& bold(bool on) {
    doc_.bold(on);
    bold_ = on;
    return *this;
  }
  // The shop's name: centred, bold, double height on paper; the title on the page.
  void title(std::string_view text) {
    // The centring and the double height outlast this call, only bold is switched off. The caller
    // has to set the size again before the next line, as writeStruk does.
    align("center").bold(true);
    doc_.size(1, 2);
    doc_.lines(wrapText(text, width_));
    // Designated initializers must follow the order in which ThermalRow declares its members;
    // those left out keep their defaults.
    add({.text = std::string(text), .title = true});
    bold(false);
  }
  // A line as it stands (not wrapped on paper).
  void line(std::string_view text) {
    doc_.line(text);
    add({.text = std::string(text)});
  }
  void blank() {
    doc_.line();
    add({.kind = "blank"});
  }
  // Paper gets the text broken at the column width, while the page gets it whole with the indent
  // as a character count, so an indent of two spaces becomes 2 and the page can wrap by itself.
  void wrapped(std::string_view text, std::string_view indent = {}) {
    doc_.lines(wrapText(text, width_, indent));
    add({.text = std::string(text), .indent = static_cast<int>(indent.size())});
  }
  // `small` affects the page row only; on paper the pair looks like the others. Leading spaces in
  // `left` stay in the row's text, as its indent.
  void pair(std::string_view left, std::string_view right, bool small = false) {
    doc_.lines(twoColumns(left, right, width_));
    add({.kind = "pair", .text = std::string(left), .amount = std::string(right), .small = small});
  }
  // Bold ends up off, not back at its earlier value, so a pair inside a bold passage would end
  // that passage.
  void boldPair(std::string_view left, std::string_view right) {
    bold(true);
    pair(left, right);
    bold(false);
  }
  // An option of a line: with an amount, paper gives its name and then "{qty} x {price}" with the
  // amount (or one row when one was sold); the page keeps name and amount on one row, the sum below.
  void option(std::string_view name, Rupiah amount, std::string_view qty, Rupiah priceDelta, bool single) {
    std::string label = "+ " + std::string(name);
    // With a quantity of 1 the sum would only repeat the amount, so it is left out. For 2 at 3000
    // each, paper gets the name, then "2 x" the price with 6000 at the right.
    if (amount > 0 && single) {
      pair("  " + label, formatIDR(amount));
      return;
    }
    doc_.lines(wrapText(label, width_, "  "));
    if (amount <= 0) {
      add({.text = label, .indent = 2});
      return;
    }
    std::string sum = fmt::format("{} x {}", qty, formatIDR(priceDelta));
    doc_.lines(twoColumns("    " + sum, formatIDR(amount), width_));
    add({.kind = "pair", .text = "  " + label, .amount = formatIDR(amount), .below = "    " + sum});
  }
  void rule(bool solid = false) {
    // The member function hides the free function of the same name, hence the qualified call.
    doc_.line(lumbara::rule(width_, solid));
    add({.kind = "rule", .solid = solid});
  }
  // Paid in full: spaced capitals centred on paper, the word "LUNAS" widely spaced on the page.
  void paidMark() {
    doc_.bold(true).line(centerText("L U N A S", width_)).bold(false);
    add({.kind = "paid", .text = "LUNAS", .align = "center", .bold = true});
  }

 private:
  // A row takes the alignment and weight the printer holds when it is written.
  void add(ThermalRow row) {
    // The paid row brings its own centring and bold, which the current state, left and normal in
    // writeStruk, would overwrite.
    if (row.kind != "paid") {
      row.align = align_;
      row.bold = bold_;
    }
    rows_.push_back(std::move(row));
  }

  int width_;
  EscPos doc_;
  std::vector<ThermalRow> rows_;
  // These two mirror what align() and bold() last told the printer, so that add() can stamp it on
  // a row.
  std::string align_ = "left";
  bool bold_ = false;
};

}  // namespace

std::string lineQtyLabel(double qty, const std::optional<std::string>& unitName) {
  std::string label = formatQty(qty);
  if (unitName && !unitName->empty()) label += " " + *unitName;
  return label;
}

// Takes the first ten characters, so a full timestamp works as well as a plain day:
// "2026-12-05T08:00" gives "5 Desember 2026". The month is checked before it indexes MONTHS.
std::string formatLongDate(std::string_view isoDay) {
  int year = 0;
  unsigned month = 0, day = 0;
  std::string text(isoDay.substr(0, 10));
  if (std::sscanf(text.c_str(), "%d-%u-%u", &year, &month, &day) != 3 || month < 1 || month > 12 || day < 1 || day > 31)
    return std::string(isoDay);
  return fmt::format("{} {} {}", day, MONTHS[month - 1], year);
}

std::string formatClock(std::string_view instant) {
  auto parsed = parseInstant(instant);
  return parsed ? localClock(*parsed) : std::string();
}

// An unknown method is printed as its own code, so a new one still shows up on the receipt.
std::string paymentLabel(std::string_view method) {
  if (method == "CASH") return "Tunai";
  if (method == "TRANSFER") return "Transfer";
  if (method == "QRIS") return "QRIS";
  if (method == "EDC") return "EDC";
  if (method == "LAINNYA") return "Lainnya";
  return std::string(method);
}

int receiptColumns(std::string_view paper, std::optional<std::int64_t> columns) {
  // The cap of 200 is applied while the value is still 64 bits wide, so a huge setting can't
  // overflow the int. Zero or a negative setting falls through to the paper's default.
  if (columns && *columns > 0) return static_cast<int>(std::min<std::int64_t>(*columns, 200));
  return paper == "80mm" ? 48 : 32;
}

// Splits a line's total back into the goods and one amount per modifier, in the same order, so
// callers can index both lists together. With quantity 2, an option of 3000, a discount of 2000
// and a line total of 24000, the option is 6000 and the base 24000 + 2000 - 6000 = 20000. An
// option that lowers the price gets 0, which leaves its effect inside the base.
LineAmounts lineAmountsOf(const StrukLine& line) {
  LineAmounts amounts;
  Rupiah options = 0;
  for (const auto& modifier : line.modifiers) {
    Rupiah amount = modifier.priceDelta > 0 ? qtyTimesIDR(line.qty, modifier.priceDelta) : 0;
    amounts.options.push_back(amount);
    options += amount;
  }
  amounts.base = line.lineTotal + line.discount - options;
  return amounts;
}

// One labelled payment is enough. It decides whether a settled sale still shows a "Sisa" row of
// zero above the paid mark.
bool paidInStages(const std::vector<StrukPayment>& payments) {
  auto labels = stageLabels(payments);
  return std::any_of(labels.begin(), labels.end(), [](const std::string& label) { return !label.empty(); });
}

std::vector<PrintedPayment> printedPaymentsOf(const StrukSale& sale, const InvoiceShop& shop, Rupiah change) {
  std::vector<PrintedPayment> out;
  auto stages = stageLabels(sale.payments);
  for (std::size_t i = 0; i < sale.payments.size(); ++i) {
    const StrukPayment& payment = sale.payments[i];
    std::string label = isRefund(payment) ? "Pengembalian" : paymentLabel(payment.method);
    // An unknown account or one with an empty name adds nothing, and the label keeps just the
    // method.
    if (payment.accountId)
      if (auto name = shop.accountNames.find(*payment.accountId);
          name != shop.accountNames.end() && !name->second.empty())
        label += " · " + name->second;
    if (!stages[i].empty()) label += " (" + stages[i] + ")";
    out.push_back(PrintedPayment{payment, payment.amount, label});
  }
  // Searches from the end for the last cash payment that isn't a refund. If 80000 was booked and
  // 20000 given back, the row shows 100000 and "Kembali" 20000 follows. Only the printed amount
  // changes; the payment copied beside it keeps 80000. Without a cash payment no row is raised.
  if (change > 0)
    for (auto it = out.rbegin(); it != out.rend(); ++it)
      if (!isRefund(it->payment) && it->payment.method == "CASH") {
        it->amount += change;
        break;
      }
  return out;
}

namespace {

// The receipt's content in order, written to paper and page at once.
void writeStruk(Receipt& r, const StrukSale& sale, const InvoiceShop& shop, Rupiah change) {
  EscPos& doc = r.doc();
  // 1–2: the shop, centred.
  doc.init();
  r.title(capitalsOf(shop.name));
  // The title has left the printer at double height, so both branches must set a size. Large text
  // doubles the height alone, which keeps the column count valid.
  if (shop.largeText)
    doc.size(1, 2);
  else
    doc.size(1, 1);
  for (const auto& line : filledLines(shop.address)) r.wrapped(line);
  if (shop.phone && !shop.phone->empty()) r.line(*shop.phone);
  for (const auto& line : filledLines(shop.header)) r.wrapped(line);
  // 3–4: the sale.
  r.align("left");
  r.rule();
  r.pair("No.", sale.nota);
  std::string day = sale.orderDate ? formatLongDate(*sale.orderDate) : std::string();
  std::string clock = sale.occurredAt ? formatClock(*sale.occurredAt) : std::string();
  r.pair("Tgl", clock.empty() ? day : day + " " + clock);
  if (shop.showCashier) r.pair("Kasir", sale.cashierName.value_or(""));
  r.pair("Plg.", sale.customerName.value_or(""));
  r.rule();
  // 5: the lines.
  for (const auto& line : sale.items) {
    LineAmounts amounts = lineAmountsOf(line);
    std::string qty = lineQtyLabel(line.qty, line.unitName);
    r.wrapped(line.name);
    // The amount is before discount and without options; adding the option rows and taking off
    // "Diskon" below gives the line's total.
    r.pair(fmt::format("  {} x {}", qty, formatIDR(line.price)), formatIDR(amounts.base));
    for (std::size_t i = 0; i < line.modifiers.size(); ++i)
      r.option(line.modifiers[i].name, amounts.options[i], qty, line.modifiers[i].priceDelta, line.qty == 1);
    if (line.discount > 0) r.pair("  Diskon", "-" + formatIDR(line.discount));
    if (line.memo && !line.memo->empty()) r.wrapped(*line.memo, "  ");
  }
  // 6–8: totals and tax.
  bool taxed = sale.ppn > 0;
  // Tax on top is a step towards the total and stands above it. In any other mode, a missing one
  // included, the tax is already inside the total and is shown beneath it.
  bool onTop = taxed && sale.ppnMode == "EKSKLUSIF";
  std::string ppnLabel = fmt::format("PPN {}%", sale.ppnRate.value_or(0));
  r.rule();
  r.pair("Subtotal", formatIDR(sale.subtotal));
  if (sale.discount > 0) r.pair("Diskon", "-" + formatIDR(sale.discount));
  for (const auto& promo : sale.promos) r.pair("  " + promo.name, "-" + formatIDR(promo.amount), true);
  if (onTop) r.pair(ppnLabel, "+" + formatIDR(sale.ppn));
  r.rule(true);
  r.boldPair("TOTAL", formatIDR(sale.total));
  if (taxed && !onTop) {
    r.pair("DPP", formatIDR(sale.dpp.value_or(sale.total)));
    r.pair(ppnLabel, formatIDR(sale.ppn));
    r.line("Harga sudah termasuk PPN");
  }
  // 9: payments and change.
  for (const auto& printed : printedPaymentsOf(sale, shop, change)) r.pair(printed.label, money(printed.amount));
  if (change > 0) r.pair("Kembali", formatIDR(change));
  // 10: returns.
  if (sale.returned > 0) {
    r.rule();
    r.bold(true).line("RETUR");
    r.bold(false);
    for (const auto& retur : sale.returns)
      for (const auto& line : retur.lines)
        r.pair(fmt::format("{} {}", lineQtyLabel(line.qty, line.unitName), line.name), "-" + formatIDR(line.amount));
    r.boldPair("Total setelah retur", formatIDR(sale.netTotal.value_or(sale.total)));
  }
  // 11: what remains, or paid in full. A canceled sale owes nothing, yet it was never paid off:
  // it says so instead of "LUNAS".
  Rupiah remaining = std::max<Rupiah>(sale.outstanding, 0);
  if (sale.canceled) {
    std::string banner = "Nota dibatalkan";
    if (sale.canceledReason && !sale.canceledReason->empty()) banner += " — " + *sale.canceledReason;
    r.bold(true);
    // Written to paper and page separately: paper needs the banner in ASCII and centred with
    // spaces, since the printer is aligned left here, while the page keeps the original text.
    for (const auto& text : wrapText(asciiOf(banner), r.width())) doc.line(centerText(text, r.width()));
    // Pushed directly because add() would replace the centring with the current left alignment.
    r.rows().push_back({.text = banner, .align = "center", .bold = true});
    r.bold(false);
  } else if (remaining > 0) {
    r.boldPair("Sisa (DP)", formatIDR(remaining));
    if (!shop.transferAccounts.empty()) {
      r.line("Transfer sisa ke:");
      for (const auto& account : shop.transferAccounts)
        r.wrapped(account.detail.empty() ? account.name : account.name + " " + account.detail, "  ");
    }
  } else {
    if (paidInStages(sale.payments)) r.boldPair("Sisa", formatIDR(0));
    r.paidMark();
  }
  // 12–13: the promised day and the memo.
  if (sale.promiseDate && !sale.promiseDate->empty()) {
    r.rule();
    r.pair("Janji ambil", formatLongDate(*sale.promiseDate));
  }
  if (sale.memo && !sale.memo->empty()) {
    r.rule();
    r.wrapped(*sale.memo);
  }
  // 14–15: the footer and the number, then cut.
  r.rule();
  r.align("center");
  for (const auto& line : filledLines(shop.footer)) r.wrapped(line);
  r.blank();
  r.line(sale.nota);
  // Large text covers the footer and the number too, so the size is reset only after them.
  doc.size(1, 1);
  r.align("left");
  // The feed brings the last line past the cutter before the cut.
  doc.feed(3).cut();
}

}  // namespace

std::string strukBytes(const StrukSale& sale, std::string_view paper, const InvoiceShop& shop, Rupiah change,
                       std::optional<std::int64_t> columns) {
  Receipt r(receiptColumns(paper, columns));
  writeStruk(r, sale, shop, change);
  return r.doc().bytes();
}

// Any paper other than "80mm" is treated as 58 mm. The column count shapes only the bytes, which
// are dropped here; the rows hold unwrapped text.
ThermalPage thermalPageOf(const StrukSale& sale, std::string_view paper, const InvoiceShop& shop, Rupiah change) {
  bool wide = paper == "80mm";
  Receipt r(receiptColumns(wide ? "80mm" : "58mm", std::nullopt));
  writeStruk(r, sale, shop, change);
  ThermalPage page;
  page.paper = wide ? "80mm" : "58mm";
  page.widthMm = wide ? 72 : 48;
  page.fontPx = wide ? (shop.largeText ? 13 : 11) : (shop.largeText ? 12 : 10);
  if (shop.showLogo && shop.logoSrc && !shop.logoSrc->empty()) page.logo = shop.logoSrc;
  page.rows = std::move(r.rows());
  return page;
}

std::string tandaTerimaBytes(const TandaTerima& slip, int columns) {
  // Keeps the columns between 16 and 200, whatever the caller passes.
  Receipt r(std::clamp(columns, 16, 200));
  EscPos& doc = r.doc();
  doc.init().align("center").bold(true).size(1, 2);
  r.wrapped(capitalsOf(slip.toko));
  doc.size(1, 1).bold(false).line("TANDA TERIMA KOMISI").align("left");
  r.rule();
  r.pair("Referral", slip.referral);
  if (slip.tier && !slip.tier->empty()) r.pair("Tier", *slip.tier);
  r.pair("Periode", slip.periode);
  r.pair("Dicetak", slip.dicetak);
  bool paid = slip.pilihan == "sudah";
  if (paid) r.pair("Status", "Sudah dibayar");
  r.rule();
  Rupiah total = 0;
  for (const auto& nota : slip.notas) {
    // A slip lists one kind of commission: with "sudah" only notas that have a payment day,
    // otherwise only those without. Skipped ones, and commissions of zero or less, stay out of the
    // total as well.
    if (nota.komisi <= 0 || paid != nota.dibayarPada.has_value()) continue;
    int year = 0;
    unsigned month = 0, day = 0;
    std::string date = nota.tanggal;
    // "2026-12-05" becomes "05/12/2026"; a text that doesn't read as a date is printed unchanged.
    if (std::sscanf(nota.tanggal.c_str(), "%d-%u-%u", &year, &month, &day) == 3)
      date = fmt::format("{:02}/{:02}/{:04}", day, month, year);
    r.wrapped(nota.nota);
    r.pair(fmt::format("  {} {}%", date, formatQty(nota.persen)), formatIDR(nota.komisi));
    total += nota.komisi;
  }
  r.rule();
  r.boldPair("TOTAL", formatIDR(total));
  r.rule();
  // The three fed lines leave room for a signature above the name in brackets.
  doc.feed(1).line("Yang menerima,").feed(3);
  r.wrapped(fmt::format("( {} )", slip.referral));
  doc.feed(1).line("Yang menyerahkan,").feed(3);
  r.wrapped(fmt::format("( {} )", slip.penyerah));
  doc.feed(1).feed(2).cut();
  return doc.bytes();
}

std::string testPageBytes(std::string_view paper, std::string_view shopName, std::optional<std::int64_t> columns) {
  bool wide = paper == "80mm";
  Receipt r(receiptColumns(wide ? "80mm" : "58mm", columns));
  EscPos& doc = r.doc();
  doc.init().align("center").bold(true);
  r.wrapped(capitalsOf(shopName));
  doc.bold(false).line("Tes cetak Lumbara");
  r.rule();
  doc.align("left");
  r.pair("Kertas", fmt::format("{} mm / {} kolom", wide ? 80 : 58, r.width()));
  // One X per column: if the setting is wider than the printer's real line, the X's spill onto a
  // second row.
  doc.line(std::string(static_cast<std::size_t>(r.width()), 'X'));
  r.pair("Contoh", formatIDR(1234567));
  r.rule();
  doc.align("center");
  r.wrapped("Kalau baris ini rapi, printer siap.");
  doc.feed(3).cut();
  return doc.bytes();
}

}  // namespace lumbara
