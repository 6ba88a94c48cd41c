#pragma once
// Numbers as Indonesian shops write them: "." between groups of three digits, "," before decimals.
#include <string>

#include "base/money.hpp"

namespace lumbara {

// "Rp 1.234.567"
std::string formatIDR(Rupiah amount);
// A negative amount as "-" and formatIDR of its absolute value.
std::string money(Rupiah amount);
// At most three decimals: 1.5 → "1,5"; 1000 → "1.000".
std::string formatQty(double qty);

}  // namespace lumbara
