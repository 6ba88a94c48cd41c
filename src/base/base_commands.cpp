/*
 * Publishes the quantity, money, id and time helpers as commands, so callers of the table use the
 * same rounding and formatting as the core. Each entry is a thin wrapper that passes its arguments
 * on. Those that calculate with a quantity first check its range, and businessDate first parses
 * its text; bad input is answered as an Invalid error naming the parameter.
 */
#include "base/base_commands.hpp"

#include <cmath>

#include "base/clock.hpp"
#include "base/id.hpp"
#include "base/number_format.hpp"
#include "base/quantity.hpp"

namespace lumbara {

namespace {
// Quantities whose thousandths fit in the integers JSON numbers carry exactly.
Result<double> quantityInput(double q, std::string_view name) {
  // The finite check is needed on its own, since a NaN compares false with any limit. 9.0e12 in
  // thousandths is 9.0e15, just below 2^53 (about 9.007e15), up to which a double holds every
  // integer.
  if (!std::isfinite(q) || std::fabs(q) > 9.0e12)
    return fail(ErrorCategory::Invalid, fmt::format("`{}`: quantity {} is out of range", name, q));
  return q;
}
}  // namespace

void registerBaseCommands(CommandTable& table) {
  table.pure("qtyMilli", {"q"}, [](double q) -> Result<std::int64_t> {
    // An out-of-range quantity returns its error here, before qtyMilli sees it.
    ASSIGN_OR_RETURN(double value, quantityInput(q, "q"));
    return qtyMilli(value);
  });
  table.pure("qtyRound", {"q"}, [](double q) -> Result<double> {
    ASSIGN_OR_RETURN(double value, quantityInput(q, "q"));
    return qtyRound(value);
  });
  table.pure("qtyTimesIDR", {"q", "price"}, [](double q, std::int64_t price) -> Result<std::int64_t> {
    ASSIGN_OR_RETURN(double value, quantityInput(q, "q"));
    return qtyTimesIDR(value, price);
  });
  table.pure("newId", {}, [] { return newId(); });
  table.pure("isUuid", {"text"}, [](std::string text) { return isUuid(text); });
  table.pure("nowIso", {}, [] { return nowIso(); });
  table.pure("todayISO", {}, [] { return todayISO(); });
  table.pure("businessDate", {"instant"}, [](std::string instant) -> Result<std::string> {
    auto parsed = parseInstant(instant);
    // businessDate takes an instant and cannot report bad text itself, so that is settled here.
    if (!parsed)
      return fail(ErrorCategory::Invalid, fmt::format("`instant`: \"{}\" is not an ISO-8601 instant", instant));
    return businessDate(*parsed);
  });
  table.pure("formatIDR", {"amount"}, [](Rupiah amount) { return formatIDR(amount); });
  table.pure("money", {"amount"}, [](Rupiah amount) { return money(amount); });
  table.pure("formatQty", {"qty"}, [](double qty) { return formatQty(qty); });
}

}  // namespace lumbara
