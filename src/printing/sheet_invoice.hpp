#pragma once
// The A5/A4 invoice ("nota lembar") as the page lays it out: every text and amount worked out here,
// the page only sets them in type. And the one-page fit of a measured sheet.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/records.hpp"
#include "printing/struk.hpp"

namespace lumbara {

struct SheetDetail {
  std::string label, value;
  static constexpr std::string_view kRecordName = "SheetDetail";
  static constexpr auto fields() {
    return std::tuple{field("label", &SheetDetail::label), field("value", &SheetDetail::value)};
  }
};

// An option row under a line: the quantity, price difference and amount only when it costs extra.
struct SheetOption {
  std::string text;
  std::optional<std::string> qty, price, amount;
  static constexpr std::string_view kRecordName = "SheetOption";
  static constexpr auto fields() {
    return std::tuple{field("text", &SheetOption::text), field("qty", &SheetOption::qty),
                      field("price", &SheetOption::price), field("amount", &SheetOption::amount)};
  }
};

struct SheetLine {
  std::int64_t no = 0;
  std::string name;
  std::optional<std::string> memo;
  std::string qty, price, amount;
  std::vector<SheetOption> options;
  std::optional<std::string> discount;
  static constexpr std::string_view kRecordName = "SheetLine";
  static constexpr auto fields() {
    return std::tuple{field("no", &SheetLine::no),           field("name", &SheetLine::name),
                      field("memo", &SheetLine::memo),       field("qty", &SheetLine::qty),
                      field("price", &SheetLine::price),     field("amount", &SheetLine::amount),
                      field("options", &SheetLine::options), field("discount", &SheetLine::discount)};
  }
};

// A row of the totals block. `kind`: "row", "total" (the sale's total), "heading" (Retur), "note"
// (a sentence without amount), "closing" (what remains, or paid).
struct SheetRow {
  std::string label;
  std::optional<std::string> amount;
  std::string kind = "row";
  static constexpr std::string_view kRecordName = "SheetRow";
  static constexpr auto fields() {
    return std::tuple{field("label", &SheetRow::label), field("amount", &SheetRow::amount),
                      field("kind", &SheetRow::kind)};
  }
};

struct SheetInvoice {
  std::string paper;     // "A5" or "A4"
  double baseSize = 11;  // px
  double marginMm = 10;
  std::string shopName;  // in capitals
  std::vector<std::string> addressLines, headerLines, footerLines;
  std::optional<std::string> phone, logoSrc;
  std::string title, nota;
  std::string customerName;
  std::optional<std::string> customerPhone;
  std::vector<SheetDetail> details;
  std::optional<std::string> canceledBanner;
  std::vector<SheetLine> lines;
  std::vector<SheetRow> totals;
  std::optional<std::string> paidOf;
  std::vector<std::string> transferAccounts;
  std::optional<std::string> memo;
  std::string signedBy;  // "Hormat kami," with the shop's name
  static constexpr std::string_view kRecordName = "SheetInvoice";
  static constexpr auto fields() {
    return std::tuple{field("paper", &SheetInvoice::paper),
                      field("baseSize", &SheetInvoice::baseSize),
                      field("marginMm", &SheetInvoice::marginMm),
                      field("shopName", &SheetInvoice::shopName),
                      field("addressLines", &SheetInvoice::addressLines),
                      field("headerLines", &SheetInvoice::headerLines),
                      field("footerLines", &SheetInvoice::footerLines),
                      field("phone", &SheetInvoice::phone),
                      field("logoSrc", &SheetInvoice::logoSrc),
                      field("title", &SheetInvoice::title),
                      field("nota", &SheetInvoice::nota),
                      field("customerName", &SheetInvoice::customerName),
                      field("customerPhone", &SheetInvoice::customerPhone),
                      field("details", &SheetInvoice::details),
                      field("canceledBanner", &SheetInvoice::canceledBanner),
                      field("lines", &SheetInvoice::lines),
                      field("totals", &SheetInvoice::totals),
                      field("paidOf", &SheetInvoice::paidOf),
                      field("transferAccounts", &SheetInvoice::transferAccounts),
                      field("memo", &SheetInvoice::memo),
                      field("signedBy", &SheetInvoice::signedBy)};
  }
};

SheetInvoice sheetInvoiceOf(const StrukSale& sale, const InvoiceShop& shop, Rupiah change, std::string_view paper);

// The scale that brings a sheet of `contentHeightPx` (CSS px) onto one page of `paper`: 1 when it
// fits; else floor(available / height × 100) / 100, unless that would set the type under 7.5 px,
// when it stays 1 and runs over several pages.
double sheetFit(double contentHeightPx, std::string_view paper);

}  // namespace lumbara
