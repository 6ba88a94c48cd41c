#pragma once
// Which of a sale's actions the signed-in user is offered, and why an offered one is held back for
// now. The sale page shows exactly these; the service checks again.
#include <optional>
#include <string>
#include <tuple>

#include "base/records.hpp"
#include "selling/sale_view.hpp"
#include "session/session_state.hpp"

namespace lumbara {

struct SaleActionSet {
  bool pay = false;             // "Catat Pembayaran"
  bool handOver = false;        // "Tandai Sudah Diambil" (nothing owed) or "Lunasi & Serahkan"
  bool handOverUnpaid = false;  // may hand over while something is still owed
  bool undoPickup = false;
  std::optional<std::string> undoPickupBlocked;
  bool returnGoods = false;
  bool update = false;  // promise date and memo
  bool editLines = false;
  std::optional<std::string> editLinesBlocked;
  bool editPrices = false;     // the editor may change a line's price
  bool raiseDiscount = false;  // the editor may add discount
  bool cancel = false;
  bool refund = false;
  bool remove = false;
  std::string handOverHint;  // what the detail says about handing over while something is owed
  static constexpr std::string_view kRecordName = "SaleActionSet";
  static constexpr auto fields() {
    return std::tuple{field("pay", &SaleActionSet::pay),
                      field("handOver", &SaleActionSet::handOver),
                      field("handOverUnpaid", &SaleActionSet::handOverUnpaid),
                      field("undoPickup", &SaleActionSet::undoPickup),
                      field("undoPickupBlocked", &SaleActionSet::undoPickupBlocked),
                      field("returnGoods", &SaleActionSet::returnGoods),
                      field("update", &SaleActionSet::update),
                      field("editLines", &SaleActionSet::editLines),
                      field("editLinesBlocked", &SaleActionSet::editLinesBlocked),
                      field("editPrices", &SaleActionSet::editPrices),
                      field("raiseDiscount", &SaleActionSet::raiseDiscount),
                      field("cancel", &SaleActionSet::cancel),
                      field("refund", &SaleActionSet::refund),
                      field("remove", &SaleActionSet::remove),
                      field("handOverHint", &SaleActionSet::handOverHint)};
  }
};

SaleActionSet saleActionsFor(const SaleView& sale, const SessionState& session);

}  // namespace lumbara
