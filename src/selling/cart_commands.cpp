/*
 * Binds command names to the cart session, the open bills, the sale queue and the discount
 * approval calls, so that a caller of the table reaches them by name with named arguments.
 * Handlers registered with pure capture nothing and answer from their arguments, or from the clock
 * or the id maker; those registered with onLoop capture the session, the store, or the API client
 * and sync engine. Cart edits go through the one CartSession, while the plain bill and customer
 * commands open their own replica read or write. Checkout is the one command that also tells the
 * saved-sale listeners.
 */
#include "selling/cart_commands.hpp"

#include "base/clock.hpp"
#include "base/id.hpp"
#include "customers/customer_search.hpp"
#include "selling/checkout.hpp"
#include "selling/sale_view.hpp"
#include "shop/discount_approval.hpp"
#include "shop/nota_format.hpp"

namespace lumbara {

// The handlers keep references to these objects and run long after this function returns, so each
// object must live as long as the table can call it. The names in braces match the lambda's
// parameters by position, and a name ending in a question mark is paired with a std::optional;
// change both sides together.
void registerCartCommands(CommandTable& table, CartSession& cart, ReplicaStore& store, ApiClient& api, SyncEngine& sync,
                          SaleSavedListeners& saved) {
  table.pure("paymentStagesOf", {"payments"},
             [](std::vector<SalePayment> payments) { return paymentStagesOf(payments); });
  table.pure("discountPasswordProblem", {"password"},
             [](std::string password) { return discountPasswordProblem(password); });
  // The sale id is chosen before the sale is written. CartSession::checkout later uses its
  // approvedSaleId as the id of the new sale, which is what ties the two steps together.
  table.onLoop("approveDiscount", {"saleId", "amount", "password"},
               [&api, &sync](std::string saleId, Rupiah amount, std::string password) {
                 return approveDiscount(api, sync, std::move(saleId), amount, std::move(password));
               });
  // An omitted password is passed on as nullopt, which stays distinct from an empty string.
  table.onLoop("saveDiscountPassword", {"password?"}, [&api, &sync](std::optional<std::string> password) {
    return saveDiscountPassword(api, sync, std::move(password));
  });
  table.pure("cartTotals", {"subtotal", "promoTotal", "discount", "mayDiscount", "kasir"},
             [](Rupiah subtotal, Rupiah promoTotal, CartDiscount discount, bool mayDiscount, KasirPrefs kasir) {
               return cartTotals(subtotal, promoTotal, discount, mayDiscount, kasir);
             });
  table.pure("validatePicks", {"groups", "optionIds"},
             [](std::vector<PilihanGroup> groups, std::vector<std::string> optionIds) {
               return validatePicks(groups, optionIds);
             });
  table.pure("openBillLabel", {"label"}, [](std::string label) { return openBillLabel(label); });

  // Gives the stored bills as they are, without the cashier names and the reopened mark that
  // cartOpenBillRows works out from the session.
  table.onLoop("loadOpenBills", {}, [&store] {
    return readOpenReplica(store, [](ReplicaTx& tx) {
      std::vector<Json> bills;
      for (const auto& bill : loadOpenBills(tx)) bills.push_back(openBillJson(bill));
      return bills;
    });
  });
  // Stores the bill exactly as given, so the caller fills in id, label and times. cartSaveBill
  // fills them from the live cart instead, and empties that cart afterwards.
  table.onLoop("saveOpenBill", {"bill"}, [&store](OpenBill bill) {
    return writeOpenReplica(store, [&](ReplicaTx& tx) { saveOpenBill(tx, bill); });
  });
  // Removes the row without looking it up first and leaves the live cart alone. If the cart was
  // reopened from this bill, cartDeleteBill is the command that also drops that link.
  table.onLoop("deleteOpenBill", {"id"}, [&store](std::string id) {
    return writeOpenReplica(store, [&](ReplicaTx& tx) { deleteOpenBill(tx, id); });
  });

  table.pure("phoneDigits", {"phone"}, [](std::string phone) { return phoneDigits(phone); });
  table.pure("searchCustomerRows", {"rows", "query", "limit?"},
             [](std::vector<CustomerPick> rows, std::string query, std::optional<std::int64_t> limit) {
               std::optional<std::size_t> cut;
               // A negative limit counts as no limit: cast directly, -1 would become the largest
               // size_t. A limit of 0 is kept as 0.
               if (limit && *limit >= 0) cut = static_cast<std::size_t>(*limit);
               return searchCustomerRows(rows, query, cut);
             });
  // The cashier's customer field: the first 8 live customers matching the text.
  table.onLoop("findCustomersForCart", {"query"}, [&store](std::string query) {
    return readOpenReplica(store, [&](ReplicaTx& tx) { return searchCustomerRows(loadCustomerPicks(tx), query, 8); });
  });

  table.onLoop("findReferralAgents", {"query"}, [&store](std::string query) {
    return readOpenReplica(store, [&](ReplicaTx& tx) { return findReferralAgents(tx, query); });
  });
  table.onLoop("cartState", {}, [&cart] { return cart.view(); });
  table.onLoop("cartPaymentView", {"input"}, [&cart](PaymentInput input) { return cart.paymentView(input); });
  table.onLoop("cartCheckout", {"input", "approvedSaleId?"},
               [&cart, &saved](PaymentInput input, std::optional<std::string> approvedSaleId) -> Result<CheckoutDone> {
                 // A failed checkout returns here, so listeners hear only of sales that were
                 // written.
                 ASSIGN_OR_RETURN(CheckoutDone done, cart.checkout(input, approvedSaleId));
                 // The change is empty unless more than zero is due, so listeners get 0 for an
                 // exact payment, while the caller's reply keeps the empty value.
                 saved.notify("[cart]", "a listener of saved sales threw",
                              SaleSaved{done.saleId, done.change.value_or(0), done.cashPaid, true});
                 return done;
               });
  // Without today the answer depends on the clock. Pass it when several answers must agree on the
  // same day, as could matter around midnight.
  table.pure("backdateNoteOf", {"day", "today?"}, [](std::optional<std::string> day, std::optional<std::string> today) {
    return backdateNoteOf(day, today.value_or(todayISO()));
  });
  // Works from the passed figures only. Checkout builds its own panel from the live cart, so this
  // answer does not decide whether a sale goes through.
  table.pure("paymentPanelOf", {"total", "input", "hasCustomer", "cartEmpty", "minDpPercent"},
             [](Rupiah total, PaymentInput input, bool hasCustomer, bool cartEmpty, std::int64_t minDpPercent) {
               return paymentPanelOf(total, input, hasCustomer, cartEmpty, minDpPercent);
             });
  table.pure("buildLine", {"draft"}, [](LineDraft draft) { return buildLine(draft); });
  table.pure("buildPayment", {"draft", "orderDate", "occurredAt"},
             [](PaymentDraft draft, std::string orderDate, std::string occurredAt) {
               return buildPayment(draft, orderDate, occurredAt);
             });
  // Queues a finished request as it stands; the handler itself leaves the live cart alone, starts
  // no sync cycle and notifies no listener.
  table.onLoop("enqueueSale", {"request"}, [&store](SaleRequest request) {
    return writeOpenReplica(store, [&](ReplicaTx& tx) { return enqueueSale(tx, request); });
  });
  // Each call gives a new id, so ask once per sale and keep the answer.
  table.pure("newSaleId", {}, [] { return newId(); });
  table.pure("normalizeNotaFormat", {"format"}, [](std::string format) { return normalizeNotaFormat(format); });
  table.pure("notaFormatProblem", {"format"}, [](std::string format) { return notaFormatProblem(format); });
  table.pure("formatNota", {"format", "prefix", "slot", "counter", "orderDate"},
             [](std::string format, std::string prefix, std::int64_t slot, std::int64_t counter,
                std::string orderDate) { return formatNota(format, prefix, slot, counter, orderDate); });
  // A missing unit becomes an empty string, but missing options stay nullopt, so addToCart can
  // tell "not given" from "none chosen".
  table.onLoop("cartAdd", {"itemId", "unitId?", "optionIds?"},
               [&cart](std::string itemId, std::optional<std::string> unitId,
                       std::optional<std::vector<std::string>> optionIds) {
                 return cart.add(itemId, unitId.value_or(""), optionIds);
               });
  table.onLoop("cartScan", {"text"}, [&cart](std::string text) { return cart.scan(text); });
  table.onLoop("cartSetQty", {"key", "qty"}, [&cart](std::string key, double qty) { return cart.setQty(key, qty); });
  table.onLoop("cartSetUnit", {"key", "unitId"},
               [&cart](std::string key, std::string unitId) { return cart.setUnit(key, unitId); });
  table.onLoop("cartSetPrice", {"key", "price"},
               [&cart](std::string key, double price) { return cart.setPrice(key, price); });
  table.onLoop("cartSetOptions", {"key", "optionIds"}, [&cart](std::string key, std::vector<std::string> optionIds) {
    return cart.setOptions(key, optionIds);
  });
  table.onLoop("cartSetMemo", {"key", "memo?"},
               [&cart](std::string key, std::optional<std::string> memo) { return cart.setMemo(key, memo); });
  table.onLoop("cartSetCustomer", {"customer?"},
               [&cart](std::optional<CartCustomer> customer) { return cart.setCustomer(customer); });
  table.onLoop("cartSetAgent", {"agentCustomerId?"},
               [&cart](std::optional<std::string> agent) { return cart.setAgent(agent); });
  table.onLoop("cartSetDiscount", {"discount"}, [&cart](CartDiscount discount) { return cart.setDiscount(discount); });
  table.onLoop("cartChoosePromo", {"promoId"}, [&cart](std::string promoId) { return cart.choosePromo(promoId); });
  table.onLoop("cartRemovePromo", {"promoId"}, [&cart](std::string promoId) { return cart.removePromo(promoId); });
  table.onLoop("cartClear", {}, [&cart] { return cart.clear(); });
  // Call this before relying on drafts: until it has run, the session schedules no draft writes.
  table.onLoop("cartRestoreDraft", {}, [&cart] { return cart.restoreDraft(); });
  table.onLoop("cartOpenBillRows", {}, [&cart] { return cart.openBillRows(); });
  table.onLoop("cartSaveBill", {"label"}, [&cart](std::string label) { return cart.saveBill(label); });
  table.onLoop("cartOpenBill", {"id"}, [&cart](std::string id) { return cart.openBill(id); });
  table.onLoop("cartDeleteBill", {"id"}, [&cart](std::string id) { return cart.deleteBill(id); });
  // The payload is the same view type that the cart commands return, so a window can treat a
  // published cart and a reply alike.
  table.event<CartView>("cart");
}

}  // namespace lumbara
