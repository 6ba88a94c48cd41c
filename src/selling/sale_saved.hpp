#pragma once
// Told on the loop after this device stored a sale at the counter or a later payment of one, for
// what follows at the counter: the receipt and the cash drawer.
#include <string>

#include "base/listeners.hpp"
#include "base/money.hpp"

namespace lumbara {

struct SaleSaved {
  std::string saleId;
  Rupiah change = 0;      // handed back at the counter; printed on this receipt only
  bool cashPaid = false;  // some cash above zero came in
  bool checkout = true;   // false: a later payment of the sale
};

using SaleSavedListeners = Listeners<SaleSaved>;

}  // namespace lumbara
