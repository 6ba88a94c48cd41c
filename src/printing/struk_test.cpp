/*
 * Exercises the thermal receipt, its on-screen page, the test page, the commission slip and the
 * A4/A5 sheet invoice with small hand-built sales. The thermal tests search the produced printer
 * bytes for exact lines, built with the same column and centring helpers the expected layout uses.
 * The sheet tests compare the fields of the returned structure instead. Most cases start from one
 * paid cash sale and change only the fields that matter to them. One test ties the two thermal
 * forms together by finding the page's rows in the printed bytes, in order.
 */
#include "printing/struk.hpp"

#include <gtest/gtest.h>

#include "printing/escpos.hpp"
#include "printing/sheet_invoice.hpp"

using namespace lumbara;

namespace {

// A sale of one item, paid exactly in cash. Subtotal, total, paid amount and payment are set by
// hand and nothing here recomputes them, so a test that changes the items must also set the sums
// it relies on.
StrukSale cashStruk() {
  StrukSale sale;
  sale.nota = "TSC-1-0007";
  sale.orderDate = "2026-12-05";
  sale.cashierName = "Sari";
  sale.customerName = "Umum";
  StrukLine line;
  line.name = "Gula Pasir 1 kg";
  line.qty = 1;
  line.unitName = "bungkus";
  line.price = 12000;
  line.lineTotal = 12000;
  sale.items = {line};
  sale.subtotal = sale.total = 12000;
  sale.payments = {StrukPayment{"p1", "PAYMENT", "CASH", std::nullopt, 12000, "2026-12-05T02:00:00.000Z", "2026-12-05",
                                std::nullopt}};
  sale.paidAmount = 12000;
  return sale;
}

// Only the end of the line is anchored: the text must be followed by a line feed, but padding or
// printer commands may stand before it. That is why the shop name can be checked without its
// alignment bytes.
bool printsLine(const std::string& bytes, const std::string& line) {
  return bytes.find(line + "\n") != std::string::npos;
}

}  // namespace

TEST(Struk, TextsOfEveryReceipt) {
  EXPECT_EQ(formatLongDate("2026-12-05"), "5 Desember 2026");
  // A time that cannot be parsed gives empty text rather than an error.
  EXPECT_EQ(formatClock("bukan waktu"), "");
  // Quantities use the decimal comma and the thousands point, and without a unit no space is left
  // behind the number.
  EXPECT_EQ(lineQtyLabel(1.5, std::string("kg")), "1,5 kg");
  EXPECT_EQ(lineQtyLabel(1000, std::nullopt), "1.000");
  EXPECT_EQ(paymentLabel("CASH"), "Tunai");
}

TEST(Struk, CashChangeColumnsAndTheCashierLine) {
  InvoiceShop shop;
  shop.name = "Toko Sari";
  // The sale stores the payment without the change, so the cash row is the sum of both: 12000 +
  // 8000 = 20000.
  auto right = strukBytes(cashStruk(), "58mm", shop, 8000);
  EXPECT_TRUE(printsLine(right, twoColumns("Tunai", "Rp 20.000", 32)[0])) << "the cash handed over";
  EXPECT_TRUE(printsLine(right, twoColumns("Kembali", "Rp 8.000", 32)[0]));
  EXPECT_TRUE(printsLine(right, std::string(32, '-')));
  EXPECT_TRUE(printsLine(right, "TOKO SARI"));
  EXPECT_TRUE(right.find(centerText("L U N A S", 32)) != std::string::npos);

  // Without change the cash row is the stored 12000 and the change row is left out, not printed as
  // zero.
  auto later = strukBytes(cashStruk(), "58mm", shop, 0);
  EXPECT_TRUE(printsLine(later, twoColumns("Tunai", "Rp 12.000", 32)[0]));
  EXPECT_EQ(later.find("Kembali"), std::string::npos);

  // An explicit column count wins over the paper: 58mm alone gives 32 columns, here it gives 42.
  // 80mm alone gives 48.
  EXPECT_TRUE(printsLine(strukBytes(cashStruk(), "58mm", shop, 0, 42), std::string(42, '-')));
  EXPECT_TRUE(printsLine(strukBytes(cashStruk(), "80mm", shop), std::string(48, '-')));
  shop.showCashier = false;
  EXPECT_EQ(strukBytes(cashStruk(), "58mm", shop).find("Kasir"), std::string::npos);
  // A canceled sale owes nothing but was not paid off.
  StrukSale canceled = cashStruk();
  canceled.canceled = true;
  canceled.canceledReason = "Salah input";
  // The copied payments still cover the total, so only the canceled flag can keep the paid mark
  // off this receipt.
  auto voided = strukBytes(canceled, "58mm", shop);
  EXPECT_EQ(voided.find("L U N A S"), std::string::npos);
  EXPECT_TRUE(printsLine(voided, centerText("Nota dibatalkan - Salah input", 32))) << voided;
  // An empty footer: the final rule, then straight to the empty line and the number.
  EXPECT_NE(strukBytes(cashStruk(), "58mm", shop).find(std::string(32, '-') + "\n\x1b\x61\x01\nTSC-1-0007\n"),
            std::string::npos);
}

TEST(Struk, StagesRemainingAndOptions) {
  InvoiceShop shop;
  shop.name = "Toko Sari";
  // The second payment below names its account by the id acc1, and this map turns it into the
  // printed name.
  shop.accountNames = {{"acc1", "Rekening Toko"}};
  shop.transferAccounts = {TransferAccount{"Rekening Toko", "BCA 123"}, TransferAccount{"Rekening Lain", "BRI 9"}};

  StrukSale staged = cashStruk();
  // Payments on different business days count as stages. A note such as DP becomes the stage's
  // name, and the unnamed payment after it is numbered 1, not 2.
  staged.payments = {
      StrukPayment{"p1", "PAYMENT", "CASH", std::nullopt, 5000, "2026-12-05T02:00:00.000Z", "2026-12-05", "DP"},
      StrukPayment{"p2", "PAYMENT", "TRANSFER", "acc1", 7000, "2026-12-07T02:00:00.000Z", "2026-12-07", std::nullopt}};
  auto printed = printedPaymentsOf(staged, shop, 0);
  EXPECT_EQ(printed[0].label, "Tunai (DP)");
  EXPECT_EQ(printed[1].label, "Transfer · Rekening Toko (Pembayaran 1)");
  auto bytes = strukBytes(staged, "58mm", shop);
  // A sale paid in stages shows the remaining amount even when it has reached zero.
  EXPECT_TRUE(printsLine(bytes, twoColumns("Sisa", "Rp 0", 32)[0]));
  // The whole label takes 39 columns and the paper has 32, so the line ends after the account name
  // and the stage is not part of this match.
  EXPECT_NE(bytes.find("Transfer . Rekening Toko\n"), std::string::npos) << "the middle dot prints as a stop";

  StrukSale split = cashStruk();
  // Both payments share one moment and carry no business day, which makes them a split payment.
  split.payments = {
      StrukPayment{"p1", "PAYMENT", "CASH", std::nullopt, 6000, "2026-12-05T02:00:00.000Z", "", std::nullopt},
      StrukPayment{"p2", "PAYMENT", "QRIS", std::nullopt, 6000, "2026-12-05T02:00:00.000Z", "", std::nullopt}};
  EXPECT_EQ(printedPaymentsOf(split, shop, 0)[1].label, "QRIS") << "paid at once: no stages";

  StrukSale order = cashStruk();
  order.payments.clear();
  // With no payments and 12000 outstanding, the receipt names the sum due and lists both transfer
  // accounts in place of the paid mark.
  order.outstanding = 12000;
  bytes = strukBytes(order, "58mm", shop);
  EXPECT_TRUE(printsLine(bytes, twoColumns("Sisa (DP)", "Rp 12.000", 32)[0]));
  EXPECT_EQ(bytes.find("L U N A S"), std::string::npos);
  EXPECT_TRUE(printsLine(bytes, "  Rekening Toko BCA 123"));
  EXPECT_TRUE(printsLine(bytes, "  Rekening Lain BRI 9"));

  StrukSale withOption = cashStruk();
  // A reference into the sale, so the later changes to quantity and total reach the second print
  // of withOption as well.
  StrukLine& line = withOption.items[0];
  line.name = "Es Kopi";
  line.unitName = "gelas";
  line.qty = 3;
  line.price = 15000;
  line.modifiers = {StrukModifier{"o1", "Large", 2000}, StrukModifier{"o2", "Kurang manis", -500}};
  // One unit costs 15000 + 2000 - 500 = 16500, so the line is 49500. The base row shows 49500 less
  // the surcharge of 3 x 2000, which is 43500. It is therefore not 3 x 15000: the discount of 500
  // per unit is inside it.
  line.lineTotal = 3 * 16500;
  bytes = strukBytes(withOption, "58mm", shop);
  EXPECT_TRUE(printsLine(bytes, twoColumns("  3 gelas x Rp 15.000", "Rp 43.500", 32)[0]))
      << "the line total less the surcharges (a negative option stays in the base)";
  EXPECT_TRUE(printsLine(bytes, "  + Large"));
  EXPECT_TRUE(printsLine(bytes, twoColumns("    3 gelas x Rp 2.000", "Rp 6.000", 32)[0]));
  EXPECT_TRUE(printsLine(bytes, "  + Kurang manis")) << "no amount for a negative difference";
  // For a single unit the surcharge stands beside the option's name, with no separate quantity row
  // under it.
  line.qty = 1;
  line.lineTotal = 16500;
  EXPECT_TRUE(printsLine(strukBytes(withOption, "58mm", shop), twoColumns("  + Large", "Rp 2.000", 32)[0]));
}

TEST(Struk, TestPage) {
  auto bytes = testPageBytes("A4", "Toko Sari", std::nullopt);
  EXPECT_TRUE(printsLine(bytes, twoColumns("Kertas", "58 mm / 32 kolom", 32)[0])) << "a sheet paper counts as 58 mm";
  EXPECT_TRUE(printsLine(bytes, std::string(32, 'X')));
  // The given 42 columns replace the 48 of 80mm paper, and the row of X fills exactly that width.
  EXPECT_TRUE(printsLine(testPageBytes("80mm", "Toko", 42), std::string(42, 'X')));
}

TEST(Struk, CommissionSlipListsTheChosenState) {
  TandaTerima slip;
  slip.toko = "Toko Sari";
  slip.referral = "Bu Tini";
  slip.periode = "Desember 2026";
  slip.dicetak = "16 Desember 2026 09.05";
  slip.penyerah = "Sari";
  // One nota for each case: commission still owed, no commission, and commission already paid,
  // which the date in the last field marks. With no choice set, the slip takes the first case.
  slip.notas = {TandaTerimaNota{"TSC-1-0007", "2026-12-05", 2.5, 3000, 120000, std::nullopt},
                TandaTerimaNota{"TSC-1-0008", "2026-12-06", 5, 0, 10000, std::nullopt},
                TandaTerimaNota{"TSC-1-0009", "2026-12-07", 5, 4000, 80000, "2026-12-10"}};
  auto unpaid = tandaTerimaBytes(slip, 32);
  EXPECT_TRUE(printsLine(unpaid, twoColumns("  05/12/2026 2,5%", "Rp 3.000", 32)[0]));
  EXPECT_EQ(unpaid.find("TSC-1-0008"), std::string::npos) << "no commission, not listed";
  EXPECT_EQ(unpaid.find("TSC-1-0009"), std::string::npos) << "already paid";
  EXPECT_TRUE(printsLine(unpaid, twoColumns("TOTAL", "Rp 3.000", 32)[0]));
  EXPECT_TRUE(printsLine(unpaid, "( Bu Tini )"));
  // The same three notas now yield only the paid one, and the total follows the listed rows: 4000,
  // not 7000.
  slip.pilihan = "sudah";
  auto paid = tandaTerimaBytes(slip, 32);
  EXPECT_TRUE(printsLine(paid, twoColumns("Status", "Sudah dibayar", 32)[0]));
  EXPECT_TRUE(printsLine(paid, twoColumns("TOTAL", "Rp 4.000", 32)[0]));
}

TEST(Struk, ThePageHasTheReceiptsRowsInThePrintedOrderWithTheirMeaning) {
  InvoiceShop shop;
  shop.name = "Toko Sari";
  shop.footer = "Terima kasih";
  StrukSale sale = cashStruk();
  StrukLine kopi;
  kopi.name = "Kopi Susu";
  kopi.qty = 2;
  kopi.price = 5000;
  // Two units at 5000 + 3000 make 16000. With the first item's 12000 the subtotal is 28000, and
  // the promo of 1000 brings the total to 27000.
  kopi.lineTotal = 16000;
  kopi.modifiers = {StrukModifier{"m1", "Extra shot", 3000}, StrukModifier{"m2", "Tanpa gula", 0}};
  sale.items.push_back(kopi);
  sale.promos = {StrukPromo{"p1", "Promo Pagi", 1000}};
  sale.subtotal = 28000;
  sale.total = 27000;
  sale.payments[0].amount = 27000;

  // Page and bytes are made from the same sale, paper, shop and change, otherwise their rows could
  // not be compared.
  ThermalPage page = thermalPageOf(sale, "58mm", shop, 3000);
  std::string bytes = strukBytes(sale, "58mm", shop, 3000);
  // Every row is on paper, in the same order.
  std::size_t at = 0;
  for (const auto& row : page.rows) {
    // On paper an option's sum carries the amount, under the option's name.
    std::string printed = row.below            ? twoColumns(*row.below, *row.amount, 32)[0]
                          : row.kind == "pair" ? twoColumns(row.text, *row.amount, 32)[0]
                          : row.kind == "rule" ? std::string(32, row.solid ? '=' : '-')
                          : row.kind == "paid" ? centerText("L U N A S", 32)
                                               : row.text;
    // The search starts where the last match ended, so rows in another order fail and two equal
    // rules need two places in the bytes.
    std::size_t found = bytes.find(printed, at);
    // A miss must end the test: npos plus a length wraps round to a small offset and would make
    // the later matches meaningless.
    ASSERT_NE(found, std::string::npos) << row.kind << " " << row.text;
    at = found + printed.size();
  }
  // Gives a copy of the first row with exactly this text. The text must be on the page, because
  // the found position is dereferenced directly.
  auto rowOf = [&](std::string_view text) {
    return *std::find_if(page.rows.begin(), page.rows.end(), [&](const ThermalRow& row) { return row.text == text; });
  };
  EXPECT_TRUE(page.rows.front().title && page.rows.front().bold && page.rows.front().align == "center");
  EXPECT_EQ(page.rows.front().text, "TOKO SARI");
  // An option sold twice: its name and amount on one row, the sum under it; one without an amount alone.
  EXPECT_EQ(rowOf("  + Extra shot").amount, "Rp 6.000");
  EXPECT_EQ(rowOf("  + Extra shot").below, "    2 x Rp 3.000");
  // An option without an amount carries its indent as a number, while one with an amount has the
  // two spaces in its text. The lookups here must use the matching form.
  EXPECT_EQ(rowOf("+ Tanpa gula").indent, 2);
  EXPECT_FALSE(rowOf("+ Tanpa gula").amount);
  EXPECT_TRUE(rowOf("  Promo Pagi").small);
  // The stored 27000 plus the change of 3000.
  EXPECT_EQ(rowOf("Tunai").amount, "Rp 30.000") << "the cash handed over";
  EXPECT_TRUE(rowOf("TOTAL").bold);
  EXPECT_EQ(std::count_if(page.rows.begin(), page.rows.end(), [](const ThermalRow& row) { return row.solid; }), 1)
      << "only the rule above the total is solid";
  EXPECT_EQ(rowOf("LUNAS").kind, "paid");
  EXPECT_EQ(rowOf("Terima kasih").align, "center");
  EXPECT_EQ(page.rows.back().text, sale.nota);

  // Width and type by paper; the logo only when the shop shows one.
  EXPECT_EQ(std::tuple(page.widthMm, page.fontPx), std::tuple(48, 10));
  // Large text takes 58mm paper from 10 to 12 px. The 13 px below belongs to 80mm with the same
  // setting.
  shop.largeText = true;
  shop.logoSrc = "data:image/png;base64,AA==";
  ThermalPage wide = thermalPageOf(sale, "80mm", shop, 0);
  EXPECT_EQ(std::tuple(wide.widthMm, wide.fontPx), std::tuple(72, 13));
  EXPECT_FALSE(wide.logo);
  shop.showLogo = true;
  EXPECT_EQ(thermalPageOf(sale, "58mm", shop, 0).logo, "data:image/png;base64,AA==");
  EXPECT_EQ(thermalPageOf(sale, "58mm", shop, 0).fontPx, 12);
}

TEST(SheetInvoice, TotalsClosingAndDetails) {
  InvoiceShop shop;
  shop.name = "Kopi Café";
  shop.phone = "0812 3456";
  shop.transferAccounts = {TransferAccount{"Rekening Toko", "BCA 123"}, TransferAccount{"Rekening Lain", "BRI 9"}};
  // Flattens the totals to label=amount so that order and content are compared at once. A row
  // without an amount ends at the equals sign.
  auto rows = [](const SheetInvoice& sheet) {
    std::vector<std::string> out;
    for (const auto& row : sheet.totals) out.push_back(row.label + "=" + row.amount.value_or(""));
    return out;
  };

  SheetInvoice paid = sheetInvoiceOf(cashStruk(), shop, 8000, "A4");
  // The accented letter must be raised too, which upper-casing of ASCII alone would miss.
  EXPECT_EQ(paid.shopName, "KOPI CAFÉ");
  EXPECT_EQ(paid.phone, "Telp/WA 0812 3456");
  EXPECT_EQ(paid.title, "Nota");
  EXPECT_EQ(paid.baseSize, 12);
  // As on the thermal receipt, the cash row is 12000 plus the change of 8000, but here it also
  // carries the payment's date.
  EXPECT_EQ(rows(paid),
            (std::vector<std::string>{"Subtotal=Rp 12.000", "Total=Rp 12.000", "Tunai · 5 Desember 2026=Rp 20.000",
                                      "Kembali=Rp 8.000", "Pembayaran=LUNAS"}));
  EXPECT_EQ(paid.details[1].label, "Kasir");
  EXPECT_EQ(paid.details.back().value, "Pending");

  StrukSale order = cashStruk();
  order.payments.clear();
  order.outstanding = 12000;
  // The fixture's paid amount has to be cleared as well, since the text below must read Rp 0 of
  // the total.
  order.paidAmount = 0;
  order.promiseDate = "2026-12-09";
  shop.showCashier = false;
  SheetInvoice owed = sheetInvoiceOf(order, shop, 0, "A5");
  EXPECT_EQ(owed.title, "Nota Pesanan");
  EXPECT_EQ(rows(owed).back(), "Sisa pembayaran=Rp 12.000");
  EXPECT_EQ(owed.paidOf, "Dibayar Rp 0 dari Rp 12.000");
  EXPECT_EQ(owed.transferAccounts, (std::vector<std::string>{"Rekening Toko · BCA 123", "Rekening Lain · BRI 9"}));
  for (const auto& detail : owed.details) EXPECT_NE(detail.label, "Kasir");

  StrukSale canceled = cashStruk();
  canceled.canceled = true;
  canceled.canceledReason = "Salah input";
  // The sale still holds its full payment, yet the closing row says canceled: cancellation
  // outranks paid.
  SheetInvoice voided = sheetInvoiceOf(canceled, shop, 0, "A5");
  EXPECT_EQ(voided.canceledBanner, "Nota dibatalkan — Salah input");
  EXPECT_EQ(rows(voided).back(), "Pembayaran=DIBATALKAN");
}

TEST(SheetInvoice, FitsOnOnePageUnlessTheTypeGetsTooSmall) {
  // The height left on the sheet is 271 mm, turned into CSS pixels at 96 to the inch: about 1024
  // px.
  double a4 = (297 - 24 - 2) * 96.0 / 25.4;
  EXPECT_EQ(sheetFit(a4 * 0.8, "A4"), 1);
  // The scale is cut to two decimals, not rounded: 1 / 1.1 = 0.909 gives 0.9. Rounding up to 0.91
  // would make the content slightly taller than the page.
  EXPECT_DOUBLE_EQ(sheetFit(a4 * 1.1, "A4"), 0.9);
  EXPECT_EQ(sheetFit(a4 * 1.7, "A4"), 1) << "0.58 x 12 px is under 7.5 px: several pages instead";
  // The same sum for A5 leaves 188 mm, about 711 px. A content 1.4 times as tall needs 0.714, cut
  // to 0.71.
  double a5 = (210 - 20 - 2) * 96.0 / 25.4;
  EXPECT_DOUBLE_EQ(sheetFit(a5 * 1.4, "A5"), 0.71);
}
