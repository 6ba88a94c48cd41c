/*
 * Turns cashier preferences into tax terms, finds the discount that brings a total down to a round
 * figure, and prices cart lines. roundingDiscountFor works through roundTotal and roundingStep,
 * while the cart helpers build up from unit price to line total and finally to the drafts of a
 * sale.
 */
#include "selling/pricing.hpp"

#include <algorithm>

#include "base/quantity.hpp"

namespace lumbara {

namespace {

bool exclusive(const PpnTerms& terms) { return terms.mode == "EKSKLUSIF" && terms.rate > 0; }

// ceil(a / b) for b > 0.
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

}  // namespace

// Any mode other than "EKSKLUSIF" is treated as tax inside the price.
PpnTerms ppnTermsOf(const KasirPrefs& kasir) {
  if (!kasir.ppnEnabled || kasir.ppnRate <= 0) return PPN_NONE;
  return PpnTerms{kasir.ppnRate, kasir.ppnMode == "EKSKLUSIF" ? "EKSKLUSIF" : "INKLUSIF"};
}

// An unknown mode gives 0, which roundTotal takes as no rounding; that check also keeps it from
// dividing by zero.
std::int64_t roundingStep(std::string_view mode) {
  if (mode == "RATUS") return 100;
  if (mode == "LIMA_RATUS") return 500;
  if (mode == "RIBU") return 1000;
  return 0;
}

Rupiah roundTotal(Rupiah amount, std::string_view mode) {
  std::int64_t step = roundingStep(mode);
  if (step == 0) return amount;
  return divRoundHalfUp(amount, step) * step;
}

// With 11% on top, a base of 12,000 and "RIBU", gross is 13,320 and target 13,000. The first guess
// is ceil(32,000 / 111) = 289, but 288 already lands on 13,000, so the first loop steps down to
// 288.
Rupiah roundingDiscountFor(Rupiah base, const PpnTerms& terms, std::string_view mode) {
  Rupiah gross = ppnGross(base, terms);
  Rupiah target = roundTotal(gross, mode);
  // A positive total is never rounded down to nothing.
  if (target >= gross || target <= 0) return 0;
  // Without tax on top, a rupiah off the base is a rupiah off the total, so no search is needed.
  if (!exclusive(terms)) return gross - target;
  // The smallest k whose taxed remainder reaches the target: the first guess can overshoot by a
  // rupiah, so step down as well as up.
  std::int64_t k = std::min(ceilDiv((gross - target) * 100, 100 + terms.rate), base);
  while (k > 0 && ppnGross(base - (k - 1), terms) <= target) --k;
  while (k < base && ppnGross(base - k, terms) > target) ++k;
  return k;
}

// The ids are taken by value and sorted, so the order of choosing options does not matter and the
// caller's list is untouched.
std::string cartLineKey(const std::string& itemId, const std::string& unitId, std::vector<std::string> optionIds) {
  std::string key = itemId + ":" + unitId;
  if (optionIds.empty()) return key;
  std::sort(optionIds.begin(), optionIds.end());
  key += ":";
  for (std::size_t i = 0; i < optionIds.size(); ++i) key += (i ? "+" : "") + optionIds[i];
  return key;
}

Rupiah cartLineUnitPrice(const CartLine& line) {
  Rupiah price = line.price;
  for (const auto& modifier : line.modifiers) price += modifier.priceDelta;
  return price;
}

// Options are added to the unit price before multiplying, so the line is rounded once.
Rupiah cartLineTotal(const CartLine& line) { return qtyTimesIDR(line.qty, cartLineUnitPrice(line)); }

double cartLineBaseQty(const CartLine& line) {
  // A pack size below 1 counts as 1, so it cannot wipe out or negate the quantity.
  return qtyRound(line.qty * static_cast<double>(std::max<std::int64_t>(line.unit.packSize, 1)));
}

std::vector<SaleLineDraft> toSaleLineDrafts(const std::vector<CartLine>& lines) {
  std::vector<SaleLineDraft> drafts;
  for (const auto& line : lines) {
    SaleLineDraft draft;
    const Json& id = line.item.is_object() ? line.item.value("id", Json()) : Json();
    draft.itemId = id.is_string() ? id.get<std::string>() : line.unit.itemId;
    draft.unitId = line.unit.id;
    draft.qty = line.qty;
    // The price goes over without the option surcharges, which travel separately in modifiers.
    draft.price = line.price;
    draft.priceOverride = line.priceOverridden;
    draft.memo = line.memo;
    if (!line.modifiers.empty()) {
      draft.modifiers.emplace();
      for (const auto& modifier : line.modifiers) draft.modifiers->push_back({modifier.optionId, modifier.priceDelta});
    }
    drafts.push_back(std::move(draft));
  }
  return drafts;
}

}  // namespace lumbara
