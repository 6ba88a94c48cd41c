#pragma once
// The arithmetic every sale, return and report shares: line totals, PPN on top of or inside prices,
// the rounding that only ever lowers a total, and the cart line's key, price and base quantity.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/json.hpp"
#include "base/money.hpp"
#include "base/records.hpp"
#include "catalog/catalog_model.hpp"
#include "contract/sale_arithmetic.hpp"
#include "shop/toko_settings.hpp"

namespace lumbara {

// The shop's terms from the cashier preferences.
PpnTerms ppnTermsOf(const KasirPrefs& kasir);

// 0, 100, 500 or 1000 for "NONE", "RATUS", "LIMA_RATUS", "RIBU".
std::int64_t roundingStep(std::string_view mode);
// The amount rounded to the mode's step (to the nearest, halves up).
Rupiah roundTotal(Rupiah amount, std::string_view mode);
// What rounding takes off the base so the total lands on the step below, never above; with PPN on
// top the discount is taken before tax.
Rupiah roundingDiscountFor(Rupiah base, const PpnTerms& terms, std::string_view mode);

struct CartModifier {
  std::string groupId, optionId, name;
  Rupiah priceDelta = 0;
  static constexpr std::string_view kRecordName = "CartModifier";
  static constexpr auto fields() {
    return std::tuple{field("groupId", &CartModifier::groupId), field("optionId", &CartModifier::optionId),
                      field("name", &CartModifier::name), field("priceDelta", &CartModifier::priceDelta)};
  }
};

struct CartLine {
  std::string key;
  Json item;  // the catalog row
  ItemUnit unit;
  double qty = 1;
  Rupiah price = 0;
  bool priceOverridden = false;
  std::vector<CartModifier> modifiers;
  std::optional<std::string> memo;
  static constexpr std::string_view kRecordName = "CartLine";
  static constexpr auto fields() {
    return std::tuple{field("key", &CartLine::key),
                      field("item", &CartLine::item),
                      field("unit", &CartLine::unit),
                      field("qty", &CartLine::qty),
                      field("price", &CartLine::price),
                      fieldOr("priceOverridden", &CartLine::priceOverridden),
                      fieldOr("modifiers", &CartLine::modifiers),
                      fieldOr("memo", &CartLine::memo)};
  }
};

// "{itemId}:{unitId}", then ":" and the chosen option ids sorted and joined with "+".
std::string cartLineKey(const std::string& itemId, const std::string& unitId, std::vector<std::string> optionIds);
Rupiah cartLineUnitPrice(const CartLine& line);
Rupiah cartLineTotal(const CartLine& line);
double cartLineBaseQty(const CartLine& line);

struct SaleLineModifierDraft {
  std::string optionId;
  Rupiah priceDelta = 0;
  static constexpr std::string_view kRecordName = "SaleLineModifierDraft";
  static constexpr auto fields() {
    return std::tuple{field("optionId", &SaleLineModifierDraft::optionId),
                      field("priceDelta", &SaleLineModifierDraft::priceDelta)};
  }
};
struct SaleLineDraft {
  std::string itemId, unitId;
  double qty = 0;
  Rupiah price = 0;
  bool priceOverride = false;
  std::optional<std::string> memo;
  std::optional<std::vector<SaleLineModifierDraft>> modifiers;  // only when options are chosen
  static constexpr std::string_view kRecordName = "SaleLineDraft";
  static constexpr auto fields() {
    return std::tuple{field("itemId", &SaleLineDraft::itemId),
                      field("unitId", &SaleLineDraft::unitId),
                      field("qty", &SaleLineDraft::qty),
                      field("price", &SaleLineDraft::price),
                      field("priceOverride", &SaleLineDraft::priceOverride),
                      field("memo", &SaleLineDraft::memo),
                      field("modifiers", &SaleLineDraft::modifiers)};
  }
};
std::vector<SaleLineDraft> toSaleLineDrafts(const std::vector<CartLine>& lines);

}  // namespace lumbara
