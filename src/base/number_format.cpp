/*
 * Turns amounts and quantities into text by splitting off the sign and grouping the digits of an
 * unsigned magnitude.
 */
#include "base/number_format.hpp"

#include <cstdlib>

#include "base/quantity.hpp"

namespace lumbara {

namespace {

std::string grouped(std::uint64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  int count = 0;
  // Walks from the last digit so that groups are counted from the right; the text is built
  // backwards and reversed at the end.
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (count > 0 && count % 3 == 0) out.push_back('.');
    out.push_back(*it);
    ++count;
  }
  return std::string(out.rbegin(), out.rend());
}

std::uint64_t magnitude(std::int64_t value) {
  // Adding 1 before negating keeps the smallest 64-bit value from overflowing.
  return value < 0 ? static_cast<std::uint64_t>(-(value + 1)) + 1 : static_cast<std::uint64_t>(value);
}

}  // namespace

std::string formatIDR(Rupiah amount) { return std::string(amount < 0 ? "Rp -" : "Rp ") + grouped(magnitude(amount)); }

std::string money(Rupiah amount) {
  return amount < 0 ? "-" + formatIDR(static_cast<Rupiah>(magnitude(amount))) : formatIDR(amount);
}

std::string formatQty(double qty) {
  std::int64_t milli = qtyMilli(qty);
  // The sign comes from the rounded value, so -0.0004 prints as "0".
  std::string out = milli < 0 ? "-" : "";
  std::uint64_t whole = magnitude(milli) / 1000, fraction = magnitude(milli) % 1000;
  out += grouped(whole);
  if (fraction > 0) {
    std::string decimals = std::to_string(fraction);
    // Leading zeros must be restored: 1.05 leaves fraction 50, which becomes "050" and then "05".
    decimals.insert(0, 3 - decimals.size(), '0');
    while (!decimals.empty() && decimals.back() == '0') decimals.pop_back();
    out += "," + decimals;
  }
  return out;
}

}  // namespace lumbara
