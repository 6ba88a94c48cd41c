/*
 * Fills a command table with the selling commands, in two groups. Pure commands work from their
 * arguments alone: PPN, rounding, line and cart figures, cart keys and composing a nota number.
 * Loop commands reach the open replica through the store, in a read transaction for the getters
 * and a write transaction for everything that changes the nota counter, the cashier draft or the
 * celebration preferences. Each name list matches its lambda's parameters by position, so the two
 * must change together.
 */
#include "selling/selling_commands.hpp"

#include "selling/kasir_draft.hpp"
#include "selling/nota.hpp"
#include "selling/pricing.hpp"
#include "selling/sale_outbox_kinds.hpp"
#include "selling/sale_view.hpp"
#include "shop/celebration_prefs.hpp"

namespace lumbara {

// The loop lambdas capture the store by reference, so it must outlive the table that keeps them.
void registerSellingCommands(CommandTable& table, ReplicaStore& store) {
  registerSaleOutboxKinds();
  table.pure("pickupQueuedIn", {"records"}, [](std::vector<OutboxRecord> records) { return pickupQueuedIn(records); });
  table.pure("ppnGross", {"amount", "terms"}, [](Rupiah amount, PpnTerms terms) { return ppnGross(amount, terms); });
  table.pure("ppnAmount", {"amount", "terms"}, [](Rupiah amount, PpnTerms terms) { return ppnAmount(amount, terms); });
  table.pure("ppnTermsOf", {"kasir"}, [](KasirPrefs kasir) { return ppnTermsOf(kasir); });
  table.pure("salePpnTermsOf", {"sale"}, [](Json sale) { return salePpnTermsOf(sale); });
  table.pure("roundTotal", {"amount", "mode"},
             [](Rupiah amount, std::string mode) { return roundTotal(amount, mode); });
  table.pure("roundingDiscountFor", {"base", "terms", "mode"},
             [](Rupiah base, PpnTerms terms, std::string mode) { return roundingDiscountFor(base, terms, mode); });
  table.pure("lineTotal", {"line"}, [](SaleLineMoney line) { return lineTotal(line); });
  table.pure("saleSubtotal", {"lines"}, [](std::vector<SaleLineMoney> lines) { return saleSubtotal(lines); });
  // The question mark goes with the optional parameter: a caller may leave packSize out, and
  // saleItemBaseQty then receives nullopt.
  table.pure("saleItemBaseQty", {"line", "packSize?"},
             [](SaleLineMoney line, std::optional<std::int64_t> packSize) { return saleItemBaseQty(line, packSize); });
  table.pure("cartLineKey", {"itemId", "unitId", "optionIds?"},
             [](std::string itemId, std::string unitId, std::optional<std::vector<std::string>> optionIds) {
               // Left-out optionIds become an empty list, so an item without options gets the same
               // key whether the caller omits the list or sends it empty.
               return cartLineKey(itemId, unitId, optionIds.value_or(std::vector<std::string>()));
             });
  table.pure("cartLineUnitPrice", {"line"}, [](CartLine line) { return cartLineUnitPrice(line); });
  table.pure("cartLineTotal", {"line"}, [](CartLine line) { return cartLineTotal(line); });
  table.pure("cartLineBaseQty", {"line"}, [](CartLine line) { return cartLineBaseQty(line); });
  table.pure("toSaleLineDrafts", {"lines"}, [](std::vector<CartLine> lines) { return toSaleLineDrafts(lines); });

  // The counter comes in as an argument and the store is not touched, so composing a number here
  // leaves the stored counter as it was.
  table.pure(
      "composeNota", {"prefix", "slot", "counter"},
      [](std::string prefix, std::int64_t slot, std::int64_t counter) { return composeNota(prefix, slot, counter); });
  table.onLoop("getNotaCounter", {},
               [&store] { return readOpenReplica(store, [](ReplicaTx& tx) { return getNotaCounter(tx); }); });
  // Resetting the counter is left to device adoption: the page never makes a number reusable.
  table.onLoop("nextNotaNumber", {"prefix"}, [&store](std::string prefix) {
    // A write transaction, unlike getNotaCounter above. The inner lambda borrows prefix by
    // reference, so it has to run before this handler's arguments go away.
    return writeOpenReplica(store, [&](ReplicaTx& tx) { return nextNotaNumber(tx, prefix); });
  });

  table.onLoop("getKasirDraft", {},
               [&store] { return readOpenReplica(store, [](ReplicaTx& tx) { return getKasirDraft(tx); }); });
  table.onLoop("setKasirDraft", {"draft"}, [&store](Json draft) {
    // Setting the draft yields no value of its own, while setRayakanPrefs below passes on what its
    // setter returns.
    return writeOpenReplica(store, [&](ReplicaTx& tx) { setKasirDraft(tx, draft); });
  });
  table.onLoop("clearKasirDraft", {},
               [&store] { return writeOpenReplica(store, [](ReplicaTx& tx) { clearKasirDraft(tx); }); });

  table.onLoop("getRayakanPrefs", {},
               [&store] { return readOpenReplica(store, [](ReplicaTx& tx) { return getRayakanPrefs(tx); }); });
  table.onLoop("setRayakanPrefs", {"changes"}, [&store](Json changes) {
    return writeOpenReplica(store, [&](ReplicaTx& tx) { return setRayakanPrefs(tx, changes); });
  });
}

}  // namespace lumbara
