#pragma once
// The thermal receipt ("struk") and the test page as ESC/POS bytes, laid out in fixed columns:
// 32 characters on 58 mm paper, 48 on 80 mm, or what the printer is set to.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/money.hpp"
#include "base/records.hpp"
#include "selling/sale_payments.hpp"

namespace lumbara {

// Texts every receipt uses.
std::string lineQtyLabel(double qty, const std::optional<std::string>& unitName);
std::string formatLongDate(std::string_view isoDay);  // "5 Desember 2026"; the text itself when unreadable
std::string formatClock(std::string_view instant);    // "09.05" in local time; empty when unreadable
std::string paymentLabel(std::string_view method);    // "Tunai", "Transfer", "QRIS", "EDC", "Lainnya"

struct StrukModifier {
  std::optional<std::string> id;
  std::string name;
  Rupiah priceDelta = 0;
  static constexpr std::string_view kRecordName = "StrukModifier";
  static constexpr auto fields() {
    return std::tuple{field("id", &StrukModifier::id), fieldOr("name", &StrukModifier::name),
                      fieldOr("priceDelta", &StrukModifier::priceDelta)};
  }
};
struct StrukLine {
  std::optional<std::string> id;
  std::string name;
  double qty = 0;
  std::optional<std::string> unitName;
  Rupiah price = 0, discount = 0, lineTotal = 0;
  std::optional<std::string> memo;
  std::vector<StrukModifier> modifiers;
  static constexpr std::string_view kRecordName = "StrukLine";
  static constexpr auto fields() {
    return std::tuple{field("id", &StrukLine::id),
                      fieldOr("name", &StrukLine::name),
                      fieldOr("qty", &StrukLine::qty),
                      field("unitName", &StrukLine::unitName),
                      fieldOr("price", &StrukLine::price),
                      fieldOr("discount", &StrukLine::discount),
                      fieldOr("lineTotal", &StrukLine::lineTotal),
                      field("memo", &StrukLine::memo),
                      fieldOr("modifiers", &StrukLine::modifiers)};
  }
};
struct StrukPromo {
  std::optional<std::string> promoId;
  std::string name;
  Rupiah amount = 0;
  static constexpr std::string_view kRecordName = "StrukPromo";
  static constexpr auto fields() {
    return std::tuple{field("promoId", &StrukPromo::promoId), fieldOr("name", &StrukPromo::name),
                      fieldOr("amount", &StrukPromo::amount)};
  }
};
using StrukPayment = SalePayment;
struct StrukReturnLine {
  std::optional<std::string> id;
  std::string name;
  double qty = 0;
  std::optional<std::string> unitName;
  Rupiah amount = 0;
  static constexpr std::string_view kRecordName = "StrukReturnLine";
  static constexpr auto fields() {
    return std::tuple{field("id", &StrukReturnLine::id), fieldOr("name", &StrukReturnLine::name),
                      fieldOr("qty", &StrukReturnLine::qty), field("unitName", &StrukReturnLine::unitName),
                      fieldOr("amount", &StrukReturnLine::amount)};
  }
};
struct StrukReturn {
  std::vector<StrukReturnLine> lines;
  static constexpr std::string_view kRecordName = "StrukReturn";
  static constexpr auto fields() { return std::tuple{fieldOr("lines", &StrukReturn::lines)}; }
};

// The fields of the sale view a receipt reads.
struct StrukSale {
  std::string nota;
  std::optional<std::string> orderDate, occurredAt, cashierName, customerName, promiseDate, memo;
  std::vector<StrukLine> items;
  Rupiah subtotal = 0, discount = 0;
  std::vector<StrukPromo> promos;
  std::optional<std::int64_t> ppnRate;
  std::optional<std::string> ppnMode;
  Rupiah ppn = 0;
  std::optional<Rupiah> dpp;
  Rupiah total = 0;
  std::vector<StrukPayment> payments;
  Rupiah returned = 0;
  std::optional<Rupiah> netTotal;
  std::vector<StrukReturn> returns;
  Rupiah outstanding = 0, paidAmount = 0;
  bool canceled = false;
  std::optional<std::string> canceledReason, customerPhone, pickedUpDate;
  static constexpr std::string_view kRecordName = "StrukSale";
  static constexpr auto fields() {
    return std::tuple{fieldOr("nota", &StrukSale::nota),
                      field("orderDate", &StrukSale::orderDate),
                      field("occurredAt", &StrukSale::occurredAt),
                      field("cashierName", &StrukSale::cashierName),
                      field("customerName", &StrukSale::customerName),
                      field("promiseDate", &StrukSale::promiseDate),
                      field("memo", &StrukSale::memo),
                      fieldOr("items", &StrukSale::items),
                      fieldOr("subtotal", &StrukSale::subtotal),
                      fieldOr("discount", &StrukSale::discount),
                      fieldOr("promos", &StrukSale::promos),
                      field("ppnRate", &StrukSale::ppnRate),
                      field("ppnMode", &StrukSale::ppnMode),
                      fieldOr("ppn", &StrukSale::ppn),
                      field("dpp", &StrukSale::dpp),
                      fieldOr("total", &StrukSale::total),
                      fieldOr("payments", &StrukSale::payments),
                      fieldOr("returned", &StrukSale::returned),
                      field("netTotal", &StrukSale::netTotal),
                      fieldOr("returns", &StrukSale::returns),
                      fieldOr("outstanding", &StrukSale::outstanding),
                      fieldOr("paidAmount", &StrukSale::paidAmount),
                      fieldOr("canceled", &StrukSale::canceled),
                      fieldOr("canceledReason", &StrukSale::canceledReason),
                      fieldOr("customerPhone", &StrukSale::customerPhone),
                      fieldOr("pickedUpDate", &StrukSale::pickedUpDate)};
  }
};

struct TransferAccount {
  std::string name, detail;
  static constexpr std::string_view kRecordName = "TransferAccount";
  static constexpr auto fields() {
    return std::tuple{fieldOr("name", &TransferAccount::name), fieldOr("detail", &TransferAccount::detail)};
  }
};

// The shop as receipts show it, assembled from the store's settings and payment accounts.
struct InvoiceShop {
  std::string name;
  std::optional<std::string> address, phone, header, footer;
  bool showLogo = false, largeText = false, showCashier = true;
  std::optional<std::string> logoSrc;
  std::map<std::string, std::string, std::less<>> accountNames;  // every account, deleted ones too
  std::vector<TransferAccount> transferAccounts;                 // where the rest may be transferred
  static constexpr std::string_view kRecordName = "InvoiceShop";
  static constexpr auto fields() {
    return std::tuple{fieldOr("name", &InvoiceShop::name),
                      field("address", &InvoiceShop::address),
                      field("phone", &InvoiceShop::phone),
                      field("header", &InvoiceShop::header),
                      field("footer", &InvoiceShop::footer),
                      fieldOr("showLogo", &InvoiceShop::showLogo),
                      fieldOr("largeText", &InvoiceShop::largeText),
                      fieldOr("showCashier", &InvoiceShop::showCashier),
                      field("logoSrc", &InvoiceShop::logoSrc),
                      fieldOr("accountNames", &InvoiceShop::accountNames),
                      fieldOr("transferAccounts", &InvoiceShop::transferAccounts)};
  }
};

int receiptColumns(std::string_view paper, std::optional<std::int64_t> columns);

// The commission receipt slip ("Tanda Terima Komisi") of a referral agent.
struct TandaTerimaNota {
  std::string nota, tanggal;
  double persen = 0;
  Rupiah komisi = 0;
  std::optional<Rupiah> nilaiNota;
  std::optional<std::string> dibayarPada;
  static constexpr std::string_view kRecordName = "TandaTerimaNota";
  static constexpr auto fields() {
    return std::tuple{
        fieldOr("nota", &TandaTerimaNota::nota),         fieldOr("tanggal", &TandaTerimaNota::tanggal),
        fieldOr("persen", &TandaTerimaNota::persen),     fieldOr("komisi", &TandaTerimaNota::komisi),
        field("nilaiNota", &TandaTerimaNota::nilaiNota), field("dibayarPada", &TandaTerimaNota::dibayarPada)};
  }
};
struct TandaTerima {
  std::string toko, referral;
  std::optional<std::string> tier;
  std::string periode, dicetak;
  std::string pilihan = "belum";  // "belum" (unpaid) or "sudah" (paid)
  std::string penyerah;
  std::vector<TandaTerimaNota> notas;
  static constexpr std::string_view kRecordName = "TandaTerima";
  static constexpr auto fields() {
    return std::tuple{fieldOr("toko", &TandaTerima::toko),         fieldOr("referral", &TandaTerima::referral),
                      field("tier", &TandaTerima::tier),           fieldOr("periode", &TandaTerima::periode),
                      fieldOr("dicetak", &TandaTerima::dicetak),   fieldOr("pilihan", &TandaTerima::pilihan),
                      fieldOr("penyerah", &TandaTerima::penyerah), fieldOr("notas", &TandaTerima::notas)};
  }
};
std::string tandaTerimaBytes(const TandaTerima& slip, int columns);

struct LineAmounts {
  Rupiah base = 0;
  std::vector<Rupiah> options;
  static constexpr std::string_view kRecordName = "LineAmounts";
  static constexpr auto fields() {
    return std::tuple{field("base", &LineAmounts::base), field("options", &LineAmounts::options)};
  }
};
LineAmounts lineAmountsOf(const StrukLine& line);

struct PrintedPayment {
  StrukPayment payment;
  Rupiah amount = 0;
  std::string label;
  static constexpr std::string_view kRecordName = "PrintedPayment";
  static constexpr auto fields() {
    return std::tuple{field("payment", &PrintedPayment::payment), field("amount", &PrintedPayment::amount),
                      field("label", &PrintedPayment::label)};
  }
};
// Payments in pay order, the last cash one with the change added (the cash handed over), each with
// its label: method, account and, for a sale paid in stages, the stage.
std::vector<PrintedPayment> printedPaymentsOf(const StrukSale& sale, const InvoiceShop& shop, Rupiah change);
bool paidInStages(const std::vector<StrukPayment>& payments);

std::string strukBytes(const StrukSale& sale, std::string_view paper, const InvoiceShop& shop, Rupiah change = 0,
                       std::optional<std::int64_t> columns = std::nullopt);
std::string testPageBytes(std::string_view paper, std::string_view shopName, std::optional<std::int64_t> columns);
// The receipt as a page for the print dialog: the same content in the same order as on paper, each row
// with its meaning instead of its padding, so the page sets a label and its amount apart and lets the
// label wrap.
struct ThermalRow {
  std::string kind = "text";          // "text", "pair", "rule", "paid" (paid in full), "blank"
  std::string text;                   // the line, or a pair's label (leading spaces are its indent)
  std::optional<std::string> amount;  // a pair's amount, right-aligned
  std::optional<std::string> below;   // an option's "{qty} x {price}" on a row under it
  std::string align = "left";         // "left", "center"
  bool bold = false;
  bool title = false;  // the shop's name
  bool small = false;  // promotions
  bool solid = false;  // a rule: solid above the total, dashed elsewhere
  int indent = 0;      // characters a wrapped text is set in by
  static constexpr std::string_view kRecordName = "ThermalRow";
  static constexpr auto fields() {
    return std::tuple{field("kind", &ThermalRow::kind),     field("text", &ThermalRow::text),
                      field("amount", &ThermalRow::amount), field("below", &ThermalRow::below),
                      field("align", &ThermalRow::align),   field("bold", &ThermalRow::bold),
                      field("title", &ThermalRow::title),   field("small", &ThermalRow::small),
                      field("solid", &ThermalRow::solid),   field("indent", &ThermalRow::indent)};
  }
};
struct ThermalPage {
  std::string paper;  // "58mm" or "80mm"
  int widthMm = 48;   // the text's width on the paper
  int fontPx = 10;
  std::optional<std::string> logo;  // above the shop's name, when the shop shows it
  std::vector<ThermalRow> rows;
  static constexpr std::string_view kRecordName = "ThermalPage";
  static constexpr auto fields() {
    return std::tuple{field("paper", &ThermalPage::paper), field("widthMm", &ThermalPage::widthMm),
                      field("fontPx", &ThermalPage::fontPx), field("logo", &ThermalPage::logo),
                      field("rows", &ThermalPage::rows)};
  }
};
ThermalPage thermalPageOf(const StrukSale& sale, std::string_view paper, const InvoiceShop& shop, Rupiah change);

}  // namespace lumbara
