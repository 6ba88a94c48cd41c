/*
 * Holds one cart in memory, prices it, and turns it into a stored bill or a queued sale. A
 * successful edit changes cart_ and ends in changed(), which prices the cart against the catalog,
 * rights, promotions and settings, publishes the view and schedules a delayed draft write. No
 * draft is written until restoreDraft has set restored_, so the stored draft is not overwritten
 * before it is read. Checkout prices the cart afresh, checks payment and rights, writes the sale
 * to the replica and then clears the cart. A change of store or a sign-out resets the cart through
 * the session subscription.
 */
#include "selling/cart_session.hpp"
#include "contract/policies.hpp"

#include <fmt/format.h>

#include <cmath>

#include "base/clock.hpp"
#include "base/id.hpp"
#include "base/json.hpp"
#include "base/text.hpp"
#include "catalog/catalog_reads.hpp"
#include "contract/tables.hpp"
#include "customers/customer_search.hpp"
#include "customers/customer_writes.hpp"
#include "promo/promo_store.hpp"
#include "selling/checkout.hpp"
#include "selling/kasir_draft.hpp"
#include "session/permissions.hpp"
#include "shop/toko_settings.hpp"

namespace lumbara {

namespace {

bool allowed(const SessionState& state, std::string_view policy) {
  return can(state, PolicyGateSpec{std::nullopt, std::string(policy)});
}

// Adds a notice only for a count above zero, so an untouched rebuild gives an empty list. With 2
// lines and 1 option dropped it returns two notices, starting with "2" and "1". The line text
// comes from the caller because a draft and a bill word it differently.
std::vector<std::string> droppedNotices(const Rehydrated& rebuilt, std::string_view linesText) {
  std::vector<std::string> notices;
  if (rebuilt.droppedLines > 0) notices.push_back(fmt::format("{} {}", rebuilt.droppedLines, linesText));
  if (rebuilt.droppedOptions > 0)
    notices.push_back(
        fmt::format("{} pilihan dilepas — opsinya sudah tidak ada. Periksa barisnya.", rebuilt.droppedOptions));
  return notices;
}

}  // namespace

CartSession::CartSession(EventLoop& loop, CatalogCache& catalog, ReplicaStore& store, SessionManager& session,
                         SyncEngine& sync, Publish publish)
    : loop_(loop), catalog_(catalog), store_(store), session_(session), sync_(sync), publish_(std::move(publish)) {
  tickTimer_ = loop_.postDelayed(PROMO_CLOCK_TICK, [this] { tick(); });
  // Recorded before subscribing, so a first notification for the same store compares equal in
  // followStore and leaves the cart alone.
  tenant_ = session_.state().tenantId();
  sessionSubscription_ = session_.subscribe([this](const SessionState& state) { followStore(state); });
}

void CartSession::followStore(const SessionState& state) {
  // Resolutions pass through states without a session (loading, offline checks); only another store
  // or a sign-out ends the cart.
  std::optional<std::string> tenant = state.tenantId();
  bool signedOut = state.status == session_status::ANONYMOUS;
  if (!tenant && !signedOut) return;
  if (tenant == tenant_) return;
  bool hadStore = tenant_.has_value();
  tenant_ = tenant;
  // The first store to arrive, at start or after a sign-out, is only recorded. Going from store A
  // to B, or from A to signed out, resets the cart; going from signed out to B does not, because
  // the sign-out already emptied it.
  if (!hadStore) return;
  // A pending draft write would land the old store's cart in the new store's replica.
  if (draftTimer_) loop_.cancelTimer(*draftTimer_);
  draftTimer_.reset();
  cart_ = CartState{};
  // Lets restoreDraft run again for the new store. Until it does, scheduleDraftWrite stays idle,
  // so the empty cart cannot replace that store's draft.
  restored_ = false;
  if (publish_) publish_(view());
}

// Both timer callbacks capture this, so neither may fire after the object is gone.
CartSession::~CartSession() {
  if (draftTimer_) loop_.cancelTimer(*draftTimer_);
  if (tickTimer_) loop_.cancelTimer(*tickTimer_);
}

Result<std::shared_ptr<const CatalogSnapshot>> CartSession::catalog() { return catalog_.current(); }

// Missing, deleted and unsellable items all give the same NotFound. The row is borrowed from the
// snapshot, so the caller must hold the snapshot's shared_ptr while using it.
Result<const CatalogRow*> CartSession::rowFor(const CatalogSnapshot& snapshot, const std::string& itemId) {
  const CatalogRow* row = snapshot.row(itemId);
  if (!row || row->deleted || !row->sellable)
    return fail(ErrorCategory::NotFound, "Barang ini sudah tidak ada di katalog.");
  return row;
}

// Collects what pricing needs besides the cart itself. The row lookup captures the raw snapshot
// pointer, so the caller's snapshot must outlive the returned inputs; a null snapshot leaves the
// lookup unset.
CartInputs CartSession::inputs(const CatalogSnapshot* snapshot) {
  CartInputs in;
  if (snapshot) in.row = [snapshot](std::string_view id) { return snapshot->row(id); };
  SessionState state = session_.state();
  // The full discount right wins when a role holds both discount policies. PASSWORD is the case in
  // which checkout asks for an approved sale id.
  in.rights.editPrice = allowed(state, policy::SALE_LINE_UPDATE_PRICE);
  in.rights.discount = allowed(state, policy::SALE_LIST_CREATE_DISCOUNT)            ? "FULL"
                       : allowed(state, policy::SALE_LIST_CREATE_DISCOUNT_PASSWORD) ? "PASSWORD"
                                                                                    : "NONE";
  std::string tenant = state.session ? state.session->tenantId : std::string();
  if (auto replica = store_.getOpenReplica()) {
    auto read = replica->read([&](ReplicaTx& tx) {
      in.promos = loadPromos(tx);
      // Without a session there is no key to look up, so an empty Json stands in, just as when the
      // store has no settings row.
      std::optional<Json> row = tenant.empty() ? std::nullopt : tx.get(tables::TENANT_SETTINGS, tenant);
      TokoSettings settings = tokoSettingsFromRow(row.value_or(Json()), tenant, "");
      in.kasir = settings.kasir;
      in.discountPasswordSet = settings.discountPasswordSet;
    });
    (void)read;  // an unreadable store prices without promotions and with the default preferences
  }
  in.online = sync_.state().online;
  in.now = nowInstant();
  return in;
}

// Still gives a view when the catalog cannot be read, then without row lookups. The local snapshot
// keeps the rows alive until cartViewOf is done.
CartView CartSession::view() {
  CHECK_SEQUENCE(sequence_);
  auto snapshot = catalog();
  return cartViewOf(cart_, inputs(snapshot ? snapshot->get() : nullptr));
}

// Common end of a successful edit. The view is computed once and both published and returned, so
// the caller and the window see the same figures; the draft follows later on a timer.
CartView CartSession::changed() {
  CartView current = view();
  if (publish_) publish_(current);
  scheduleDraftWrite();
  return current;
}

// Each call restarts the timer, so a burst of edits leads to one write, KASIR_DRAFT_DELAY after
// the last of them.
void CartSession::scheduleDraftWrite() {
  if (!restored_) return;
  if (draftTimer_) loop_.cancelTimer(*draftTimer_);
  draftTimer_ = loop_.postDelayed(KASIR_DRAFT_DELAY, [this] {
    // The timer is spent, so its handle is dropped before the next edit could try to cancel it.
    draftTimer_.reset();
    writeDraft();
  });
}

void CartSession::writeDraft() {
  CHECK_SEQUENCE(sequence_);
  // Stays null for an empty cart, which makes the write below clear the stored draft instead of
  // saving one.
  Json draft;
  if (!cart_.lines.empty()) {
    OpenBill bill = billFromCart(cart_, view().totals.manualDiscount);
    bill.id = "draft";
    bill.label = "";
    bill.updatedAt = nowIso();
    // The link to the reopened bill is kept beside the bill, since the bill's own id is fixed to
    // "draft" here. Without the link, saving a restored cart would create a second bill.
    draft = {{"bill", openBillJson(bill)}, {"fromBill", cart_.fromBill ? toJson(*cart_.fromBill) : Json()}};
  }
  // A draft that cannot be written leaves the cart in memory as it is.
  auto written = writeOpenReplica(store_, [&](ReplicaTx& tx) {
    if (draft.is_null())
      clearKasirDraft(tx);
    else
      setKasirDraft(tx, draft);
  });
  (void)written;
}

void CartSession::tick() {
  // A posted timer fires once, so each tick books the next. The view depends on the current time
  // and can change without an edit. It is published directly, not through changed(), because the
  // cart is the same and its draft needs no new write.
  tickTimer_ = loop_.postDelayed(PROMO_CLOCK_TICK, [this] { tick(); });
  if (!cart_.lines.empty() && publish_) publish_(view());
}

Result<AddOutcome> CartSession::add(const std::string& itemId, const std::string& unitId,
                                    const std::optional<std::vector<std::string>>& optionIds) {
  CHECK_SEQUENCE(sequence_);
  ASSIGN_OR_RETURN(auto snapshot, catalog());
  ASSIGN_OR_RETURN(const CatalogRow* row, rowFor(*snapshot, itemId));
  ASSIGN_OR_RETURN(AddOutcome outcome, addToCart(cart_, *row, unitId, optionIds));
  // Success does not mean that a line was added: the outcome may come back with added false. The
  // cart is then neither published nor scheduled for a draft write.
  if (outcome.added) changed();
  return outcome;
}

Result<ScanOutcome> CartSession::scan(const std::string& text) {
  CHECK_SEQUENCE(sequence_);
  ASSIGN_OR_RETURN(auto snapshot, catalog());
  std::optional<BarcodeHit> hit = lookupBarcode(*snapshot, text);
  // An unknown code is a normal, empty outcome rather than an error, which leaves errors for a
  // catalog that cannot be read or an add that is refused.
  if (!hit) return ScanOutcome{};
  ASSIGN_OR_RETURN(AddOutcome outcome, addToCart(cart_, hit->row, hit->unit.id, std::nullopt));
  if (outcome.added) changed();
  return ScanOutcome{true, outcome};
}

Result<CartView> CartSession::setQty(const std::string& key, double qty) {
  // A refused quantity returns before changed(), so nothing is published and no draft is
  // scheduled. The other line edits follow the same pattern.
  RETURN_IF_ERROR(setLineQty(cart_, key, qty));
  return changed();
}

Result<CartView> CartSession::setUnit(const std::string& key, const std::string& unitId) {
  ASSIGN_OR_RETURN(auto snapshot, catalog());
  auto line = std::ranges::find(cart_.lines, key, &CartLine::key);
  if (line == cart_.lines.end()) return fail(ErrorCategory::NotFound, "Baris ini sudah tidak ada di keranjang.");
  // The line carries only its item's stored data, so the unit is set against the current catalog
  // row. If the item has left the catalog, the edit fails and the line keeps its unit.
  ASSIGN_OR_RETURN(const CatalogRow* row, rowFor(*snapshot, line->item.value("id", std::string())));
  RETURN_IF_ERROR(setLineUnit(cart_, key, *row, unitId));
  return changed();
}

Result<CartView> CartSession::setPrice(const std::string& key, double price) {
  // Asks the session at the moment of the edit, so a right lost since the last published view
  // already counts.
  if (!allowed(session_.state(), policy::SALE_LINE_UPDATE_PRICE))
    return fail(ErrorCategory::Forbidden, std::string(NO_PRICE_PERMISSION));
  RETURN_IF_ERROR(setLinePrice(cart_, key, price));
  return changed();
}

Result<CartView> CartSession::setOptions(const std::string& key, const std::vector<std::string>& optionIds) {
  ASSIGN_OR_RETURN(auto snapshot, catalog());
  auto line = std::ranges::find(cart_.lines, key, &CartLine::key);
  if (line == cart_.lines.end()) return fail(ErrorCategory::NotFound, "Baris ini sudah tidak ada di keranjang.");
  ASSIGN_OR_RETURN(const CatalogRow* row, rowFor(*snapshot, line->item.value("id", std::string())));
  RETURN_IF_ERROR(setLineOptions(cart_, key, *row, optionIds));
  return changed();
}

Result<CartView> CartSession::setMemo(const std::string& key, const std::optional<std::string>& memo) {
  RETURN_IF_ERROR(setLineMemo(cart_, key, memo));
  return changed();
}

// Refreshes an existing customer from the store, so an old bill or draft shows current details. A
// customer without a stored row behind it, meaning a new one or one without an id, is returned as
// given.
std::optional<CartCustomer> CartSession::reloadCustomer(const CartCustomer& stored) {
  if (stored.mode != "existing" || !stored.customerId) return stored;
  CartCustomer out = stored;
  auto row = readOpenReplica(store_, [&](ReplicaTx& tx) { return tx.get(tables::CUSTOMERS, *stored.customerId); });
  // The first test is a failed read, the second a customer that is not there. Both keep the
  // details already held rather than dropping the customer.
  if (!row || !*row) return out;
  const Json& customer = **row;
  out.name = textField(customer, "name");
  out.phone = textField(customer, "phone");
  out.categoryId = textField(customer, "categoryId");
  return out;
}

Result<CartView> CartSession::setCustomer(const std::optional<CartCustomer>& customer) {
  CHECK_SEQUENCE(sequence_);
  if (!customer) {
    setCartCustomer(cart_, std::nullopt);
    return changed();
  }
  if (customer->mode == "new") {
    std::string name = trimmedText(customer->name.value_or(""));
    if (name.empty()) return fail(ErrorCategory::Invalid, "Nama pelanggan wajib diisi.");
    std::string phone = trimmedText(customer->phone.value_or(""));
    // Only the trimmed name and phone are carried over, so other fields the caller sent for a new
    // customer are dropped. A phone of blanks stays unset instead of becoming an empty string.
    CartCustomer fresh;
    fresh.mode = "new";
    fresh.name = name;
    if (!phone.empty()) fresh.phone = phone;
    setCartCustomer(cart_, fresh);
    return changed();
  }
  if (!customer->customerId || customer->customerId->empty())
    return fail(ErrorCategory::Invalid, "Pilih pelanggan dulu.");
  setCartCustomer(cart_, reloadCustomer(*customer));
  return changed();
}

Result<CartView> CartSession::setAgent(const std::optional<std::string>& agentCustomerId) {
  // An empty id clears the agent just as nullopt does. Whether the customer is a referral agent is
  // checked at checkout, not here.
  cart_.agentCustomerId = agentCustomerId && !agentCustomerId->empty() ? agentCustomerId : std::nullopt;
  return changed();
}

Result<CartView> CartSession::setDiscount(const CartDiscount& discount) {
  if (discount.mode != "RUPIAH" && discount.mode != "PERSEN")
    return fail(ErrorCategory::Invalid, "Diskon hanya dalam rupiah atau persen.");
  cart_.discount = discount;
  // NaN or infinity would spread through the totals, so such a value becomes a discount of 0
  // instead of an error.
  if (!std::isfinite(cart_.discount.value)) cart_.discount.value = 0;
  return changed();
}

Result<CartView> CartSession::choosePromo(const std::string& promoId) {
  // The namespace is needed: the bare name would find this member function, which takes no cart.
  lumbara::choosePromo(cart_, promoId);
  return changed();
}

Result<CartView> CartSession::removePromo(const std::string& promoId) {
  lumbara::removePromo(cart_, promoId);
  return changed();
}

CartView CartSession::clear() {
  // A fresh state also drops the customer, agent, discount and bill link. The bill the cart was
  // opened from stays in the store, and the delayed write then clears the draft.
  cart_ = CartState{};
  return changed();
}

Result<CartNotices> CartSession::restoreDraft() {
  CHECK_SEQUENCE(sequence_);
  if (restored_) return CartNotices{};
  ASSIGN_OR_RETURN(auto snapshot, catalog());
  // Set only once the catalog is available, so a call that failed before this point can be
  // repeated. From here on edits are saved as drafts.
  restored_ = true;
  // Lines rung up before the restore win, and the older draft is left unread; the next draft write
  // replaces it.
  if (!cart_.lines.empty()) return CartNotices{};
  ASSIGN_OR_RETURN(Json draft, readOpenReplica(store_, [](ReplicaTx& tx) { return getKasirDraft(tx); }));
  if (!draft.is_object() || !draft.value("bill", Json()).is_object()) return CartNotices{};
  auto bill = fromJson<OpenBill>(draft["bill"]);
  if (!bill || bill->lines.empty()) return CartNotices{};
  Rehydrated rebuilt = rehydrateOpenBill(*bill, [&](std::string_view id) { return snapshot->row(id); });
  cart_ = std::move(rebuilt.cart);
  if (cart_.customer) cart_.customer = reloadCustomer(*cart_.customer);
  // The link is set only if it parses, so a draft that came from no bill restores as an unlinked
  // cart.
  if (auto from = fromJson<FromBill>(draft.value("fromBill", Json())); from) cart_.fromBill = *from;
  changed();
  return CartNotices{droppedNotices(rebuilt, "baris keranjang dilewati — barangnya sudah tidak ada.")};
}

Result<std::vector<OpenBillRow>> CartSession::openBillRows() {
  CHECK_SEQUENCE(sequence_);
  return readOpenReplica(store_, [&](ReplicaTx& tx) {
    std::vector<OpenBillRow> rows;
    // Taken once, so all rows of one list are measured against the same moment.
    Instant now = nowInstant();
    std::optional<std::string> reopened = cart_.fromBill ? std::optional(cart_.fromBill->id) : std::nullopt;
    SessionState state = session_.state();
    for (const auto& bill : loadOpenBills(tx)) {
      std::optional<std::string> cashier;
      if (bill.cashierId)
        if (auto user = tx.get(tables::USERS, *bill.cashierId)) cashier = textField(*user, "name");
      // The signed-in cashier is known even before the store's users reach the device.
      if (!cashier && bill.cashierId && state.session && state.session->userId == *bill.cashierId &&
          !state.name.empty())
        cashier = state.name;
      rows.push_back(openBillRowOf(bill, cashier, reopened, now));
    }
    return rows;
  });
}

Result<std::string> CartSession::saveBill(const std::string& typed) {
  CHECK_SEQUENCE(sequence_);
  if (cart_.lines.empty()) return fail(ErrorCategory::Invalid, "Keranjang masih kosong.");
  std::string label = openBillLabel(typed);
  if (label.empty()) return fail(ErrorCategory::Invalid, "Nama bill wajib diisi.");
  // The bill receives the manual discount as priced now, so it has to be read from the view before
  // the cart is cleared.
  OpenBill bill = billFromCart(cart_, view().totals.manualDiscount);
  // Kept in a variable because clear() below drops the bill link, while the message still has to
  // tell an update from a new bill.
  bool update = cart_.fromBill.has_value();
  std::string now = nowIso();
  // A reopened bill keeps its id and creation time, so saving replaces its row instead of adding a
  // second one; only updatedAt moves.
  bill.id = update ? cart_.fromBill->id : newId();
  bill.createdAt = update ? cart_.fromBill->createdAt : now;
  bill.updatedAt = now;
  bill.label = label;
  SessionState state = session_.state();
  if (state.session) bill.cashierId = state.session->userId;
  auto written = writeOpenReplica(store_, [&](ReplicaTx& tx) { saveOpenBill(tx, bill); });
  // Returning before clear() keeps the cart on screen when the write fails, so the cashier can try
  // again.
  if (!written) return fail(ErrorCategory::Internal, "Bill gagal disimpan.");
  clear();
  return fmt::format("Bill \"{}\" {}", label, update ? "diperbarui." : "disimpan.");
}

Result<CartNotices> CartSession::openBill(const std::string& id) {
  CHECK_SEQUENCE(sequence_);
  if (!cart_.lines.empty())
    return fail(ErrorCategory::Conflict,
                "Keranjang masih terisi — simpan sebagai bill atau kosongkan dulu sebelum membuka bill lain.");
  ASSIGN_OR_RETURN(auto snapshot, catalog());
  ASSIGN_OR_RETURN(auto stored, readOpenReplica(store_, [&](ReplicaTx& tx) { return tx.get(tables::OPEN_BILLS, id); }));
  if (!stored) return fail(ErrorCategory::NotFound, "Bill ini sudah tidak ada.");
  ASSIGN_OR_RETURN(OpenBill bill, fromJson<OpenBill>(*stored));
  Rehydrated rebuilt = rehydrateOpenBill(bill, [&](std::string_view itemId) { return snapshot->row(itemId); });
  // No line could be rebuilt, so the bill is deleted and reported by a notice, not an error. This
  // is tested before cart_ is replaced, which leaves the current cart as it was.
  if (rebuilt.cart.lines.empty()) {
    RETURN_IF_ERROR(writeOpenReplica(store_, [&](ReplicaTx& tx) { deleteOpenBill(tx, bill.id); }));
    return CartNotices{{fmt::format("Bill \"{}\" kosong dan dihapus.", bill.label)}};
  }
  cart_ = std::move(rebuilt.cart);
  if (cart_.customer) cart_.customer = reloadCustomer(*cart_.customer);
  // The stored row stays in place while its cart is open. saveBill overwrites it through this
  // link, and checkout deletes it once the sale is written.
  cart_.fromBill = FromBill{bill.id, bill.label, bill.createdAt};
  changed();
  return CartNotices{droppedNotices(rebuilt, "baris dilewati — barangnya sudah tidak ada di katalog.")};
}

Result<std::string> CartSession::deleteBill(const std::string& id) {
  CHECK_SEQUENCE(sequence_);
  ASSIGN_OR_RETURN(auto stored, readOpenReplica(store_, [&](ReplicaTx& tx) { return tx.get(tables::OPEN_BILLS, id); }));
  if (!stored) return fail(ErrorCategory::NotFound, "Bill ini sudah tidak ada.");
  // Read before the delete, since the closing message still needs the label.
  std::string label = stored->value("label", std::string());
  RETURN_IF_ERROR(writeOpenReplica(store_, [&](ReplicaTx& tx) { deleteOpenBill(tx, id); }));
  // The lines stay in the cart, but without the link the next save makes a new bill with a new id.
  // changed() also carries this into the draft.
  if (cart_.fromBill && cart_.fromBill->id == id) {
    cart_.fromBill.reset();
    changed();
  }
  return fmt::format("Bill \"{}\" dihapus.", label);
}

}  // namespace lumbara

namespace lumbara {

Result<PaymentView> CartSession::paymentView(const PaymentInput& input) {
  CHECK_SEQUENCE(sequence_);
  auto snapshot = catalog();
  CartInputs in = inputs(snapshot ? snapshot->get() : nullptr);
  CartView view = cartViewOf(cart_, in);
  PaymentView out;
  out.panel =
      paymentPanelOf(view.totals.total, input, cart_.customer.has_value(), cart_.lines.empty(), in.kasir.minDpPercent);
  // Only a manual discount calls for a password, yet the amount to approve includes rounding. With
  // 5000 manual and 300 rounding, 5300 is approved; with 0 manual and 300 rounding, no password is
  // needed.
  out.needsDiscountPassword = in.rights.discount == "PASSWORD" && view.totals.manualDiscount > 0;
  out.approvalAmount = view.totals.manualDiscount + view.totals.roundingDiscount;
  return out;
}

// Prices the cart again instead of using the last published view. The first write is the new
// customer, so a refusal before that leaves the replica as it was. The sale comes next, and only
// then the bill removal, the sync start and the clearing of the cart.
Result<CheckoutDone> CartSession::checkout(const PaymentInput& input,
                                           const std::optional<std::string>& approvedSaleId) {
  CHECK_SEQUENCE(sequence_);
  if (!store_.getOpenReplica()) return fail(ErrorCategory::Unavailable, "Data toko belum siap di perangkat ini.");
  SessionState state = session_.state();
  if (!state.authenticated()) return fail(ErrorCategory::Unavailable, "Sesi belum siap — muat ulang halaman.");
  if (cart_.lines.empty()) return fail(ErrorCategory::Invalid, "Keranjang masih kosong.");
  auto snapshot = catalog();
  CartInputs in = inputs(snapshot ? snapshot->get() : nullptr);
  CartView view = cartViewOf(cart_, in);
  PaymentPanel panel =
      paymentPanelOf(view.totals.total, input, cart_.customer.has_value(), false, in.kasir.minDpPercent);
  // A shortfall is accepted only on an order to be picked up later. For cash with no typed amount
  // the message asks to count the money first; otherwise it says that goods taken now are paid in
  // full.
  if (panel.shortfall && !panel.isOrder)
    return fail(ErrorCategory::Invalid,
                input.method == "CASH" && !input.typed
                    ? "Hitung uang yang diterima dulu."
                    : "Barang yang dibawa dibayar penuh — nyalakan Ambil nanti untuk mencatat DP.");
  if (panel.isOrder && !cart_.customer)
    return fail(ErrorCategory::Invalid, "Pesanan butuh nama pelanggan agar bisa diambil.");
  if (panel.error) return fail(ErrorCategory::Invalid, *panel.error);
  bool needsPassword = in.rights.discount == "PASSWORD" && view.totals.manualDiscount > 0;
  if (needsPassword && !approvedSaleId) return fail(ErrorCategory::Forbidden, "Diskon ini perlu kata sandi diskon.");

  std::string userId = state.session->userId;
  std::string today = todayISO();
  BackdateNote backdate = backdateNoteOf(input.backdate, today);
  if (backdate.error) return fail(ErrorCategory::Invalid, *backdate.error);
  if (backdate.backdated && !can(state, PolicyGateSpec{std::nullopt, std::string(policy::SALE_LIST_CREATE_BACKDATE)}))
    return fail(ErrorCategory::Forbidden, "Peran Anda tidak boleh mencatat nota untuk hari yang lalu.");
  // A backdated sale happens on its day at the time of day it is written.
  std::string orderDate = backdate.backdated ? *input.backdate : today;
  std::string occurredAt = nowIso();
  // The time passed since midnight today is added to the start of the chosen day: a sale entered
  // at 14:30 gets 14:30 on that day. If either day start cannot be worked out, the current time
  // stays.
  if (backdate.backdated)
    if (auto dayStart = localDayStart(orderDate), todayStart = localDayStart(today); dayStart && todayStart)
      occurredAt = isoInstant(*dayStart + (nowInstant() - *todayStart));
  // A new customer is created first, and stays even if the sale then fails.
  std::optional<std::string> customerId;
  if (cart_.customer && cart_.customer->mode == "new") {
    ASSIGN_OR_RETURN(Json created, writeOpenReplica(store_, [&](ReplicaTx& tx) {
                       CustomerInput input;
                       input.name = cart_.customer->name.value_or("");
                       input.phone = cart_.customer->phone;
                       return enqueueCustomer(tx, input);
                     }));
    customerId = created["id"].get<std::string>();
    // The cart now points to the created customer, so a retry after a failed sale reuses that
    // customer instead of creating another.
    cart_.customer = CartCustomer{"existing", customerId, cart_.customer->name, cart_.customer->phone, std::nullopt};
  } else if (cart_.customer) {
    customerId = cart_.customer->customerId;
  }

  SaleRequest request;
  // The sale must carry the id that was approved. In other cases no id is set here, and the final
  // one is read back from the saved sale.
  if (needsPassword) request.id = approvedSaleId;
  request.customerId = customerId;
  request.cashierId = userId;
  // The agent is credited only while that customer is still a referral agent.
  if (cart_.agentCustomerId) {
    auto agents = readOpenReplica(store_, [&](ReplicaTx& tx) { return findReferralAgents(tx, ""); });
    if (agents &&
        std::ranges::any_of(*agents, [&](const CustomerPick& agent) { return agent.id == *cart_.agentCustomerId; }))
      request.agentCustomerId = cart_.agentCustomerId;
  }
  for (const auto& draft : toSaleLineDrafts(cart_.lines)) {
    LineDraft line;
    line.itemId = draft.itemId;
    line.unitId = draft.unitId;
    line.qty = draft.qty;
    line.price = draft.price;
    line.memo = draft.memo;
    line.modifiers = draft.modifiers;
    line.priceOverride = draft.priceOverride;
    request.items.push_back(std::move(line));
  }
  std::optional<std::string> note = panel.dp ? std::optional<std::string>("DP") : std::nullopt;
  auto payment = [&](const std::string& method, const std::optional<std::string>& accountId, Rupiah amount) {
    PaymentDraft draft;
    draft.method = method;
    // Cash has no account, so one left over in the input is dropped.
    draft.accountId = method == "CASH" ? std::nullopt : accountId;
    draft.amount = amount;
    draft.payDate = orderDate;
    draft.occurredAt = occurredAt;
    draft.userId = userId;
    draft.note = note;
    request.payments.push_back(std::move(draft));
  };
  // Splits come first and those of zero or less are skipped; what panel.payingNow leaves to pay
  // goes under the main method. A sale with nothing paid now can therefore have no payments at
  // all.
  for (const auto& split : input.splits)
    if (split.amount > 0) payment(split.method, split.accountId, split.amount);
  if (panel.payingNow > 0) payment(input.method, input.accountId, panel.payingNow);
  request.discount = view.totals.saleDiscount;
  request.ppn = ppnTermsOf(in.kasir);
  // Caps the promotions so that together they do not exceed promoTotal. With a total of 10000 and
  // applied amounts of 7000 and 5000, the request gets 7000 and 3000; a later one would still be
  // listed, with 0.
  Rupiah promoLeft = view.totals.promoTotal;
  for (const auto& applied : view.promos.applied) {
    Rupiah amount = std::min(applied.amount, promoLeft);
    promoLeft -= amount;
    request.promos.push_back({applied.promoId, amount});
  }
  request.orderDate = orderDate;
  request.occurredAt = occurredAt;
  request.backdated = backdate.backdated;
  // An order gets a promise date and no pickup date; a direct sale gets the reverse. Without a
  // chosen date the promise falls five days from now.
  if (panel.isOrder) {
    request.promiseDate = input.promiseDate ? input.promiseDate : businessDate(nowInstant() + std::chrono::days(5));
  } else {
    request.pickedUpDate = orderDate;
  }

  Result<EnqueuedSale> written = writeOpenReplica(store_, [&](ReplicaTx& tx) { return enqueueSale(tx, request); });
  if (!written) {
    // The device is not ready to number sales yet (settings or slot missing): say why; anything else
    // is a failed save, and nothing was written either way.
    if (written.error().category == ErrorCategory::Unavailable)
      return fail(ErrorCategory::Unavailable, "Belum bisa mencetak nota — " + written.error().message);
    return fail(written.error().category, "Transaksi gagal disimpan.");
  }
  EnqueuedSale& saved = *written;
  // Done only after the sale is written, so a failed sale keeps its bill, and before clear(),
  // which drops the link used here.
  if (cart_.fromBill) {
    auto removed = writeOpenReplica(store_, [&](ReplicaTx& tx) { deleteOpenBill(tx, cart_.fromBill->id); });
    (void)removed;  // a bill left behind is only a reminder; the sale is saved
  }
  // Started without waiting, and its outcome is ignored: the sale is already in the replica, so
  // being offline does not fail the checkout.
  loop_.spawn(sync_.syncNow("sale"), [](CycleOutcome) {});

  CheckoutDone done;
  done.saleId = saved.sale["id"].get<std::string>();
  done.nota = saved.nota;
  done.message =
      fmt::format("{} {} tersimpan{}", panel.isOrder ? "Pesanan" : "Transaksi", saved.nota, panel.dp ? " (DP)" : "");
  if (panel.change && *panel.change > 0) done.change = panel.change;
  // True as soon as one payment above zero is in cash, so a 20000 cash split counts even when the
  // rest is paid another way.
  for (const auto& paid : request.payments) done.cashPaid = done.cashPaid || (paid.method == "CASH" && paid.amount > 0);
  // Comes last because the steps above still read the cart. It publishes the empty view and
  // schedules the removal of the draft.
  clear();
  return done;
}

}  // namespace lumbara
