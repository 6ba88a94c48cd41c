#pragma once
// The cashier's cart: its lines, customer, referral agent, manual discount and promotions, the
// changes the screen makes to it, and the view the screen draws (line figures, stock warnings,
// the total built step by step and the summary lines). All of it works offline and in memory.
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/clock.hpp"
#include "base/error.hpp"
#include "catalog/catalog_index.hpp"
#include "promo/promo_engine.hpp"
#include "selling/pricing.hpp"

namespace lumbara {

// null: a walk-in sale; "existing" with customerId (its name and category for the screen and the
// promotions); "new" with name and phone, created at checkout.
struct CartCustomer {
  std::string mode = "existing";
  std::optional<std::string> customerId, name, phone, categoryId;
  static constexpr std::string_view kRecordName = "CartCustomer";
  static constexpr auto fields() {
    return std::tuple{fieldOr("mode", &CartCustomer::mode), field("customerId", &CartCustomer::customerId),
                      field("name", &CartCustomer::name), field("phone", &CartCustomer::phone),
                      field("categoryId", &CartCustomer::categoryId)};
  }
};

// As typed: rupiah, or a percentage of what is left after promotions ("RUPIAH" or "PERSEN").
struct CartDiscount {
  std::string mode = "RUPIAH";
  double value = 0;
  static constexpr std::string_view kRecordName = "CartDiscount";
  static constexpr auto fields() {
    return std::tuple{fieldOr("mode", &CartDiscount::mode), fieldOr("value", &CartDiscount::value)};
  }
};

// The open bill the cart was reopened from.
struct FromBill {
  std::string id, label, createdAt;
  static constexpr std::string_view kRecordName = "FromBill";
  static constexpr auto fields() {
    return std::tuple{field("id", &FromBill::id), field("label", &FromBill::label),
                      field("createdAt", &FromBill::createdAt)};
  }
};

struct CartState {
  std::vector<CartLine> lines;
  std::optional<CartCustomer> customer;
  std::optional<std::string> agentCustomerId;
  CartDiscount discount;
  std::vector<std::string> promoIds;          // the ones the cashier added, in order
  std::vector<std::string> declinedPromoIds;  // removed by hand, for `declinedFor` only
  std::optional<std::string> declinedFor;
  std::optional<FromBill> fromBill;
};

inline constexpr std::string_view NO_PRICE_PERMISSION = "Peran Anda tidak boleh mengubah harga.";

// Tapping a tile: the base unit (else the first). Nullopt with `needsChoice` when a variant group
// must be chosen first; an error when the item has no unit.
struct AddOutcome {
  bool added = false;
  bool needsChoice = false;
  std::string key;
  std::string itemId;
  static constexpr std::string_view kRecordName = "AddOutcome";
  static constexpr auto fields() {
    return std::tuple{field("added", &AddOutcome::added), field("needsChoice", &AddOutcome::needsChoice),
                      field("key", &AddOutcome::key), field("itemId", &AddOutcome::itemId)};
  }
};
// `unitId` empty: the base unit. `optionIds` null: none chosen yet (a variant item asks for them).
Result<AddOutcome> addToCart(CartState& cart, const CatalogRow& row, const std::string& unitId,
                             const std::optional<std::vector<std::string>>& optionIds);

// The choice sheet's rule: every variant group has its minimum and no group exceeds its maximum.
// Nullopt when the picks may be confirmed, else the button's title ("Pilih Ukuran dulu").
std::optional<std::string> validatePicks(const std::vector<PilihanGroup>& groups,
                                         const std::vector<std::string>& optionIds);

Result<void> setLineQty(CartState& cart, const std::string& key, double qty);  // ≤ 0 removes the line
Result<void> setLineUnit(CartState& cart, const std::string& key, const CatalogRow& row, const std::string& unitId);
Result<void> setLinePrice(CartState& cart, const std::string& key, double price);
Result<void> setLineOptions(CartState& cart, const std::string& key, const CatalogRow& row,
                            const std::vector<std::string>& optionIds);
Result<void> setLineMemo(CartState& cart, const std::string& key, const std::optional<std::string>& memo);
// Takes an applied promotion off: out of the cashier's list and declined for the current customer.
void removePromo(CartState& cart, const std::string& promoId);
void choosePromo(CartState& cart, const std::string& promoId);
void setCartCustomer(CartState& cart, std::optional<CartCustomer> customer);

// Who may give a manual discount: "FULL", "PASSWORD" (with the shop's discount password) or "NONE".
struct CartRights {
  std::string discount = "NONE";
  bool editPrice = false;
};

struct CartInputs {
  std::function<const CatalogRow*(std::string_view itemId)> row;
  std::vector<Promo> promos;
  KasirPrefs kasir;
  CartRights rights;
  bool discountPasswordSet = false;
  bool online = true;
  Instant now{};
};

struct CartLineView {
  std::string key, itemId, name;
  ItemUnit unit;
  std::vector<ItemUnit> units;  // for the unit buttons
  double qty = 0;
  Rupiah price = 0, listPrice = 0;
  bool priceOverridden = false;
  std::vector<CartModifier> modifiers;
  std::optional<std::string> memo;
  Rupiah unitPrice = 0, total = 0;
  double baseQty = 0;
  bool hasPilihan = false;
  std::optional<std::string> optionsText, baseQtyText, stockWarning;
  static constexpr std::string_view kRecordName = "CartLineView";
  static constexpr auto fields() {
    return std::tuple{field("key", &CartLineView::key),
                      field("itemId", &CartLineView::itemId),
                      field("name", &CartLineView::name),
                      field("unit", &CartLineView::unit),
                      field("units", &CartLineView::units),
                      field("qty", &CartLineView::qty),
                      field("price", &CartLineView::price),
                      field("listPrice", &CartLineView::listPrice),
                      field("priceOverridden", &CartLineView::priceOverridden),
                      field("modifiers", &CartLineView::modifiers),
                      field("memo", &CartLineView::memo),
                      field("unitPrice", &CartLineView::unitPrice),
                      field("total", &CartLineView::total),
                      field("baseQty", &CartLineView::baseQty),
                      field("hasPilihan", &CartLineView::hasPilihan),
                      field("optionsText", &CartLineView::optionsText),
                      field("baseQtyText", &CartLineView::baseQtyText),
                      field("stockWarning", &CartLineView::stockWarning)};
  }
};

// The total in the order the screen builds it.
struct CartTotals {
  Rupiah subtotal = 0, promoTotal = 0, manualDiscount = 0, afterDiscount = 0, roundingDiscount = 0, total = 0, ppn = 0,
         saleDiscount = 0;
  static constexpr std::string_view kRecordName = "CartTotals";
  static constexpr auto fields() {
    return std::tuple{field("subtotal", &CartTotals::subtotal),
                      field("promoTotal", &CartTotals::promoTotal),
                      field("manualDiscount", &CartTotals::manualDiscount),
                      field("afterDiscount", &CartTotals::afterDiscount),
                      field("roundingDiscount", &CartTotals::roundingDiscount),
                      field("total", &CartTotals::total),
                      field("ppn", &CartTotals::ppn),
                      field("saleDiscount", &CartTotals::saleDiscount)};
  }
};
// subtotal S, promotions P capped at S, manual discount D (rupiah or percent of S − P, 0 without
// the right), A = S − P − D, rounding R, total = PPN-gross of A − R, the sale's discount P + D + R.
CartTotals cartTotals(Rupiah subtotal, Rupiah promoTotal, const CartDiscount& discount, bool mayDiscount,
                      const KasirPrefs& kasir);

struct SummaryLine {
  std::string kind;  // "subtotal", "promo", "diskon", "pembulatan", "ppn", "total"
  std::string label, amountText;
  Rupiah amount = 0;
  static constexpr std::string_view kRecordName = "SummaryLine";
  static constexpr auto fields() {
    return std::tuple{field("kind", &SummaryLine::kind), field("label", &SummaryLine::label),
                      field("amountText", &SummaryLine::amountText), field("amount", &SummaryLine::amount)};
  }
};

struct CartView {
  std::vector<CartLineView> lines;
  double unitCount = 0;
  CartTotals totals;
  PromoEvaluation promos;
  std::vector<SummaryLine> summary;
  std::optional<CartCustomer> customer;
  std::optional<std::string> agentCustomerId;
  CartDiscount discount;
  bool discountShown = false;
  std::optional<std::string> discountNotice;
  std::vector<std::string> promoIds, declinedPromoIds;
  std::optional<FromBill> fromBill;
  std::optional<std::string> billNotice;
  bool editPrice = false;
  static constexpr std::string_view kRecordName = "CartView";
  static constexpr auto fields() {
    return std::tuple{field("lines", &CartView::lines),
                      field("unitCount", &CartView::unitCount),
                      field("totals", &CartView::totals),
                      field("promos", &CartView::promos),
                      field("summary", &CartView::summary),
                      field("customer", &CartView::customer),
                      field("agentCustomerId", &CartView::agentCustomerId),
                      field("discount", &CartView::discount),
                      field("discountShown", &CartView::discountShown),
                      field("discountNotice", &CartView::discountNotice),
                      field("promoIds", &CartView::promoIds),
                      field("declinedPromoIds", &CartView::declinedPromoIds),
                      field("fromBill", &CartView::fromBill),
                      field("billNotice", &CartView::billNotice),
                      field("editPrice", &CartView::editPrice)};
  }
};

CartView cartViewOf(const CartState& cart, const CartInputs& inputs);

}  // namespace lumbara
