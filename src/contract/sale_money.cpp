/*
 * Derives a sale's totals, status and return limits from its stored JSON, keeping no state of its
 * own. Line totals add up to the subtotal; the sale discount comes off, and tax is applied last.
 * Returns follow the same path for one line, using its share of the discount. Missing or mistyped
 * lists and numbers count as empty or zero.
 */
#include "contract/sale_money.hpp"

#include <algorithm>
#include <vector>

#include "base/quantity.hpp"
#include "base/text.hpp"
#include "contract/sale_arithmetic.hpp"

namespace lumbara {

namespace {

// Returns a reference into the given object, or to a static empty array, so the object must
// outlive the loop using it.
const Json& listIn(const Json& object, std::string_view key) {
  static const Json empty = Json::array();
  if (!object.is_object()) return empty;
  auto it = object.find(key);
  return it != object.end() && it->is_array() ? *it : empty;
}

double qtyIn(const Json& object) {
  if (!object.is_object()) return 0;
  auto it = object.find("qty");
  return it != object.end() && it->is_number() ? it->get<double>() : 0;
}

// Null and empty text count as not set, just like a missing key.
bool isSet(const Json& object, std::string_view key) {
  if (!object.is_object()) return false;
  auto it = object.find(key);
  return it != object.end() && !it->is_null() && !(it->is_string() && it->get_ref<const std::string&>().empty());
}

Rupiah lineTotalOf(const Json& line) {
  auto money = fromJson<SaleLineMoney>(line);
  return money ? lineTotal(*money) : 0;
}

Rupiah creditedFor(const Json& sale, const std::string& saleItemId) {
  Rupiah credited = 0;
  for (const Json& retur : listIn(sale, "returns"))
    for (const Json& line : listIn(retur, "lines"))
      if (textField(line, "saleItemId") == saleItemId) credited += rupiahField(line, "amount");
  return credited;
}

// The line's total after its share of the sale discount, before tax.
Rupiah lineNetOf(const Json& sale, const Json& line) {
  return std::max<Rupiah>(lineTotalOf(line) - lineDiscountShareOf(sale, textField(line, "id").value_or("")), 0);
}

}  // namespace

Rupiah rupiahField(const Json& object, std::string_view key) {
  if (!object.is_object()) return 0;
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return 0;
  // Integers are read directly, so large amounts do not pass through a double.
  return it->is_number_integer() ? it->get<Rupiah>() : static_cast<Rupiah>(roundHalfUp(it->get<double>()));
}

Rupiah saleSubtotalOf(const Json& sale) {
  Rupiah subtotal = 0;
  for (const Json& line : listIn(sale, "items")) subtotal += lineTotalOf(line);
  return subtotal;
}

Rupiah saleTotal(const Json& sale) {
  return ppnGross(saleSubtotalOf(sale) - rupiahField(sale, "discount"), salePpnTermsOf(sale));
}

Rupiah salePpn(const Json& sale) {
  return ppnAmount(saleSubtotalOf(sale) - rupiahField(sale, "discount"), salePpnTermsOf(sale));
}

// Taking the base as total minus tax makes the two parts add up exactly, whatever the rounding.
Rupiah saleDpp(const Json& sale) { return saleTotal(sale) - salePpn(sale); }

Rupiah salePaidAmount(const Json& sale) {
  Rupiah paid = 0;
  for (const Json& payment : listIn(sale, "payments")) paid += rupiahField(payment, "amount");
  return paid;
}

Rupiah saleReturned(const Json& sale) {
  Rupiah returned = 0;
  for (const Json& retur : listIn(sale, "returns"))
    for (const Json& line : listIn(retur, "lines")) returned += rupiahField(line, "amount");
  return returned;
}

std::string saleStatus(const Json& sale) { return isSet(sale, "pickedUpDate") ? "DIAMBIL" : "PESANAN"; }

bool saleIsOrder(const Json& sale) { return isSet(sale, "promiseDate"); }

bool saleIsCanceled(const Json& sale) { return isSet(sale, "canceledAt"); }

// Negative when more was paid than is owed after returns.
Rupiah saleOutstanding(const Json& sale) {
  if (saleIsCanceled(sale)) return 0;
  return saleTotal(sale) - saleReturned(sale) - salePaidAmount(sale);
}

// A picked up sale stays open while money is owed; one not yet picked up is open even if fully
// paid.
bool saleIsOpen(const Json& sale) {
  return !saleIsCanceled(sale) && (!isSet(sale, "pickedUpDate") || saleOutstanding(sale) > 0);
}

Json saleLineOf(const Json& sale, const std::string& saleItemId) {
  for (const Json& line : listIn(sale, "items"))
    if (textField(line, "id") == saleItemId) return line;
  return Json();
}

double returnedQtyOf(const Json& sale, const std::string& saleItemId) {
  double returned = 0;
  for (const Json& retur : listIn(sale, "returns"))
    for (const Json& line : listIn(retur, "lines"))
      if (textField(line, "saleItemId") == saleItemId) returned += qtyIn(line);
  return qtyRound(returned);
}

double returnableQtyOf(const Json& sale, const std::string& saleItemId) {
  Json line = saleLineOf(sale, saleItemId);
  if (line.is_null()) return 0;
  // Rounded again because subtracting doubles can leave a tiny remainder.
  return qtyRound(std::max(qtyIn(line) - returnedQtyOf(sale, saleItemId), 0.0));
}

Rupiah lineDiscountShareOf(const Json& sale, const std::string& saleItemId) {
  Json line = saleLineOf(sale, saleItemId);
  Rupiah subtotal = saleSubtotalOf(sale);
  Rupiah discount = rupiahField(sale, "discount");
  if (line.is_null() || subtotal <= 0 || discount <= 0) return 0;
  // With a discount of 10000, a line of 30000 in a subtotal of 100000 bears 3000.
  return mulDivRoundHalfUp(discount, lineTotalOf(line), subtotal);
}

Rupiah returnCreditableOf(const Json& sale, const std::string& saleItemId) {
  Json line = saleLineOf(sale, saleItemId);
  if (line.is_null()) return 0;
  // Earlier credits are subtracted after tax is added, so return amounts are meant to include
  // exclusive PPN.
  return std::max<Rupiah>(ppnGross(lineNetOf(sale, line), salePpnTermsOf(sale)) - creditedFor(sale, saleItemId), 0);
}

Rupiah returnLineDefaultAmount(const Json& sale, const std::string& saleItemId, double qty) {
  Json line = saleLineOf(sale, saleItemId);
  if (line.is_null() || qty <= 0 || qtyIn(line) <= 0) return 0;
  Rupiah gross = ppnGross(lineNetOf(sale, line), salePpnTermsOf(sale));
  std::int64_t sold = qtyMilli(qtyIn(line));
  // Guards the divisor below in case a very small quantity converts to zero.
  if (sold <= 0) return 0;
  Rupiah suggested = mulDivRoundHalfUp(gross, qtyMilli(qty), sold);
  // Returning 1 of 3 with a gross of 30000 suggests 10000, lowered to whatever credit the line has
  // left.
  return std::min(suggested, returnCreditableOf(sale, saleItemId));
}

// The credit must not yet be among the sale's returns, or it would count twice. With a total of
// 100000, 60000 paid and a new credit of 50000, the customer still owes 50000 in all, so 10000 may
// be refunded.
Rupiah returnRefundCap(const Json& sale, Rupiah credit) {
  Rupiah paid = salePaidAmount(sale);
  Rupiah netTotal = saleTotal(sale) - saleReturned(sale);
  Rupiah cap = std::max<Rupiah>(paid - (netTotal - credit), 0);
  // A credit above the net total would lift the cap past what was paid, so it is held to that.
  return std::min(cap, std::max<Rupiah>(paid, 0));
}

}  // namespace lumbara
