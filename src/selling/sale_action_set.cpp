/*
 * Decides which actions a sale offers the signed-in user, by combining the sale's state with a
 * policy check for each action. Some flags build on earlier ones, so handOver and editLines have
 * to be set before the flags that read them. The Blocked texts do not switch their flag off: a
 * caller has to look at both.
 */
#include "selling/sale_action_set.hpp"
#include "contract/policies.hpp"

#include <algorithm>

#include "session/permissions.hpp"

namespace lumbara {

namespace {

bool allows(const SessionState& session, std::string_view policy) {
  return can(session, PolicyGateSpec{std::nullopt, std::string(policy)});
}

}  // namespace

SaleActionSet saleActionsFor(const SaleView& sale, const SessionState& session) {
  SaleActionSet actions;
  bool live = !sale.canceled;
  bool handedOver = sale.pickedUpDate.has_value();
  // The sync value is present only while the sale is not yet synced.
  bool synced = !sale.sync.has_value();
  // Without a session the user is neither owner nor the sale's cashier.
  bool owner = session.session && session.session->role == ROLE_OWNER;
  bool ownSale = session.session && session.session->userId == sale.cashierId;

  actions.pay = live && sale.outstanding > 0 && allows(session, policy::SALE_PAYMENT_CREATE);
  actions.handOver = live && !handedOver && allows(session, policy::SALE_PICKUP_CREATE);
  actions.handOverUnpaid =
      actions.handOver && sale.outstanding > 0 && allows(session, policy::SALE_LIST_UPDATE_FULFILLMENT_UNPAID);
  // Filled in even when handing over is not offered.
  actions.handOverHint = allows(session, policy::SALE_LIST_UPDATE_FULFILLMENT_UNPAID)
                             ? " Menyerahkan tanpa lunas menjadikan sisanya piutang."
                             : " Barang diserahkan setelah lunas, atau minta pemilik toko yang menyerahkan.";
  // Once goods have come back, the pickup can no longer be undone.
  actions.undoPickup =
      live && handedOver && sale.returned == 0 && sale.returns.empty() && allows(session, policy::SALE_PICKUP_CREATE);
  if (actions.undoPickup && sale.pickupQueued)
    actions.undoPickupBlocked = "Penandaan pengambilan belum terkirim ke server — tunggu sinkronisasi selesai.";
  actions.returnGoods = sale.returnable && allows(session, policy::SALE_RETURN_CREATE);
  actions.update = live && allows(session, policy::SALE_LIST_UPDATE);
  // Only a sale with a promise date that has not been picked up can have its lines changed.
  actions.editLines = live && sale.promiseDate && !handedOver && allows(session, policy::SALE_LIST_UPDATE_LINES);
  if (actions.editLines) {
    // Only the first reason is given, so a queued pickup is named before an unsynced sale or a
    // line without a catalog item.
    if (sale.pickupQueued)
      actions.editLinesBlocked = "Menunggu penandaan pengambilan tersinkron";
    else if (!synced)
      actions.editLinesBlocked = "Menunggu nota tersinkron";
    else if (std::ranges::any_of(sale.items, [](const SaleLineView& line) { return !line.itemId; }))
      actions.editLinesBlocked = "Nota ini punya baris tanpa barang katalog";
  }
  actions.editPrices = actions.editLines && allows(session, policy::SALE_LINE_UPDATE_PRICE);
  actions.raiseDiscount = actions.editLines && allows(session, policy::SALE_LIST_CREATE_DISCOUNT);
  // The policy alone is not enough: the user must also be the owner or the cashier who made the
  // sale. Refunding uses the same rule.
  bool mayCancel = allows(session, policy::SALE_LIST_UPDATE_CANCEL_SALE) && (owner || ownSale);
  actions.cancel = live && mayCancel;
  // Offered only after canceling, while paid money is still recorded.
  actions.refund = sale.canceled && sale.paidAmount > 0 && mayCancel;
  // Deleting needs a sale that is both canceled and synced.
  actions.remove = sale.canceled && synced && allows(session, policy::SALE_LIST_DELETE);
  return actions;
}

}  // namespace lumbara
