#pragma once
// What a stored sale is worth and owes, read straight from the record: its total and tax, what was
// paid, what came back, and how much of each line a return may still take and credit. Every screen,
// receipt and check reads these, so a figure never differs between them.
#include <string>

#include "base/json.hpp"
#include "base/money.hpp"

namespace lumbara {

// A rupiah field of a record; 0 when absent or not a number (fractions rounded).
Rupiah rupiahField(const Json& object, std::string_view key);

Rupiah saleSubtotalOf(const Json& sale);
Rupiah saleTotal(const Json& sale);
Rupiah salePpn(const Json& sale);
Rupiah saleDpp(const Json& sale);
// Σ payment amounts; refunds are negative.
Rupiah salePaidAmount(const Json& sale);
// Σ credited amounts over all returns.
Rupiah saleReturned(const Json& sale);
std::string saleStatus(const Json& sale);
bool saleIsOrder(const Json& sale);
bool saleIsCanceled(const Json& sale);
// 0 once canceled, else net total (total − returned) − paid.
Rupiah saleOutstanding(const Json& sale);
bool saleIsOpen(const Json& sale);

// The sale line with that id, or null.
Json saleLineOf(const Json& sale, const std::string& saleItemId);
// What of a line all returns so far have taken, in the line's unit.
double returnedQtyOf(const Json& sale, const std::string& saleItemId);
double returnableQtyOf(const Json& sale, const std::string& saleItemId);
// The line's share of the sale discount: round(discount × lineTotal / subtotal).
Rupiah lineDiscountShareOf(const Json& sale, const std::string& saleItemId);
// What the line is still worth to a return: its total after its share of the sale discount, taxed
// as the sale was, less what earlier returns credited for it.
Rupiah returnCreditableOf(const Json& sale, const std::string& saleItemId);
// The credit a return of q units suggests, capped at what the line may still credit.
Rupiah returnLineDefaultAmount(const Json& sale, const std::string& saleItemId, double qty);
// The money a return worth `credit` may give back: what was paid beyond what the sale is worth
// after the return, and never more than the money still held for the sale.
Rupiah returnRefundCap(const Json& sale, Rupiah credit);

}  // namespace lumbara
