/*
 * Applies the cashier's changes to a cart and derives from it what the screen shows. A line is
 * identified by a key made of item, unit and chosen options: adding the same combination again
 * raises its quantity, and changing unit or options goes through rekey, which may merge two lines.
 * Totals are not kept in the cart. cartViewOf works them out without changing the state, in a
 * fixed order: line figures, promotions, cartTotals, then the summary lines, each step using the
 * results before it.
 */
#include "selling/cart.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "base/number_format.hpp"
#include "base/quantity.hpp"

namespace lumbara {

namespace {

const std::string MINUS = "\u2212";

// The pointer leads into `cart.lines`, so adding or erasing a line may leave it dangling; look the
// line up again after such a change.
CartLine* lineOf(CartState& cart, const std::string& key) {
  auto it = std::ranges::find(cart.lines, key, &CartLine::key);
  return it == cart.lines.end() ? nullptr : &*it;
}

Result<CartLine*> existingLine(CartState& cart, const std::string& key) {
  CartLine* line = lineOf(cart, key);
  if (!line) return fail(ErrorCategory::NotFound, "Baris ini sudah tidak ada di keranjang.");
  return line;
}

// The id stored with the item wins; the unit's item id is used when the item is no object or has
// no text id.
std::string itemIdOf(const CartLine& line) {
  const Json& id = line.item.is_object() ? line.item.value("id", Json()) : Json();
  return id.is_string() ? id.get<std::string>() : line.unit.itemId;
}

std::vector<std::string> optionIdsOf(const CartLine& line) {
  std::vector<std::string> ids;
  for (const auto& modifier : line.modifiers) ids.push_back(modifier.optionId);
  return ids;
}

// The chosen options as the item's groups hold them now, in group order; unknown ids are left out.
std::vector<CartModifier> modifiersOf(const CatalogRow& row, const std::vector<std::string>& optionIds) {
  // Walking the groups instead of `optionIds` gives the same order for the same picks, whatever
  // order they were tapped in, and a repeated id adds nothing: picks b, a, b become a, b if the
  // item lists a first.
  std::vector<CartModifier> out;
  for (const auto& group : row.modifierGroups)
    for (const auto& option : group.options)
      if (std::ranges::find(optionIds, option.id) != optionIds.end())
        out.push_back({group.id, option.id, option.name, option.priceDelta});
  return out;
}

// Only an empty id falls back to the base unit or the first one. An id the item no longer has
// gives null, which callers turn into an error. The pointer leads into `row`.
const ItemUnit* unitOf(const CatalogRow& row, const std::string& unitId) {
  if (unitId.empty()) {
    if (row.baseUnit) return &*row.baseUnit;
    return row.units.empty() ? nullptr : &row.units.front();
  }
  auto it = std::ranges::find(row.units, unitId, &ItemUnit::id);
  return it == row.units.end() ? nullptr : &*it;
}

// Moves the line to a new key, adding it into a line that already has that key.
void rekey(CartState& cart, const std::string& oldKey, const std::string& newKey,
           const std::function<void(CartLine&)>& change) {
  // `oldKey` must be in the cart, which callers make sure of with existingLine. The change is
  // applied even when the key stays the same, since names or prices may have moved under unchanged
  // ids.
  if (oldKey == newKey) {
    change(*lineOf(cart, oldKey));
    return;
  }
  CartLine* other = lineOf(cart, newKey);
  // On a merge only the quantity moves: 2 on the old line and 1 on the other make 3. The other
  // line keeps its own price, memo and options, and `change` is not run. The quantities are added
  // before the erase, which shifts the lines and would spoil `other`.
  if (other) {
    other->qty = qtyRound(other->qty + lineOf(cart, oldKey)->qty);
    std::erase_if(cart.lines, [&](const CartLine& line) { return line.key == oldKey; });
    return;
  }
  CartLine* line = lineOf(cart, oldKey);
  change(*line);
  line->key = newKey;
}

// Walk-in sales and new customers both give the empty key, so promotions declined for one stay
// declined for the other.
std::string customerKey(const CartState& cart) {
  if (!cart.customer || cart.customer->mode != "existing") return "";
  return cart.customer->customerId.value_or("");
}

// Nullopt means there is no figure to compare with, so no stock warning can arise. A composite
// item goes by how many can be made, not by its own stock.
std::optional<double> shelfFigure(const CatalogRow& row) {
  if (row.isKomposit) {
    if (row.makeable) return static_cast<double>(*row.makeable);
    return std::nullopt;
  }
  if (row.tracked) return row.stock;
  return std::nullopt;
}

}  // namespace

Result<AddOutcome> addToCart(CartState& cart, const CatalogRow& row, const std::string& unitId,
                             const std::optional<std::vector<std::string>>& optionIds) {
  const ItemUnit* unit = unitOf(row, unitId);
  if (!unit) return fail(ErrorCategory::Invalid, row.name + " belum punya satuan — lengkapi di Barang.");
  bool hasVariant = std::ranges::any_of(row.modifierGroups, [](const PilihanGroup& g) { return g.minPick >= 1; });
  // A null `optionIds` on an item with a required group asks for the choice and leaves the cart
  // untouched. An empty list counts as an answer and goes to validatePicks. Items whose groups are
  // all optional are added at once without options.
  if (!optionIds && hasVariant) return AddOutcome{false, true, "", row.id};
  std::vector<std::string> ids = optionIds.value_or(std::vector<std::string>());
  if (optionIds)
    if (auto problem = validatePicks(row.modifierGroups, ids)) return fail(ErrorCategory::Invalid, *problem);
  std::vector<CartModifier> modifiers = modifiersOf(row, ids);
  // The key uses only ids the item still has, so a stale id cannot split equal lines in two.
  std::vector<std::string> known;
  for (const auto& modifier : modifiers) known.push_back(modifier.optionId);
  std::string key = cartLineKey(row.id, unit->id, known);
  // Only the quantity grows; a price set by hand on this line stays.
  if (CartLine* line = lineOf(cart, key)) {
    line->qty = qtyRound(line->qty + 1);
    return AddOutcome{true, false, key, row.id};
  }
  CartLine line;
  line.key = key;
  line.item = Json{{"id", row.id}, {"name", row.name}};
  line.unit = *unit;
  line.qty = 1;
  // The price is copied into the line, and later figures read it from there, not from the catalog
  // row.
  line.price = unit->sellPrice;
  line.modifiers = std::move(modifiers);
  cart.lines.push_back(std::move(line));
  return AddOutcome{true, false, key, row.id};
}

// Groups are checked in order and the first failure gives the message. Matching options are
// counted, not ids, so repeated or unknown ids add nothing. A maximum of 0 means no limit: with
// minimum 1 and maximum 2, no pick and three picks both fail.
std::optional<std::string> validatePicks(const std::vector<PilihanGroup>& groups,
                                         const std::vector<std::string>& optionIds) {
  for (const auto& group : groups) {
    auto picked = std::ranges::count_if(group.options, [&](const PilihanOption& option) {
      return std::ranges::find(optionIds, option.id) != optionIds.end();
    });
    if (picked < group.minPick)
      return group.minPick > 1 ? fmt::format("Pilih {} opsi di {} dulu", group.minPick, group.name)
                               : fmt::format("Pilih {} dulu", group.name);
    if (group.maxPick > 0 && picked > group.maxPick)
      return fmt::format("Pilih paling banyak {} opsi di {}", group.maxPick, group.name);
  }
  return std::nullopt;
}

Result<void> setLineQty(CartState& cart, const std::string& key, double qty) {
  ASSIGN_OR_RETURN(CartLine * line, existingLine(cart, key));
  // Rounded before the test, so a small positive quantity that rounds to 0 removes the line as
  // well, and so does a result that is not finite.
  double rounded = qtyRound(qty);
  if (!std::isfinite(rounded) || rounded <= 0) {
    std::erase_if(cart.lines, [&](const CartLine& l) { return l.key == key; });
    return {};
  }
  line->qty = rounded;
  return {};
}

Result<void> setLineUnit(CartState& cart, const std::string& key, const CatalogRow& row, const std::string& unitId) {
  ASSIGN_OR_RETURN(CartLine * line, existingLine(cart, key));
  const ItemUnit* unit = unitOf(row, unitId);
  if (!unit) return fail(ErrorCategory::NotFound, "Satuan ini sudah tidak ada.");
  ItemUnit chosen = *unit;
  // Item and options stay, and only the unit part of the key changes. A price typed for the old
  // unit does not carry over: the line takes the new unit's list price and loses its override
  // mark.
  rekey(cart, key, cartLineKey(itemIdOf(*line), chosen.id, optionIdsOf(*line)), [&](CartLine& l) {
    l.unit = chosen;
    l.price = chosen.sellPrice;
    l.priceOverridden = false;
  });
  return {};
}

Result<void> setLinePrice(CartState& cart, const std::string& key, double price) {
  ASSIGN_OR_RETURN(CartLine * line, existingLine(cart, key));
  if (!std::isfinite(price) || price < 0) return fail(ErrorCategory::Invalid, "Harga tidak boleh negatif.");
  line->price = static_cast<Rupiah>(roundHalfUp(price));
  // The mark follows from comparing rounded prices: with a list price of 17000, typing 16500 sets
  // it and typing 17000 clears it again.
  line->priceOverridden = line->price != line->unit.sellPrice;
  return {};
}

Result<void> setLineOptions(CartState& cart, const std::string& key, const CatalogRow& row,
                            const std::vector<std::string>& optionIds) {
  ASSIGN_OR_RETURN(CartLine * line, existingLine(cart, key));
  if (auto problem = validatePicks(row.modifierGroups, optionIds)) return fail(ErrorCategory::Invalid, *problem);
  std::vector<CartModifier> modifiers = modifiersOf(row, optionIds);
  std::vector<std::string> known;
  for (const auto& modifier : modifiers) known.push_back(modifier.optionId);
  // The key is built from `known` before the callback moves `modifiers` into the line. With
  // unchanged picks the line still gets the current names and price differences.
  rekey(cart, key, cartLineKey(itemIdOf(*line), line->unit.id, known),
        [&](CartLine& l) { l.modifiers = std::move(modifiers); });
  return {};
}

Result<void> setLineMemo(CartState& cart, const std::string& key, const std::optional<std::string>& memo) {
  ASSIGN_OR_RETURN(CartLine * line, existingLine(cart, key));
  line->memo = memo && !memo->empty() ? memo : std::nullopt;
  return {};
}

void removePromo(CartState& cart, const std::string& promoId) {
  std::erase(cart.promoIds, promoId);
  std::string who = customerKey(cart);
  // The declined list belongs to one customer at a time. Declining for someone else starts it
  // afresh; the first decline does so too, as an unset `declinedFor` differs even from the empty
  // key.
  if (cart.declinedFor != who) {
    cart.declinedFor = who;
    cart.declinedPromoIds.clear();
  }
  if (std::ranges::find(cart.declinedPromoIds, promoId) == cart.declinedPromoIds.end())
    cart.declinedPromoIds.push_back(promoId);
}

void choosePromo(CartState& cart, const std::string& promoId) {
  if (std::ranges::find(cart.promoIds, promoId) == cart.promoIds.end()) cart.promoIds.push_back(promoId);
  // A list kept for another customer is left alone, as it has no effect on this one.
  if (cart.declinedFor == customerKey(cart)) std::erase(cart.declinedPromoIds, promoId);
}

// The declined list is not cleared here. It goes dormant while its customer is away and applies
// again on return, unless a promotion was declined for someone else in between.
void setCartCustomer(CartState& cart, std::optional<CartCustomer> customer) { cart.customer = std::move(customer); }

CartTotals cartTotals(Rupiah subtotal, Rupiah promoTotal, const CartDiscount& discount, bool mayDiscount,
                      const KasirPrefs& kasir) {
  CartTotals t;
  t.subtotal = subtotal;
  // Each reduction is capped by what the earlier ones left, so the amount cannot fall below 0.
  // With subtotal 100000, promotions 10000 and a 10% discount, `room` is 90000, the discount 9000
  // and `afterDiscount` 81000.
  t.promoTotal = std::clamp<Rupiah>(promoTotal, 0, std::max<Rupiah>(subtotal, 0));
  Rupiah room = std::max<Rupiah>(subtotal - t.promoTotal, 0);
  if (mayDiscount && std::isfinite(discount.value)) {
    Rupiah typed = 0;
    if (discount.mode == "PERSEN") {
      // The percentage is held in whole hundredths to keep the division in integers: 12.5 becomes
      // 1250, and 90000 * 1250 / 10000 gives 11250.
      auto hundredths = static_cast<std::int64_t>(roundHalfUp(std::clamp(discount.value, 0.0, 100.0) * 100));
      typed = divRoundHalfUp(room * hundredths, 10000);
    } else {
      typed = static_cast<Rupiah>(roundHalfUp(discount.value));
    }
    t.manualDiscount = std::min(std::max<Rupiah>(typed, 0), room);
  }
  t.afterDiscount = std::max<Rupiah>(subtotal - t.promoTotal - t.manualDiscount, 0);
  PpnTerms terms = ppnTermsOf(kasir);
  // Rounding comes after the discounts and before tax. Total and tax must both start from the same
  // rounded-down amount, or they would not agree.
  t.roundingDiscount = roundingDiscountFor(t.afterDiscount, terms, kasir.rounding);
  t.total = ppnGross(t.afterDiscount - t.roundingDiscount, terms);
  t.ppn = ppnAmount(t.afterDiscount - t.roundingDiscount, terms);
  t.saleDiscount = t.promoTotal + t.manualDiscount + t.roundingDiscount;
  return t;
}

CartView cartViewOf(const CartState& cart, const CartInputs& inputs) {
  CartView view;
  view.customer = cart.customer;
  view.agentCustomerId = cart.agentCustomerId;
  view.discount = cart.discount;
  view.promoIds = cart.promoIds;
  view.fromBill = cart.fromBill;
  view.editPrice = inputs.rights.editPrice;
  std::string who = customerKey(cart);
  // Declined promotions count only while the customer they were declined for is on the cart.
  if (cart.declinedFor == who) view.declinedPromoIds = cart.declinedPromoIds;
  if (cart.fromBill)
    view.billNotice =
        "Bill " + cart.fromBill->label + " — simpan lagi untuk memperbarui, atau simpan transaksi untuk menutupnya.";

  // Base quantities per item, for the stock warnings.
  std::map<std::string, double> baseByItem;
  // Summed in a pass of its own because lines of one item share its stock. With 12 on the shelf,
  // one line worth 12 base units and another worth 3 make 15, and both lines must warn, including
  // the first.
  for (const auto& line : cart.lines) baseByItem[itemIdOf(line)] += cartLineBaseQty(line);

  Rupiah subtotal = 0;
  double units = 0;
  std::vector<PromoEntry> entries;
  for (const auto& line : cart.lines) {
    CartLineView out;
    out.key = line.key;
    out.itemId = itemIdOf(line);
    out.name = line.item.is_object() ? line.item.value("name", std::string()) : std::string();
    out.unit = line.unit;
    out.qty = line.qty;
    out.price = line.price;
    out.listPrice = line.unit.sellPrice;
    out.priceOverridden = line.priceOverridden;
    out.modifiers = line.modifiers;
    out.memo = line.memo;
    out.unitPrice = cartLineUnitPrice(line);
    out.total = cartLineTotal(line);
    out.baseQty = cartLineBaseQty(line);
    // Compared in thousandths, so floating-point noise does not bring up the text; it appears only
    // when the base quantity really differs.
    if (qtyMilli(out.baseQty) != qtyMilli(out.qty)) out.baseQtyText = "· " + formatQty(out.baseQty) + " satuan dasar";
    std::string options;
    for (const auto& modifier : line.modifiers)
      options += (options.empty() ? "" : ", ") + modifier.name +
                 (modifier.priceDelta > 0 ? " +" + formatIDR(modifier.priceDelta) : "");
    if (!options.empty()) out.optionsText = options;
    // Without a lookup function or a matching row the line keeps its stored name and still counts
    // in the totals, but has no unit choices and no stock warning.
    const CatalogRow* row = inputs.row ? inputs.row(out.itemId) : nullptr;
    if (row) {
      out.name = row->name;
      out.units = row->units;
      out.hasPilihan = !row->modifierGroups.empty();
      // Selling exactly what is left gives no warning; only more than the figure does.
      if (auto figure = shelfFigure(*row); figure && qtyMilli(baseByItem[out.itemId]) > qtyMilli(*figure)) {
        std::string baseUnit = row->baseUnit ? row->baseUnit->name : std::string();
        out.stockWarning = *figure <= 0
                               ? std::string("Stok habis menurut catatan — tetap bisa disimpan.")
                               : "Melebihi stok — tersisa " + formatQty(*figure) + " " + baseUnit + " menurut catatan.";
      }
    }
    subtotal += out.total;
    units += line.qty;
    PromoEntry entry{out.itemId, out.name, std::nullopt, std::nullopt, out.unitPrice, line.qty};
    if (row) {
      entry.categoryId = row->categoryId;
      if (!row->item.brandId.empty()) entry.brandId = row->item.brandId;
    }
    entries.push_back(std::move(entry));
    view.lines.push_back(std::move(out));
  }
  view.unitCount = qtyRound(units);

  // An empty cart skips the evaluation, so promotions the cashier added earlier show nothing as
  // applied.
  if (!cart.lines.empty()) {
    PromoContext context{cart.customer.has_value(), std::nullopt, inputs.now};
    if (cart.customer && cart.customer->mode == "existing") context.customerCategoryId = cart.customer->categoryId;
    view.promos = evaluateWithKategori(inputs.promos, entries, cart.promoIds, view.declinedPromoIds, context);
  }

  // Password holders see the discount worked into the total before any password is entered;
  // without a shop password the discount counts as 0.
  bool mayDiscount =
      inputs.rights.discount == "FULL" || (inputs.rights.discount == "PASSWORD" && inputs.discountPasswordSet);
  view.discountShown = mayDiscount;
  view.totals = cartTotals(subtotal, promoTotal(view.promos.applied), cart.discount, mayDiscount, inputs.kasir);
  if (inputs.rights.discount == "PASSWORD") {
    if (!inputs.discountPasswordSet)
      view.discountNotice = "Diskon belum bisa diberikan: pemilik toko belum mengatur kata sandi diskon.";
    else if (view.totals.manualDiscount > 0)
      view.discountNotice = inputs.online ? "Kata sandi diminta saat disimpan."
                                          : "Perlu koneksi internet untuk diskon dengan kata sandi.";
  }

  const CartTotals& t = view.totals;
  auto line = [&](std::string kind, std::string label, std::string text, Rupiah amount) {
    view.summary.push_back({std::move(kind), std::move(label), std::move(text), amount});
  };
  // Left out when it equals the total, as the two lines would show the same amount.
  if (t.subtotal != t.total) line("subtotal", "Subtotal", formatIDR(t.subtotal), t.subtotal);
  Rupiah promoLeft = t.promoTotal;  // the cap at the subtotal shows on the last promotions
  for (const auto& promo : view.promos.applied) {
    // With a subtotal of 10000 and promotions of 8000 and 5000, the lines show 8000 and 2000,
    // which add up to the capped promotion total.
    Rupiah shown = std::min(promo.amount, promoLeft);
    promoLeft -= shown;
    line("promo", promo.name, MINUS + formatIDR(shown), shown);
  }
  if (view.discountShown && t.manualDiscount > 0) {
    std::string text = MINUS + formatIDR(t.manualDiscount);
    if (cart.discount.mode == "PERSEN")
      text = formatQty(std::round(std::clamp(cart.discount.value, 0.0, 100.0) * 100) / 100) + "% = " + text;
    line("diskon", "Diskon", text, t.manualDiscount);
  }
  if (t.roundingDiscount > 0)
    line("pembulatan", "Pembulatan", MINUS + formatIDR(t.roundingDiscount), t.roundingDiscount);
  PpnTerms terms = ppnTermsOf(inputs.kasir);
  // Only tax added on top gets a line of its own; in other modes the amount is still in
  // `totals.ppn`.
  if (terms.mode == "EKSKLUSIF" && terms.rate > 0)
    line("ppn", fmt::format("PPN {}%", terms.rate), "+" + formatIDR(t.ppn), t.ppn);
  line("total", "Total", formatIDR(t.total), t.total);
  return view;
}

}  // namespace lumbara
