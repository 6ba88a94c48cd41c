/*
 * Computes line totals and PPN in whole rupiah, rounding half up where a percentage is applied.
 */
#include "contract/sale_arithmetic.hpp"

#include "base/quantity.hpp"

namespace lumbara {

namespace {

bool exclusive(const PpnTerms& terms) { return terms.mode == "EKSKLUSIF" && terms.rate > 0; }

}  // namespace

// Only exclusive terms raise the amount: 10000 at 10 percent gives 11000. Negative amounts pass
// unchanged.
Rupiah ppnGross(Rupiah amount, const PpnTerms& terms) {
  if (!exclusive(terms) || amount < 0) return amount;
  return mulDivRoundHalfUp(amount, 100 + terms.rate, 100);
}

Rupiah ppnAmount(Rupiah amount, const PpnTerms& terms) {
  if (terms.rate <= 0 || amount < 0) return 0;
  if (terms.mode == "EKSKLUSIF") return ppnGross(amount, terms) - amount;
  // Inclusive tax is taken out of the price: 11100 at 11 percent holds 10000 before tax, so 1100
  // is returned.
  return amount - mulDivRoundHalfUp(amount, 100, 100 + terms.rate);
}

PpnTerms salePpnTermsOf(const Json& sale) {
  const Json& rate = sale.is_object() ? sale.value("ppnRate", Json()) : Json();
  if (!rate.is_number() || rate.get<double>() <= 0) return PPN_NONE;
  // A missing or unknown mode counts as inclusive.
  bool onTop = sale.value("ppnMode", Json()) == "EKSKLUSIF";
  return PpnTerms{static_cast<std::int64_t>(roundHalfUp(rate.get<double>())), onTop ? "EKSKLUSIF" : "INKLUSIF"};
}

Rupiah lineTotal(const SaleLineMoney& line) {
  Rupiah unitPrice = line.price;
  // Modifier deltas are per unit, so they are multiplied by the quantity; the discount is taken
  // once per line.
  for (const auto& modifier : line.modifiers) unitPrice += modifier.priceDelta;
  return qtyTimesIDR(line.qty, unitPrice) - line.discount;
}

Rupiah saleSubtotal(const std::vector<SaleLineMoney>& lines) {
  Rupiah sum = 0;
  for (const auto& line : lines) sum += lineTotal(line);
  return sum;
}

double saleItemBaseQty(const SaleLineMoney& line, std::optional<std::int64_t> packSize) {
  return qtyRound(line.qty * static_cast<double>(packSize.value_or(1)));
}

}  // namespace lumbara
