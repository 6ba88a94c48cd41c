#pragma once
// Changing an order's contents before pickup: the editor's draft (from the stored sale, lines with
// a catalog item only), its figures and first problem in the order the shop is told them, and the
// body the service takes. Options kept on a line keep the surcharge frozen at the sale.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/json.hpp"
#include "base/money.hpp"
#include "base/records.hpp"
#include "catalog/catalog_cache.hpp"
#include "contract/sale_arithmetic.hpp"

namespace lumbara {

struct SaleEditModifier {
  std::string optionId, name;
  Rupiah priceDelta = 0;
  bool kept = false;  // on the line when the editor opened: its surcharge stays as sold
  static constexpr std::string_view kRecordName = "SaleEditModifier";
  static constexpr auto fields() {
    return std::tuple{field("optionId", &SaleEditModifier::optionId), fieldOr("name", &SaleEditModifier::name),
                      fieldOr("priceDelta", &SaleEditModifier::priceDelta), fieldOr("kept", &SaleEditModifier::kept)};
  }
};

struct SaleEditLine {
  std::optional<std::string> id;  // none for a line added in the editor
  std::string itemId, unitId, name, unitName;
  double qty = 1;
  Rupiah price = 0, discount = 0;
  std::optional<std::string> memo;
  std::vector<SaleEditModifier> modifiers;
  std::vector<SaleEditModifier> sold;           // the options on the line when the editor opened
  std::optional<Rupiah> currentPrice;           // the unit's price today
  bool hasChoices = false, mustChoose = false;  // the item has option groups; one of them must be chosen
  static constexpr std::string_view kRecordName = "SaleEditLine";
  static constexpr auto fields() {
    return std::tuple{field("id", &SaleEditLine::id),
                      fieldOr("itemId", &SaleEditLine::itemId),
                      fieldOr("unitId", &SaleEditLine::unitId),
                      fieldOr("name", &SaleEditLine::name),
                      fieldOr("unitName", &SaleEditLine::unitName),
                      fieldOr("qty", &SaleEditLine::qty),
                      fieldOr("price", &SaleEditLine::price),
                      fieldOr("discount", &SaleEditLine::discount),
                      field("memo", &SaleEditLine::memo),
                      fieldOr("modifiers", &SaleEditLine::modifiers),
                      fieldOr("sold", &SaleEditLine::sold),
                      field("currentPrice", &SaleEditLine::currentPrice),
                      fieldOr("hasChoices", &SaleEditLine::hasChoices),
                      fieldOr("mustChoose", &SaleEditLine::mustChoose)};
  }
};

struct SaleEditDraft {
  std::string saleId, nota;
  std::optional<std::string> updatedAt;
  std::vector<SaleEditLine> lines;
  std::string discountMode = "RUPIAH";  // or "PERSEN"
  double discountValue = 0;
  Rupiah promoTotal = 0, paid = 0;
  PpnTerms terms;
  static constexpr std::string_view kRecordName = "SaleEditDraft";
  static constexpr auto fields() {
    return std::tuple{field("saleId", &SaleEditDraft::saleId),
                      fieldOr("nota", &SaleEditDraft::nota),
                      field("updatedAt", &SaleEditDraft::updatedAt),
                      fieldOr("lines", &SaleEditDraft::lines),
                      fieldOr("discountMode", &SaleEditDraft::discountMode),
                      fieldOr("discountValue", &SaleEditDraft::discountValue),
                      fieldOr("promoTotal", &SaleEditDraft::promoTotal),
                      fieldOr("paid", &SaleEditDraft::paid),
                      fieldOr("terms", &SaleEditDraft::terms)};
  }
};

struct SaleEditSummary {
  std::vector<Rupiah> lineTotals;
  Rupiah subtotal = 0, discount = 0, total = 0, paid = 0;
  std::int64_t repriced = 0;  // lines whose price differs from the unit's price today
  std::optional<std::string> problem;
  static constexpr std::string_view kRecordName = "SaleEditSummary";
  static constexpr auto fields() {
    return std::tuple{field("lineTotals", &SaleEditSummary::lineTotals),
                      field("subtotal", &SaleEditSummary::subtotal),
                      field("discount", &SaleEditSummary::discount),
                      field("total", &SaleEditSummary::total),
                      field("paid", &SaleEditSummary::paid),
                      field("repriced", &SaleEditSummary::repriced),
                      field("problem", &SaleEditSummary::problem)};
  }
};

// The editor's start: the sale's lines with an item and unit, its discount in rupiah (promotions
// included), its promotions' total, what was paid, and when it was last changed.
SaleEditDraft saleEditDraftOf(const Json& sale, const std::vector<Json>& attributions, const CatalogSnapshot* catalog);
// A new line for an item: its base unit (else the first), quantity 1, today's price.
std::optional<SaleEditLine> saleEditLineFor(const CatalogRow& row);
// The line with its options chosen again: an option it had when the editor opened keeps its surcharge
// as sold (even when dropped and chosen again), a new one takes the option's surcharge today; in the
// item's group order, unknown ids left out.
SaleEditLine saleEditWithOptions(SaleEditLine line, const CatalogRow& row, const std::vector<std::string>& optionIds);
// Up to `limit` sellable items whose name, code or barcodes contain every word of the query, as
// new lines.
std::vector<SaleEditLine> saleEditSearch(const CatalogSnapshot& catalog, std::string_view query, std::size_t limit);
// The figures, and the first problem: no line, a discount under the promotions or over the
// subtotal, a new total under what was paid.
SaleEditSummary saleEditSummaryOf(const SaleEditDraft& draft);
// The sale discount in rupiah: as typed, or promotions + the percent of what is left after them.
Rupiah saleEditDiscount(const SaleEditDraft& draft, Rupiah subtotal);
// What PUT /sales/{id}/lines takes.
Json saleEditBody(const SaleEditDraft& draft);

}  // namespace lumbara
