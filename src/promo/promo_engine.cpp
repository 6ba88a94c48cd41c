/*
 * Works out which promotions apply to a cart, how much each takes off, and which others could be
 * offered. The cart is first expanded into units; evaluate then runs the chosen promotions over
 * them, and a flag per unit stops item and bundle promotions from using the same unit twice.
 * Bundles and item discounts go first in the order chosen, then at most one basket discount on
 * what is left. Finally the remaining promotions are priced as offers. evaluateWithKategori wraps
 * this and may run it twice, to add promotions meant for the customer's own category.
 */
#include "promo/promo_engine.hpp"

#include <algorithm>
#include <cmath>

#include "base/quantity.hpp"

namespace lumbara {

namespace {

// One whole unit of a cart line, or the fraction left over; fractions never fill bundle slots.
struct Unit {
  // Index into Basket::entries, which leads back to the item, category and brand of the unit.
  std::size_t entry = 0;
  Rupiah value = 0;
  bool partial = false;
};

// Borrows the caller's entries through a pointer, so they must outlive the basket. Positions in
// `units` also index the consumed flags and Claim::consumes, so units must not be reordered after
// expand.
struct Basket {
  const std::vector<PromoEntry>* entries = nullptr;
  std::vector<Unit> units;
  Rupiah subtotal = 0;
};

Basket expand(const std::vector<PromoEntry>& entries) {
  Basket basket{&entries, {}, 0};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const PromoEntry& entry = entries[i];
    std::int64_t milli = qtyMilli(entry.qty);
    Rupiah lineValue = qtyMilliTimesIDR(milli, entry.harga);
    // The subtotal takes in each line before the quantity check, while a line with no positive
    // quantity adds no units.
    basket.subtotal += lineValue;
    if (milli <= 0) continue;
    std::int64_t whole = milli / QTY_SCALE;
    for (std::int64_t u = 0; u < whole; ++u) basket.units.push_back({i, entry.harga, false});
    // The fraction gets what remains of the line value, so the units add up to the line without a
    // second rounding. With 2.5 at 10000 and a line value of 25000, there are two units of 10000
    // and a partial one of 5000.
    Rupiah rest = lineValue - whole * entry.harga;
    if (milli % QTY_SCALE != 0 && rest > 0) basket.units.push_back({i, rest, true});
  }
  return basket;
}

// A rule with items looks at nothing else. Otherwise category and brand must both match where set,
// and a rule with neither matches any entry.
bool ruleMatches(const PromoRule& rule, const PromoEntry& entry) {
  if (!rule.itemIds.empty()) return std::ranges::find(rule.itemIds, entry.itemId) != rule.itemIds.end();
  if (isSet(rule.categoryId) && entry.categoryId != rule.categoryId) return false;
  if (isSet(rule.brandId) && entry.brandId != rule.brandId) return false;
  return true;
}

bool anyRuleMatches(const std::vector<PromoRule>& rules, const PromoEntry& entry, bool paidOnly) {
  return std::ranges::any_of(
      rules, [&](const PromoRule& rule) { return (!paidOnly || !rule.isFree) && ruleMatches(rule, entry); });
}

// Percentages round down to whole rupiah: 10% of 15555 is 1555.5 and gives 1555. A fixed amount is
// capped at the base, so 20000 off 15000 gives 15000.
Rupiah flatBenefit(const Promo& promo, Rupiah base) {
  if (promo.discountPercent)
    return static_cast<Rupiah>(
        std::floor(static_cast<double>(base) * static_cast<double>(*promo.discountPercent) / 100.0));
  if (promo.discountAmount) return std::min(*promo.discountAmount, base);
  return 0;
}

// The outcome of trying one promotion. Claiming changes no shared flags; evaluate marks the units
// in `consumes` only once it accepts the claim.
struct Claim {
  bool eligible = false;
  Rupiah amount = 0;
  std::vector<std::size_t> consumes;
};

// The minimum is compared with the full subtotal, but the discount is taken only from unconsumed
// units. With a cart of 100000 of which 30000 is used by a bundle, 10% gives 7000. `consumes`
// stays empty because nothing claims units after a basket discount.
Claim claimBasket(const Promo& promo, const Basket& basket, const std::vector<bool>& consumed) {
  if (promo.minTotal && basket.subtotal < *promo.minTotal) return {};
  Rupiah base = 0;
  for (std::size_t u = 0; u < basket.units.size(); ++u)
    if (!consumed[u]) base += basket.units[u].value;
  if (base <= 0) return {};
  return {true, std::min(flatBenefit(promo, base), base), {}};
}

// Takes every free unit that matches some rule, fractions included, and works out the benefit once
// on their sum. A fixed amount is therefore granted once and not per unit.
Claim claimItems(const Promo& promo, const Basket& basket, const std::vector<bool>& consumed) {
  if (promo.rules.empty()) return {};
  Claim claim;
  Rupiah value = 0;
  for (std::size_t u = 0; u < basket.units.size(); ++u) {
    if (consumed[u] || !anyRuleMatches(promo.rules, (*basket.entries)[basket.units[u].entry], false)) continue;
    claim.consumes.push_back(u);
    value += basket.units[u].value;
  }
  if (claim.consumes.empty()) return {};
  claim.eligible = true;
  claim.amount = std::min(flatBenefit(promo, value), value);
  return claim;
}

// `consumed` is a copy on purpose. Slots mark units in it as they fill, so no unit fills two
// slots, and a bundle that fails halfway leaves the caller's flags untouched.
Claim claimBundle(const Promo& promo, const Basket& basket, std::vector<bool> consumed) {
  if (promo.rules.empty()) return {};
  const auto& entries = *basket.entries;
  bool anyPaid = std::ranges::any_of(promo.rules, [](const PromoRule& rule) { return !rule.isFree; });
  bool anyFree = std::ranges::any_of(promo.rules, [](const PromoRule& rule) { return rule.isFree; });
  // With paid slots, the minimum counts the value of all units matching a paid rule, not just the
  // ones that end up in the slots.
  if (promo.minTotal && anyPaid) {
    Rupiah paidValue = 0;
    for (const Unit& unit : basket.units)
      if (anyRuleMatches(promo.rules, entries[unit.entry], true)) paidValue += unit.value;
    if (paidValue < *promo.minTotal) return {};
  }
  Claim claim;
  Rupiah paidSum = 0, freeSum = 0;
  // Two passes fill the paid slots before the free ones, whatever order the rules have, because
  // both draw on the same units.
  for (bool freePass : {false, true}) {
    for (const PromoRule& rule : promo.rules) {
      if (rule.isFree != freePass) continue;
      std::vector<std::size_t> candidates;
      for (std::size_t u = 0; u < basket.units.size(); ++u)
        if (!consumed[u] && !basket.units[u].partial && ruleMatches(rule, entries[basket.units[u].entry]))
          candidates.push_back(u);
      // Cheaper units are used first. The stable sort keeps units of equal price in cart order, so
      // the same cart gives the same result.
      std::ranges::stable_sort(candidates, {}, [&](std::size_t u) { return basket.units[u].value; });
      auto needed = static_cast<std::size_t>(std::max<std::int64_t>(1, rule.minQty));
      // One slot that can't be filled voids the whole bundle. Each rule takes its quantity once,
      // so a cart holding enough for two sets still gets one.
      if (candidates.size() < needed) return {};
      for (std::size_t i = 0; i < needed; ++i) {
        std::size_t u = candidates[i];
        consumed[u] = true;
        claim.consumes.push_back(u);
        (freePass ? freeSum : paidSum) += basket.units[u].value;
      }
    }
  }
  // With free slots only, the rest of the cart must reach the minimum by itself. For a minimum of
  // 50000, a cart of 58000 with 10000 free leaves 48000 and fails.
  if (!anyPaid) {
    if (!promo.minTotal) return {};
    Rupiah all = 0;
    for (const Unit& unit : basket.units) all += unit.value;
    if (all - freeSum < *promo.minTotal) return {};
  }
  claim.eligible = true;
  // Once any slot is free, the benefit is the value of the free units, and price, percentage and
  // amount are not read.
  if (anyFree) {
    claim.amount = freeSum;
    return claim;
  }
  Rupiah amount = 0;
  // Three units of 10000 at a package price of 25000 save 5000. A price above the sum gives 0,
  // which evaluate then drops, so a bundle never raises the total.
  if (promo.bundlePrice)
    amount = std::max<Rupiah>(0, paidSum - *promo.bundlePrice);
  else if (promo.discountPercent)
    amount = static_cast<Rupiah>(
        std::floor(static_cast<double>(paidSum) * static_cast<double>(*promo.discountPercent) / 100.0));
  else if (promo.discountAmount)
    amount = std::min(*promo.discountAmount, paidSum);
  claim.amount = std::min(amount, paidSum);
  return claim;
}

bool isBasket(const Promo& promo) { return promo.type == promo_type::BASKET_DISCOUNT; }

Claim claim(const Promo& promo, const Basket& basket, const std::vector<bool>& consumed) {
  if (promo.type == promo_type::BASKET_DISCOUNT) return claimBasket(promo, basket, consumed);
  if (promo.type == promo_type::ITEM_DISCOUNT) return claimItems(promo, basket, consumed);
  if (promo.type == promo_type::BUNDLE) return claimBundle(promo, basket, consumed);
  return {};
}

// Decides whether a chosen promotion may be applied. A category-bound one needs a customer of
// exactly that category, even if its member flag is off.
bool passesGates(const Promo& promo, const PromoContext& context) {
  if (promoStatus(promo, context.now) != "AKTIF") return false;
  if (promo.memberOnly && !context.hasCustomer) return false;
  if (isSet(promo.customerCategoryId))
    return context.hasCustomer && context.customerCategoryId == promo.customerCategoryId;
  return true;
}

// The pointer refers into the caller's vector and is valid only while that vector isn't changed.
const Promo* findPromo(const std::vector<Promo>& promotions, const std::string& id) {
  auto it = std::ranges::find(promotions, id, &Promo::id);
  return it == promotions.end() ? nullptr : &*it;
}

struct Evaluated {
  std::vector<AppliedPromo> applied;
  std::vector<OfferedPromo> offered;
  std::vector<std::string> forCustomerCategory;  // offered, unblocked, for the chosen customer's category
};

// Applies the chosen promotions, then prices the others against the units still unclaimed. An
// offer thus shows what adding that promotion would give now, and offers don't reduce each other.
Evaluated evaluate(const std::vector<Promo>& promotions, const Basket& basket,
                   const std::vector<std::string>& chosenIds, const PromoContext& context) {
  Evaluated out;
  std::vector<bool> consumed(basket.units.size(), false);
  std::vector<const Promo*> chosen;
  for (const auto& id : chosenIds) {
    const Promo* promo = findPromo(promotions, id);
    // Ids that match no promotion are dropped, and a repeated id counts once, so a benefit can't
    // be granted twice.
    if (promo && std::ranges::find(chosen, promo) == chosen.end()) chosen.push_back(promo);
  }
  auto record = [&](const Promo& promo, Rupiah amount) {
    out.applied.push_back({promo.id, promo.name, promo.type, amount});
  };
  // Order matters: an earlier choice takes its units and a later one sees only the rest. A
  // promotion that yields nothing is skipped and claims no units.
  for (const Promo* promo : chosen) {
    if (isBasket(*promo) || !passesGates(*promo, context)) continue;
    Claim c = claim(*promo, basket, consumed);
    if (!c.eligible || c.amount <= 0) continue;
    for (std::size_t u : c.consumes) consumed[u] = true;
    record(*promo, c.amount);
  }
  // Basket discounts wait until the flags are final, as their base is what the others left. The
  // first one with a benefit ends the loop, and no further basket discounts are offered.
  bool basketApplied = false;
  for (const Promo* promo : chosen) {
    if (!isBasket(*promo) || !passesGates(*promo, context)) continue;
    Claim c = claim(*promo, basket, consumed);
    if (!c.eligible || c.amount <= 0) continue;
    record(*promo, c.amount);
    basketApplied = true;
    break;
  }

  for (const Promo& promo : promotions) {
    if (std::ranges::find(out.applied, promo.id, &AppliedPromo::promoId) != out.applied.end()) continue;
    if (basketApplied && isBasket(promo)) continue;
    if (promoStatus(promo, context.now) != "AKTIF") continue;
    bool categoryBound = isSet(promo.customerCategoryId);
    // A promotion for another category is hidden from a known customer. Without a customer it is
    // still listed, but as blocked, since choosing one could unlock it.
    if (categoryBound && context.hasCustomer && context.customerCategoryId != promo.customerCategoryId) continue;
    Claim c = claim(promo, basket, consumed);
    if (!c.eligible || c.amount <= 0) continue;
    bool blocked = (promo.memberOnly || categoryBound) && !context.hasCustomer;
    out.offered.push_back({promo.id, c.amount, blocked});
    if (categoryBound && !blocked) out.forCustomerCategory.push_back(promo.id);
  }
  // Usable offers come before blocked ones, then larger amounts first; the id settles ties so the
  // list doesn't change order between runs.
  std::ranges::sort(out.offered, [](const OfferedPromo& a, const OfferedPromo& b) {
    return std::tuple(a.blocked, -a.amount, a.promoId) < std::tuple(b.blocked, -b.amount, b.promoId);
  });
  return out;
}

bool contains(const std::vector<std::string>& ids, const std::string& id) {
  return std::ranges::find(ids, id) != ids.end();
}

}  // namespace

// Deactivation or deletion outranks the dates. The start is inclusive and the end exclusive, and a
// bound that is missing or can't be parsed sets no limit.
std::string promoStatus(const Promo& promo, Instant now) {
  if (isSet(promo.deletedAt) || !promo.isActive) return "NONAKTIF";
  if (promo.startsAt) {
    auto start = parseInstant(*promo.startsAt);
    if (start && now < *start) return "TERJADWAL";
  }
  if (promo.endsAt) {
    auto end = parseInstant(*promo.endsAt);
    if (end && now >= *end) return "BERAKHIR";
  }
  return "AKTIF";
}

std::string_view promoStatusLabel(std::string_view status) {
  if (status == "AKTIF") return "Aktif";
  if (status == "TERJADWAL") return "Terjadwal";
  if (status == "BERAKHIR") return "Berakhir";
  return "Nonaktif";
}

std::string_view promoTypeLabel(std::string_view type) {
  if (type == promo_type::BASKET_DISCOUNT) return "Diskon belanja";
  if (type == promo_type::ITEM_DISCOUNT) return "Diskon barang";
  if (type == promo_type::BUNDLE) return "Bundling";
  return "";
}

// Input that isn't an object gives a default context. A missing time, or text that can't be
// parsed, falls back to the current time; a number is read as milliseconds.
PromoContext promoContextFrom(const Json& context) {
  PromoContext out;
  if (!context.is_object()) return out;
  out.hasCustomer = context.value("hasCustomer", false) == true;
  const Json& category = context.value("customerCategoryId", Json());
  if (category.is_string() && !category.get<std::string>().empty())
    out.customerCategoryId = category.get<std::string>();
  out.now = nowInstant();
  const Json& now = context.value("now", Json());
  if (now.is_string()) {
    if (auto parsed = parseInstant(now.get<std::string>())) out.now = *parsed;
  } else if (now.is_number()) {
    out.now = Instant(std::chrono::milliseconds(now.get<std::int64_t>()));
  }
  return out;
}

// The first pass finds offers tied to the customer's category. Those not declined are added after
// the explicit choices, and the second pass recalculates everything, because they can claim units
// and change the other amounts. The returned ids include the added ones.
PromoEvaluation evaluateWithKategori(const std::vector<Promo>& promotions, const std::vector<PromoEntry>& entries,
                                     const std::vector<std::string>& chosenIds,
                                     const std::vector<std::string>& declinedIds, const PromoContext& context) {
  Basket basket = expand(entries);
  Evaluated first = evaluate(promotions, basket, chosenIds, context);
  std::vector<std::string> chosen = chosenIds;
  for (const auto& id : first.forCustomerCategory)
    if (!contains(declinedIds, id) && !contains(chosen, id)) chosen.push_back(id);
  // Ids are only ever appended, so an equal size means nothing was added and the first result
  // stands.
  if (chosen.size() == chosenIds.size()) return {std::move(first.applied), std::move(first.offered), chosen};
  Evaluated second = evaluate(promotions, basket, chosen, context);
  return {std::move(second.applied), std::move(second.offered), std::move(chosen)};
}

Rupiah promoTotal(const std::vector<AppliedPromo>& applied) {
  Rupiah total = 0;
  for (const auto& promo : applied) total += promo.amount;
  return total;
}

}  // namespace lumbara
