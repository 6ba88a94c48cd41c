// The cart on a busy counter: 100 lines and 20 active promotions (basket, item and bundle), the
// whole view (line figures, stock warnings, promotions, total, summary) rebuilt after each change.
// Prints the figures with their goal.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "selling/cart.hpp"

using namespace lumbara;
using Clock = std::chrono::steady_clock;

int main() {
  // The seed is fixed, so the generator yields the same sequence of numbers in each run and
  // timings are compared on like data.
  std::mt19937 random(11);
  std::map<std::string, CatalogRow, std::less<>> rows;
  for (int i = 0; i < 100; ++i) {
    CatalogRow row;
    row.id = fmt::format("i{}", i);
    row.name = fmt::format("Barang {}", i);
    row.categoryId = fmt::format("c{}", i % 8);
    row.item.brandId = fmt::format("b{}", i % 15);
    ItemUnit base;
    base.id = row.id + "-u";
    base.itemId = row.id;
    base.name = "pcs";
    // Prices run from 1,000 to 25,500 in steps of 500, since the remainder is at most 49.
    base.sellPrice = 1000 + static_cast<Rupiah>(random() % 50) * 500;
    row.units = {base};
    row.baseUnit = base;
    row.stock = static_cast<double>(random() % 40);
    rows[row.id] = row;
  }
  std::vector<Promo> promos;
  for (int p = 0; p < 20; ++p) {
    Promo promo;
    promo.id = fmt::format("p{:02}", p);
    promo.name = fmt::format("Promo {}", p);
    promo.isActive = true;
    // Of the 20 promotions, five are basket discounts, five item discounts and ten bundles. The
    // parity test below then gives basket promotions a percentage and item promotions a fixed
    // amount, while bundles get either: p = 2 is a bundle with 7 percent, p = 3 one with 2000 off.
    promo.type = p % 4 == 0 ? "BASKET_DISCOUNT" : p % 4 == 1 ? "ITEM_DISCOUNT" : "BUNDLE";
    if (p % 2 == 0)
      promo.discountPercent = 5 + p;
    else
      promo.discountAmount = 2000;
    if (promo.type != "BASKET_DISCOUNT")
      for (int r = 0; r < 2; ++r) {
        PromoRule rule;
        // Minimum quantities cycle through 1 to 3, and the modulo 8 matches the eight categories
        // given to the rows, so each rule names a category that is in the cart.
        rule.minQty = 1 + (p + r) % 3;
        rule.categoryId = fmt::format("c{}", (p + r) % 8);
        // Holds for the second rule of promotions 3, 6, 15 and 18.
        rule.isFree = promo.type == "BUNDLE" && p % 3 == 0 && r == 1;
        promo.rules.push_back(rule);
      }
    promos.push_back(promo);
  }

  CartState cart;
  for (auto& [id, row] : rows) {
    auto added = addToCart(cart, row, "", std::nullopt);
    if (!added) return 1;
    auto set =
        setLineQty(cart, cart.lines.back().key, 1 + static_cast<double>(random() % 5) + (random() % 4 == 0 ? 0.5 : 0));
    if (!set) return 1;
  }
  for (const auto& promo : promos) choosePromo(cart, promo.id);

  CartInputs inputs;
  // Returns a pointer into the map, which stays valid because rows is not changed after this
  // point. Finding by string_view without building a string relies on the map's std::less<>
  // comparator.
  inputs.row = [&](std::string_view id) -> const CatalogRow* {
    auto it = rows.find(id);
    return it == rows.end() ? nullptr : &it->second;
  };
  inputs.promos = promos;
  inputs.kasir.rounding = "RATUS";
  inputs.rights.discount = "FULL";
  inputs.now = nowInstant();
  cart.discount = {"PERSEN", 5};

  std::vector<double> times;
  Rupiah sink = 0;
  for (int change = 0; change < 2000; ++change) {
    // Up by half a unit, then back down: the cart keeps its 100 lines.
    CartLine& line = cart.lines[static_cast<std::size_t>(change / 2) % cart.lines.size()];
    auto started = Clock::now();
    auto set = setLineQty(cart, line.key, line.qty + (change % 2 ? -0.5 : 0.5));
    CartView view = cartViewOf(cart, inputs);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    if (!set) return 1;
    // Using the total keeps the work from being optimised away, and the checksum printed from it
    // shows when the results themselves have changed.
    sink += view.totals.total;
  }
  std::ranges::sort(times);
  std::printf("cart: %zu lines, %zu promotions (checksum %lld)\n", cart.lines.size(), promos.size(),
              static_cast<long long>(sink % 1000000));
  std::printf("cart_view_per_change_median_ms %.3f p99_ms %.3f max_ms %.3f (goal < 5)\n", times[times.size() / 2],
              times[times.size() * 99 / 100], times.back());
  return 0;
}
