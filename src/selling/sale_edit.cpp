/*
 * Turns a stored sale into an editable draft, prices that draft, and builds the request body that
 * saves it. saleEditDraftOf makes the draft, where every line holds both its current options and a
 * copy of those it was sold with. saleEditWithOptions, saleEditSearch and saleEditLineFor make
 * changed or new lines for it. The summary and the body share lineTotalOf and saleEditDiscount, so
 * the discount shown and the discount sent follow the same rule. Nothing here keeps state between
 * calls.
 */
#include "selling/sale_edit.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/number_format.hpp"
#include "base/quantity.hpp"
#include "base/text_search.hpp"
#include "contract/sale_money.hpp"

namespace lumbara {

namespace {
// Sets flags only; whether the line's chosen options meet each group's minimum isn't checked here.
// With groups of minPick 0 and 1 both flags are true, with only a minPick 0 group just hasChoices
// is.
void markChoices(SaleEditLine& line, const CatalogRow& row) {
  line.hasChoices = !row.modifierGroups.empty();
  line.mustChoose = std::ranges::any_of(row.modifierGroups, [](const PilihanGroup& g) { return g.minPick >= 1; });
}
}  // namespace

namespace {

// The options' surcharges belong to the unit price, so they scale with the quantity, while the
// discount comes off the line once. For qty 2, price 5,000, one option of 1,000 and a discount of
// 500: 2 × 6,000 − 500 = 11,500.
Rupiah lineTotalOf(const SaleEditLine& line) {
  Rupiah unitPrice = line.price;
  for (const auto& modifier : line.modifiers) unitPrice += modifier.priceDelta;
  return qtyTimesIDR(line.qty, unitPrice) - line.discount;
}

}  // namespace

SaleEditDraft saleEditDraftOf(const Json& sale, const std::vector<Json>& attributions, const CatalogSnapshot* catalog) {
  SaleEditDraft draft;
  draft.saleId = textField(sale, "id").value_or("");
  draft.nota = textField(sale, "nota").value_or("");
  draft.updatedAt = textField(sale, "updatedAt");
  draft.terms = salePpnTermsOf(sale);
  draft.paid = salePaidAmount(sale);
  // The stored discount is an amount in rupiah, which matches the draft's default mode; setting
  // "PERSEN" without replacing this value would make 2,000 rupiah read as a percentage.
  draft.discountValue = static_cast<double>(rupiahField(sale, "discount"));
  for (const Json& attribution : attributions) draft.promoTotal += rupiahField(attribution, "amount");
  for (const Json& stored : sale.value("items", Json::array())) {
    auto itemId = textField(stored, "itemId");
    auto unitId = textField(stored, "unitId");
    // A line skipped here is absent from the draft, so it counts in neither the subtotal nor the
    // body built later.
    if (!itemId || !unitId) continue;
    SaleEditLine line;
    line.id = textField(stored, "id");
    line.itemId = *itemId;
    line.unitId = *unitId;
    line.qty = stored.value("qty", Json(1)).is_number() ? stored["qty"].get<double>() : 1;
    line.price = rupiahField(stored, "price");
    line.discount = rupiahField(stored, "discount");
    line.memo = textField(stored, "memo");
    // Without a catalog or a row the line still loads: its name comes from the sale or becomes a
    // dash, and currentPrice stays empty, which keeps it out of the repriced count.
    const CatalogRow* row = catalog ? catalog->row(*itemId) : nullptr;
    line.name = row ? row->name : textField(stored, "name").value_or("—");
    if (row)
      for (const auto& unit : row->units)
        if (unit.id == *unitId) {
          line.unitName = unit.name;
          line.currentPrice = unit.sellPrice;
        }
    for (const Json& modifier : stored.value("modifiers", Json::array())) {
      SaleEditModifier kept;
      kept.optionId = textField(modifier, "optionId").value_or("");
      kept.priceDelta = rupiahField(modifier, "priceDelta");
      // Marks the surcharge as frozen: saleEditBody then sends the option's id without a price.
      kept.kept = true;
      if (row)
        for (const auto& group : row->modifierGroups)
          for (const auto& option : group.options)
            if (option.id == kept.optionId) kept.name = option.name;
      line.modifiers.push_back(std::move(kept));
    }
    // Must follow the modifier loop, since saleEditWithOptions looks up the frozen surcharges in
    // this copy.
    line.sold = line.modifiers;
    if (row) markChoices(line, *row);
    draft.lines.push_back(std::move(line));
  }
  return draft;
}

// Walks the catalog's groups rather than optionIds, which gives the group order, ignores ids the
// item doesn't have and makes a repeated id harmless. Only `modifiers` is replaced; `sold` has to
// stay untouched so that a dropped option can return at its old surcharge.
SaleEditLine saleEditWithOptions(SaleEditLine line, const CatalogRow& row, const std::vector<std::string>& optionIds) {
  std::vector<SaleEditModifier> chosen;
  for (const auto& group : row.modifierGroups)
    for (const auto& option : group.options) {
      if (std::ranges::find(optionIds, option.id) == optionIds.end()) continue;
      auto sold = std::ranges::find(line.sold, option.id, &SaleEditModifier::optionId);
      if (sold != line.sold.end())
        chosen.push_back(*sold);
      else
        chosen.push_back(SaleEditModifier{option.id, option.name, option.priceDelta, false});
    }
  line.modifiers = std::move(chosen);
  return line;
}

// Returns nothing for an item without any unit, as there would be no price or unit id to sell it
// by. `id` and `sold` stay empty, so options chosen later take today's surcharge, and none is
// preselected even when mustChoose is set.
std::optional<SaleEditLine> saleEditLineFor(const CatalogRow& row) {
  const ItemUnit* unit = row.baseUnit ? &*row.baseUnit : (row.units.empty() ? nullptr : &row.units.front());
  if (!unit) return std::nullopt;
  SaleEditLine line;
  line.itemId = row.id;
  line.unitId = unit->id;
  line.name = row.name;
  line.unitName = unit->name;
  line.qty = 1;
  line.price = unit->sellPrice;
  line.currentPrice = unit->sellPrice;
  markChoices(line, row);
  return line;
}

std::vector<SaleEditLine> saleEditSearch(const CatalogSnapshot& catalog, std::string_view query, std::size_t limit) {
  std::vector<SaleEditLine> out;
  std::vector<std::string> tokens = searchTokens(query);
  // A query without words finds nothing instead of listing the whole catalog.
  if (tokens.empty()) return out;
  for (std::size_t i = 0; i < catalog.rows.size() && out.size() < limit; ++i) {
    const CatalogRow& row = *catalog.rows[i];
    // deletedRows runs parallel to rows, so both must be read with the same index.
    if (catalog.deletedRows[i] || !row.sellable || !containsAllTokens(catalogContainsText(row), tokens)) continue;
    // An item without a unit is passed over and doesn't use up the limit.
    if (auto line = saleEditLineFor(row)) out.push_back(std::move(*line));
  }
  return out;
}

Rupiah saleEditDiscount(const SaleEditDraft& draft, Rupiah subtotal) {
  // The finite check has to come first: std::max with NaN as its first argument returns NaN, which
  // would reach the cast below.
  double value = std::isfinite(draft.discountValue) ? std::max(draft.discountValue, 0.0) : 0;
  // A typed amount isn't capped here; saleEditSummaryOf compares it with the promotions and the
  // subtotal and reports the problem.
  if (draft.discountMode != "PERSEN") return static_cast<Rupiah>(roundHalfUp(value));
  // Capping the promotions at the subtotal keeps the rest from going negative. For a subtotal of
  // 20,000, promotions of 2,000 and 15 percent: 2,000 + 15% of 18,000 = 4,700.
  Rupiah promos = std::min(draft.promoTotal, std::max<Rupiah>(subtotal, 0));
  return promos +
         static_cast<Rupiah>(roundHalfUp(static_cast<double>(subtotal - promos) * std::min(value, 100.0) / 100));
}

// lineTotals has one entry per draft line in the same order, so callers can match them by index.
// The figures are filled in even when there is a problem.
SaleEditSummary saleEditSummaryOf(const SaleEditDraft& draft) {
  SaleEditSummary summary;
  for (const auto& line : draft.lines) {
    summary.lineTotals.push_back(lineTotalOf(line));
    summary.subtotal += summary.lineTotals.back();
    if (line.currentPrice && *line.currentPrice != line.price) ++summary.repriced;
  }
  summary.discount = saleEditDiscount(draft, summary.subtotal);
  // The discount comes off before the PPN terms are applied.
  summary.total = ppnGross(summary.subtotal - summary.discount, draft.terms);
  summary.paid = draft.paid;
  // The order decides which message shows when several apply: an emptied draft with a discount
  // also exceeds its subtotal of 0, yet reports the missing lines.
  if (draft.lines.empty())
    summary.problem = "Nota harus berisi minimal satu barang.";
  else if (summary.discount < draft.promoTotal)
    summary.problem =
        fmt::format("Diskon nota tidak boleh kurang dari promo yang terpasang ({}).", formatIDR(draft.promoTotal));
  else if (summary.discount > summary.subtotal)
    summary.problem = "Diskon nota melebihi subtotal.";
  else if (summary.total < draft.paid)
    summary.problem = fmt::format(
        "Total baru ({}) lebih kecil dari yang sudah dibayar ({}). Kembalikan uangnya dulu lewat Batalkan nota.",
        formatIDR(summary.total), formatIDR(draft.paid));
  return summary;
}

// Doesn't look for problems, so call saleEditSummaryOf first if the draft must be valid. The
// discount goes out in rupiah in either mode, and updatedAt goes back just as it was loaded.
Json saleEditBody(const SaleEditDraft& draft) {
  Json items = Json::array();
  Rupiah subtotal = 0;
  for (const auto& line : draft.lines) {
    Json modifiers = Json::array();
    for (const auto& modifier : line.modifiers) {
      // A new option carries its surcharge, a kept one only its id, so the frozen amount is not
      // sent as a new price.
      if (modifier.kept)
        modifiers.push_back({{"optionId", modifier.optionId}});
      else
        modifiers.push_back({{"optionId", modifier.optionId}, {"priceDelta", modifier.priceDelta}});
    }
    items.push_back({{"id", line.id ? Json(*line.id) : Json()},
                     {"itemId", line.itemId},
                     {"unitId", line.unitId},
                     {"qty", qtyRound(line.qty)},
                     {"price", line.price},
                     {"discount", line.discount},
                     {"memo", line.memo ? Json(*line.memo) : Json()},
                     {"modifiers", std::move(modifiers)}});
    subtotal += lineTotalOf(line);
  }
  return Json{{"updatedAt", draft.updatedAt ? Json(*draft.updatedAt) : Json()},
              {"discount", saleEditDiscount(draft, subtotal)},
              {"items", std::move(items)}};
}

}  // namespace lumbara
