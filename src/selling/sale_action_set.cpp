#include "selling/sale_action_set.hpp"

#include <algorithm>

#include "session/permissions.hpp"

namespace lumbara {

namespace {

bool allows(const SessionState& session, const char* policy) {
  return can(session, PolicyGateSpec{std::nullopt, std::string(policy)});
}

}  // namespace

SaleActionSet saleActionsFor(const SaleView& sale, const SessionState& session) {
  SaleActionSet actions;
  bool live = !sale.canceled;
  bool handedOver = sale.pickedUpDate.has_value();
  bool synced = !sale.sync.has_value();
  bool owner = session.session && session.session->role == ROLE_OWNER;
  bool ownSale = session.session && session.session->userId == sale.cashierId;

  actions.pay = live && sale.outstanding > 0 && allows(session, "sale:payment:create");
  actions.handOver = live && !handedOver && allows(session, "sale:pickup:create");
  actions.handOverUnpaid = actions.handOver && sale.outstanding > 0 &&
                           allows(session, "sale:list:update:fulfillment-unpaid");
  actions.handOverHint = allows(session, "sale:list:update:fulfillment-unpaid")
                             ? " Menyerahkan tanpa lunas menjadikan sisanya piutang."
                             : " Barang diserahkan setelah lunas, atau minta pemilik toko yang menyerahkan.";
  actions.undoPickup = live && handedOver && sale.returned == 0 && sale.returns.empty() &&
                       allows(session, "sale:pickup:create");
  if (actions.undoPickup && sale.pickupQueued)
    actions.undoPickupBlocked = "Penandaan pengambilan belum terkirim ke server — tunggu sinkronisasi selesai.";
  actions.returnGoods = sale.returnable && allows(session, "sale:return:create");
  actions.update = live && allows(session, "sale:list:update");
  actions.editLines = live && sale.promiseDate && !handedOver && allows(session, "sale:list:update:lines");
  if (actions.editLines) {
    if (sale.pickupQueued)
      actions.editLinesBlocked = "Menunggu penandaan pengambilan tersinkron";
    else if (!synced)
      actions.editLinesBlocked = "Menunggu nota tersinkron";
    else if (std::ranges::any_of(sale.items, [](const SaleLineView& line) { return !line.itemId; }))
      actions.editLinesBlocked = "Nota ini punya baris tanpa barang katalog";
  }
  actions.editPrices = actions.editLines && allows(session, "sale:line:update:price");
  actions.raiseDiscount = actions.editLines && allows(session, "sale:list:create:discount");
  bool mayCancel = allows(session, "sale:list:update:cancel-sale") && (owner || ownSale);
  actions.cancel = live && mayCancel;
  actions.refund = sale.canceled && sale.paidAmount > 0 && mayCancel;
  actions.remove = sale.canceled && synced && allows(session, "sale:list:delete");
  return actions;
}

}  // namespace lumbara
