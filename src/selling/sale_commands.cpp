/*
 * Registers the commands that read a sale, compute its figures and change it. Payments, hand-overs
 * and returns are written to the local replica and sent by a later sync; edits, undo, cancel,
 * refund and delete go to the service through one shared SaleWriter. The service commands first
 * rebuild the sale's view from the replica and test the matching action flag, while the local ones
 * that answer with a message test policies and then the view. That message is built from the same
 * view.
 */
#include "selling/sale_commands.hpp"
#include "contract/policies.hpp"

#include <cmath>

#include <fmt/format.h>

#include "base/clock.hpp"
#include "base/id.hpp"
#include "base/money.hpp"
#include "base/number_format.hpp"
#include "base/text.hpp"
#include "contract/sale_money.hpp"
#include "contract/tables.hpp"
#include "selling/sale_action_set.hpp"
#include "selling/sale_actions.hpp"
#include "selling/sale_edit.hpp"
#include "selling/sale_online.hpp"
#include "selling/sale_returns.hpp"
#include "selling/sale_view.hpp"
#include "session/permissions.hpp"

namespace lumbara {

namespace {

// Wraps the policy check in a Result, so a command can leave through RETURN_IF_ERROR with its own
// refusal text.
Result<void> allowed(SessionManager& session, std::string_view policy, std::string_view refusal) {
  if (!can(session.state(), PolicyGateSpec{std::nullopt, std::string(policy)}))
    return fail(ErrorCategory::Forbidden, std::string(refusal));
  return {};
}

// The signed-in user's name, known before the store's users reach the device.
std::map<std::string, std::string> knownUsers(SessionManager& session) {
  // The name and the user id are taken from one copy of the state, so they belong to the same
  // session. Signed out or nameless gives an empty map.
  SessionState state = session.state();
  if (!state.session || state.name.empty()) return {};
  return {{state.session->userId, state.name}};
}

// Works without a catalog: when there is no snapshot, loadSale gets a null pointer instead of the
// rows. The snapshot must stay in scope until the read is over, because rows only points into it.
// An absent sale becomes a NotFound error here, so callers always hold a real view after
// ASSIGN_OR_RETURN.
Result<SaleView> currentView(ReplicaStore& store, CatalogCache& catalog, const std::string& saleId) {
  auto snapshot = catalog.current();
  const CatalogSnapshot* rows = snapshot ? snapshot->get() : nullptr;
  ASSIGN_OR_RETURN(auto view,
                   readOpenReplica(store, [&](ReplicaTx& tx) { return loadSale(tx, rows, saleId, todayISO()); }));
  if (!view) return fail(ErrorCategory::NotFound, "Nota ini tidak ada di perangkat ini.");
  return *view;
}

// Gives an early refusal the same Task type as thenSay, so a command that is not a coroutine
// itself can return either one. The error is taken by value because the coroutine must own it.
Task<Result<std::string>> refusedNow(Error error) { co_return std::unexpected(std::move(error)); }

// The service's write, then what the user is told when it went through.
Task<Result<std::string>> thenSay(Task<Result<void>> write, std::string message) {
  // Both parameters are held by value, so they outlive the command that made them while the write
  // is awaited. A failed write passes its error on unchanged and the message is dropped.
  Result<void> done = co_await std::move(write);
  if (!done) co_return std::unexpected(done.error());
  co_return message;
}

// Counts characters after trimming, with both limits included: for a least of 3, "  ab " has 2
// characters and is refused, 200 characters pass and 201 do not. The trimmed text is returned for
// callers that send it on.
Result<std::string> reasonWithin(const std::string& reason, std::size_t least, std::string_view problem) {
  std::string trimmed = trimmedText(reason);
  if (characterCount(trimmed) < least || characterCount(trimmed) > 200)
    return fail(ErrorCategory::Invalid, std::string(problem));
  return trimmed;
}

// The sale as stored here and the actions the user has on it; refused unless `allowed` holds.
Result<SaleView> offered(ReplicaStore& store, CatalogCache& catalog, SessionManager& session, const std::string& saleId,
                         bool SaleActionSet::*action, std::string_view refusal) {
  ASSIGN_OR_RETURN(SaleView view, currentView(store, catalog, saleId));
  // The pointer to member picks which flag is tested, so one helper serves update, undo, cancel,
  // refund, edit and delete. Only that flag is tested: a caller whose action can also be blocked
  // for now has to check the reason itself.
  if (!(saleActionsFor(view, session.state()).*action)) return fail(ErrorCategory::Forbidden, std::string(refusal));
  return view;
}

}  // namespace

// The commands keep references to the loop, store, session, sync, catalog and listeners, so these
// must live as long as the table can call them. The writer is shared instead, and the commands
// that copy the pointer keep it alive.
void registerSaleCommands(CommandTable& table, EventLoop& loop, ReplicaStore& store, SessionManager& session,
                          ApiClient& api, SyncEngine& sync, CatalogCache& catalog, SaleSavedListeners& saved) {
  auto writer = std::make_shared<SaleWriter>(api, sync);
  // Spawns a sync on the loop and drops its outcome. The command's answer therefore rests on the
  // local write alone, and a sync that fails does not turn a recorded payment into an error.
  auto push = [&loop, &sync] { loop.spawn(sync.syncNow("sale"), [](CycleOutcome) {}); };

  table.pure("saleTotal", {"sale"}, [](Json sale) { return saleTotal(sale); });
  table.pure("salePpn", {"sale"}, [](Json sale) { return salePpn(sale); });
  table.pure("saleDpp", {"sale"}, [](Json sale) { return saleDpp(sale); });
  table.pure("salePaidAmount", {"sale"}, [](Json sale) { return salePaidAmount(sale); });
  table.pure("saleStatus", {"sale"}, [](Json sale) { return saleStatus(sale); });
  table.pure("saleIsOrder", {"sale"}, [](Json sale) { return saleIsOrder(sale); });
  table.pure("saleOutstanding", {"sale"}, [](Json sale) { return saleOutstanding(sale); });
  table.pure("saleIsOpen", {"sale"}, [](Json sale) { return saleIsOpen(sale); });
  table.pure("paymentsInPayOrder", {"sale"}, [](Json sale) {
    // A sale that is not an object, or has no payments array, gives an empty list, and a payment
    // that does not decode is skipped. The object test comes first because value() needs an
    // object.
    std::vector<SalePayment> payments;
    if (sale.is_object() && sale.value("payments", Json()).is_array())
      for (const Json& payment : sale["payments"])
        if (auto decoded = fromJson<SalePayment>(payment)) payments.push_back(std::move(*decoded));
    return paymentsInPayOrder(std::move(payments), textField(sale, "occurredAt").value_or(""));
  });
  // An omitted today is filled in at each call, not at registration, so a program left running
  // past midnight uses the new day.
  table.pure("agingFor", {"sale", "today?"},
             [](Json sale, std::optional<std::string> today) { return agingFor(sale, today.value_or(todayISO())); });
  table.pure("relativeDayLabel", {"day", "today?"}, [](std::string day, std::optional<std::string> today) {
    return relativeDayLabel(day, today.value_or(todayISO()));
  });
  table.pure("returnableQtyOf", {"sale", "saleItemId"},
             [](Json sale, std::string saleItemId) { return returnableQtyOf(sale, saleItemId); });
  table.pure("returnCreditableOf", {"sale", "saleItemId"},
             [](Json sale, std::string saleItemId) { return returnCreditableOf(sale, saleItemId); });
  table.pure("returnLineDefaultAmount", {"sale", "saleItemId", "q"},
             [](Json sale, std::string saleItemId, double q) { return returnLineDefaultAmount(sale, saleItemId, q); });
  table.pure("returnRefundCap", {"sale", "credit"},
             [](Json sale, Rupiah credit) { return returnRefundCap(sale, credit); });

  // A failed catalog lookup does not stop the list; the rows are then null. An omitted query means
  // a default SalesQuery.
  table.onLoop("loadSales", {"query?"}, [&store, &catalog, &session](std::optional<SalesQuery> query) {
    auto snapshot = catalog.current();
    const CatalogSnapshot* rows = snapshot ? snapshot->get() : nullptr;
    auto names = knownUsers(session);
    return readOpenReplica(
        store, [&](ReplicaTx& tx) { return loadSales(tx, rows, query.value_or(SalesQuery()), todayISO(), names); });
  });
  table.onLoop("loadSalesHeadline", {}, [&store, &catalog, &session] {
    auto snapshot = catalog.current();
    const CatalogSnapshot* rows = snapshot ? snapshot->get() : nullptr;
    auto names = knownUsers(session);
    // Read once, so the list and the headline made from it use the same day even when midnight
    // falls between them. The query is the default one, whatever the list on screen is asked for.
    std::string today = todayISO();
    return readOpenReplica(
        store, [&](ReplicaTx& tx) { return salesHeadlineOf(loadSales(tx, rows, SalesQuery(), today, names), today); });
  });
  // A sale that is not on the device comes back as an empty value, where currentView would make it
  // an error.
  table.onLoop("loadSale", {"id"}, [&store, &catalog, &session](std::string id) {
    auto snapshot = catalog.current();
    const CatalogSnapshot* rows = snapshot ? snapshot->get() : nullptr;
    auto names = knownUsers(session);
    return readOpenReplica(store, [&](ReplicaTx& tx) { return loadSale(tx, rows, id, todayISO(), names); });
  });

  table.onLoop(
      "recordSalePayment", {"saleId", "form"},
      [&store, &session, &catalog, &saved, push](std::string saleId, PaymentForm form) -> Result<std::string> {
        RETURN_IF_ERROR(allowed(session, policy::SALE_PAYMENT_CREATE, "Peran Anda tidak boleh mencatat pembayaran."));
        ASSIGN_OR_RETURN(SaleView view, currentView(store, catalog, saleId));
        // Settled sales stop here, so paymentFromForm gets a positive remainder and its "Melebihi
        // sisa tagihan" is kept for amounts that are really too high.
        if (view.canceled || view.outstanding <= 0)
          return fail(ErrorCategory::Conflict, "Nota ini tidak punya sisa tagihan.");
        SessionState state = session.state();
        ASSIGN_OR_RETURN(PaymentDraft draft, paymentFromForm(form, view.outstanding, view.orderDate, todayISO(),
                                                             state.session ? state.session->userId : std::string()));
        auto written = writeOpenReplica(store, [&](ReplicaTx& tx) { return enqueueSalePayment(tx, saleId, draft); });
        // The transaction loads the sale again and may refuse it as missing or canceled; those
        // errors are also reported as this one storage failure.
        if (!written) return fail(ErrorCategory::Storage, "Pembayaran gagal dicatat.");
        push();
        // Listeners are told only after the payment is stored. The third value is true for CASH
        // and false for other methods, since paymentFromForm has already refused an amount of 0.
        saved.notify("[sale]", "a listener of saved payments threw",
                     SaleSaved{saleId, 0, draft.method == "CASH" && draft.amount > 0, false});
        return fmt::format("Pembayaran {} dicatat", formatIDR(draft.amount));
      });
  table.onLoop(
      "handOverSale", {"saleId"}, [&store, &session, &catalog, push](std::string saleId) -> Result<std::string> {
        RETURN_IF_ERROR(allowed(session, policy::SALE_PICKUP_CREATE, "Peran Anda tidak boleh menyerahkan barang."));
        ASSIGN_OR_RETURN(SaleView view, currentView(store, catalog, saleId));
        if (view.canceled) return fail(ErrorCategory::Conflict, "Nota ini sudah dibatalkan.");
        // The refusal has to come from here: enqueueSalePickup would accept a second hand-over,
        // keep the first date and queue another event.
        if (view.pickedUpDate) return fail(ErrorCategory::Conflict, "Barangnya sudah diambil.");
        // The pickup policy alone is enough once nothing is owed. With 30000 outstanding the user
        // needs the unpaid policy as well.
        if (view.outstanding > 0 &&
            !can(session.state(),
                 PolicyGateSpec{std::nullopt, std::string(policy::SALE_LIST_UPDATE_FULFILLMENT_UNPAID)}))
          return fail(ErrorCategory::Forbidden,
                      "Kurang dari sisa — serahkan barang sebelum lunas perlu izin pemilik toko.");
        std::string today = todayISO();
        auto written = writeOpenReplica(store, [&](ReplicaTx& tx) { return enqueueSalePickup(tx, saleId, today); });
        if (!written) return fail(ErrorCategory::Storage, "Gagal menandai pengambilan.");
        push();
        return fmt::format("Nota {} ditandai sudah diambil", view.nota);
      });
  // Uses the same view and the same function as offered, so the actions shown match the ones the
  // service commands will accept while the sale and the session stay unchanged.
  table.onLoop("loadSaleActions", {"saleId"},
               [&store, &catalog, &session](std::string saleId) -> Result<SaleActionSet> {
                 ASSIGN_OR_RETURN(SaleView view, currentView(store, catalog, saleId));
                 return saleActionsFor(view, session.state());
               });

  table.onLoop("updateSale", {"saleId", "changes"},
               [writer, &store, &catalog, &session](std::string saleId, SaleChanges changes) {
                 auto view = offered(store, catalog, session, saleId, &SaleActionSet::update,
                                     "Peran Anda tidak boleh mengubah nota ini.");
                 if (!view) return refusedNow(view.error());
                 // The view serves the check and supplies the nota for the message; the changes go
                 // to the writer as they came.
                 return thenSay(writer->updateSale(saleId, changes), fmt::format("Nota {} diperbarui", view->nota));
               });
  table.onLoop("undoSalePickup", {"saleId"}, [writer, &store, &catalog, &session](std::string saleId) {
    auto view = offered(store, catalog, session, saleId, &SaleActionSet::undoPickup,
                        "Pengambilan nota ini tidak bisa diurungkan.");
    if (!view) return refusedNow(view.error());
    // undoPickup stays true while the hand-over is still queued, so offered lets the call through
    // and this test must stop it. The service has not yet received the pickup it would be asked to
    // undo.
    if (view->pickupQueued)
      return refusedNow(Error(ErrorCategory::OutstandingWork,
                              "Penandaan pengambilan belum terkirim ke server — tunggu sinkronisasi selesai."));
    return thenSay(writer->undoSalePickup(saleId), fmt::format("Pengambilan nota {} diurungkan", view->nota));
  });
  table.onLoop(
      "cancelSale", {"saleId", "input"}, [writer, &store, &catalog, &session](std::string saleId, CancelInput input) {
        auto view = offered(store, catalog, session, saleId, &SaleActionSet::cancel,
                            "Hanya pemilik toko atau kasir nota ini yang boleh membatalkannya.");
        if (!view) return refusedNow(view.error());
        auto reason = reasonWithin(input.reason, 1, "Alasan wajib diisi (maks 200 karakter)");
        if (!reason) return refusedNow(reason.error());
        // Zero is allowed, for a cancel that gives nothing back. With 20000 paid, 0 to 20000 pass
        // and 20001 is refused; a negative paidAmount counts as 0, here and in the message.
        if (input.refundAmount < 0 || input.refundAmount > std::max<Rupiah>(view->paidAmount, 0))
          return refusedNow(Error(
              ErrorCategory::Invalid,
              fmt::format("Melebihi uang yang sudah diterima ({})", formatIDR(std::max<Rupiah>(view->paidAmount, 0)))));
        return thenSay(writer->cancelSale(saleId, input), fmt::format("Nota {} dibatalkan", view->nota));
      });
  table.onLoop("refundCanceledSale", {"saleId", "input"},
               [writer, &store, &catalog, &session](std::string saleId, LaterRefundInput input) {
                 auto view = offered(store, catalog, session, saleId, &SaleActionSet::refund,
                                     "Uang nota ini tidak bisa dikembalikan di sini.");
                 if (!view) return refusedNow(view.error());
                 // Unlike the refund given with a cancel, this one must be at least 1, since the
                 // refund is all the command does. The upper limit is what the view still shows as
                 // paid.
                 if (input.amount < 1) return refusedNow(Error(ErrorCategory::Invalid, "Isi jumlah yang dikembalikan"));
                 if (input.amount > view->paidAmount)
                   return refusedNow(Error(ErrorCategory::Invalid, fmt::format("Melebihi uang yang masih di toko ({})",
                                                                               formatIDR(view->paidAmount))));
                 // Spaces around the note do not count towards the 200, and a missing note passes.
                 if (input.note && characterCount(trimmedText(*input.note)) > 200)
                   return refusedNow(Error(ErrorCategory::Invalid, "Catatan maksimal 200 karakter"));
                 // Only an empty id is replaced, so a caller that retries can send the same id
                 // again.
                 if (input.id.empty()) input.id = newId();
                 return thenSay(writer->refundCanceledSale(saleId, input),
                                fmt::format("Pengembalian {} dicatat", formatIDR(input.amount)));
               });
  // Kept as a named lambda because two commands end in it: editSaleLines with a ready body and
  // saveSaleEdit with one made from a draft. Both thus pass the same checks.
  auto editLines = [writer, &store, &catalog, &session](std::string saleId, Json body) {
    auto view = offered(store, catalog, session, saleId, &SaleActionSet::editLines, "Isi nota ini tidak bisa diubah.");
    if (!view) return refusedNow(view.error());
    // The reason is separate from the flag that offered tested, so it is looked up here. An
    // owner's sale with sync "pending", for example, gives "Menunggu nota tersinkron".
    if (auto blocked = saleActionsFor(*view, session.state()).editLinesBlocked)
      return refusedNow(Error(ErrorCategory::OutstandingWork, *blocked));
    return thenSay(writer->editSaleLines(saleId, std::move(body)), fmt::format("Isi nota {} diperbarui", view->nota));
  };
  table.onLoop("editSaleLines", {"saleId", "body"}, editLines);
  // The order-contents editor ("Ubah isi"): its draft, figures, new lines and save.
  table.onLoop("loadSaleEditDraft", {"saleId"}, [&store, &catalog](std::string saleId) -> Result<SaleEditDraft> {
    auto snapshot = catalog.current();
    const CatalogSnapshot* rows = snapshot ? snapshot->get() : nullptr;
    return readOpenReplica(store, [&](ReplicaTx& tx) -> Result<SaleEditDraft> {
      auto sale = tx.get(tables::SALES, saleId);
      if (!sale) return fail(ErrorCategory::NotFound, "Nota ini tidak ada di perangkat ini.");
      // Deleted promo rows can still be in the table with deletedAt set, so only those where it is
      // null or absent are handed to the draft.
      std::vector<Json> attributions;
      for (Json& row : tx.where(tables::SALE_PROMOS, "saleId", saleId))
        if (row.value("deletedAt", Json()).is_null()) attributions.push_back(std::move(row));
      return saleEditDraftOf(*sale, attributions, rows);
    });
  });
  table.pure("saleEditSummaryOf", {"draft"}, [](SaleEditDraft draft) { return saleEditSummaryOf(draft); });
  // A new line is built from its catalog row, so a failed catalog is an error here, unlike in the
  // sale reads. An unknown item is not an error and gives an empty value.
  table.onLoop("saleEditLineFor", {"itemId"}, [&catalog](std::string itemId) -> Result<std::optional<SaleEditLine>> {
    ASSIGN_OR_RETURN(auto snapshot, catalog.current());
    const CatalogRow* row = snapshot->row(itemId);
    if (!row) return std::optional<SaleEditLine>();
    return saleEditLineFor(*row);
  });
  table.onLoop("saleEditWithOptions", {"line", "optionIds"},
               [&catalog](SaleEditLine line, std::vector<std::string> optionIds) -> Result<SaleEditLine> {
                 ASSIGN_OR_RETURN(auto snapshot, catalog.current());
                 const CatalogRow* row = snapshot->row(line.itemId);
                 // The line is already in the draft, so an item gone from the catalog is reported
                 // instead of returning an empty value as saleEditLineFor does.
                 if (!row) return fail(ErrorCategory::NotFound, "Barang ini tidak ada lagi di katalog.");
                 return saleEditWithOptions(std::move(line), *row, optionIds);
               });
  table.onLoop("saleEditSearch", {"query"}, [&catalog](std::string query) -> Result<std::vector<SaleEditLine>> {
    ASSIGN_OR_RETURN(auto snapshot, catalog.current());
    return saleEditSearch(*snapshot, query, 8);
  });
  table.onLoop("saveSaleEdit", {"draft"}, [editLines](SaleEditDraft draft) {
    // The draft's own problem is checked before the store is read. It comes from the same summary
    // the editor asks for, so the refusal repeats what the editor can already show.
    SaleEditSummary summary = saleEditSummaryOf(draft);
    if (summary.problem) return refusedNow(Error(ErrorCategory::Invalid, *summary.problem));
    return editLines(draft.saleId, saleEditBody(draft));
  });
  table.onLoop(
      "deleteCanceledSale", {"saleId", "reason"},
      [writer, &store, &catalog, &session](std::string saleId, std::string reason) {
        auto view = offered(store, catalog, session, saleId, &SaleActionSet::remove, "Nota ini tidak bisa dihapus.");
        if (!view) return refusedNow(view.error());
        // Asks for at least 3 characters where a cancel asks for 1. The trimmed text is what goes
        // to the writer.
        auto trimmed = reasonWithin(reason, 3, "Alasan 3–200 karakter");
        if (!trimmed) return refusedNow(trimmed.error());
        return thenSay(writer->deleteCanceledSale(saleId, *trimmed), fmt::format("Nota {} dihapus", view->nota));
      });

  // Queues the return with the input as given, userId and returnDate included, and does not call
  // push. recordSaleReturn fills in both and pushes.
  table.onLoop("enqueueSaleReturn", {"saleId", "input"},
               [&store, &session](std::string saleId, ReturnInput input) -> Result<RecordedReturn> {
                 if (session.readOnly()) return fail(ErrorCategory::Forbidden, "Mode lihat saja");
                 return writeOpenReplica(store, [&](ReplicaTx& tx) { return enqueueSaleReturn(tx, saleId, input); });
               });
  // The return dialog's save: who records it, then the push.
  table.onLoop(
      "recordSaleReturn", {"saleId", "input"},
      [&store, &session, &catalog, push](std::string saleId, ReturnInput input) -> Result<std::string> {
        RETURN_IF_ERROR(allowed(session, policy::SALE_RETURN_CREATE, "Peran Anda tidak boleh mencatat retur."));
        if (session.readOnly()) return fail(ErrorCategory::Forbidden, "Mode lihat saja");
        ASSIGN_OR_RETURN(SaleView view, currentView(store, catalog, saleId));
        SessionState state = session.state();
        // The signed-in user and today's date replace whatever the dialog sent. Without a session
        // the given userId stays.
        if (state.session) input.userId = state.session->userId;
        input.returnDate = todayISO();
        auto written = writeOpenReplica(store, [&](ReplicaTx& tx) { return enqueueSaleReturn(tx, saleId, input); });
        // Passes the error on as it is, so the user sees why enqueueSaleReturn refused the return,
        // not a general storage message.
        if (!written) return std::unexpected(written.error());
        push();
        return fmt::format("Retur nota {} dicatat", view.nota);
      });
  // "Lunasi & serahkan barang": the payment, then the hand-over, in one local transaction.
  table.onLoop(
      "payAndHandOver", {"saleId", "form"},
      [&store, &session, &catalog, push](std::string saleId, PaymentForm form) -> Result<std::string> {
        // Both policies are tested before the sale is read, because the command does the work of
        // both actions.
        RETURN_IF_ERROR(allowed(session, policy::SALE_PICKUP_CREATE, "Peran Anda tidak boleh menyerahkan barang."));
        RETURN_IF_ERROR(allowed(session, policy::SALE_PAYMENT_CREATE, "Peran Anda tidak boleh mencatat pembayaran."));
        ASSIGN_OR_RETURN(SaleView view, currentView(store, catalog, saleId));
        if (view.canceled) return fail(ErrorCategory::Conflict, "Nota ini sudah dibatalkan.");
        if (view.pickedUpDate) return fail(ErrorCategory::Conflict, "Barangnya sudah diambil.");
        SessionState state = session.state();
        // Serves only sales that still owe something: with 0 outstanding, an amount of 0 is
        // refused as empty and 1 as too much. A settled sale goes through handOverSale.
        ASSIGN_OR_RETURN(PaymentDraft draft, paymentFromForm(form, view.outstanding, view.orderDate, todayISO(),
                                                             state.session ? state.session->userId : std::string()));
        // With 30000 owed, paying 30000 needs no further permission; paying 20000 leaves 10000
        // open and needs the unpaid policy.
        if (draft.amount < view.outstanding &&
            !can(state, PolicyGateSpec{std::nullopt, std::string(policy::SALE_LIST_UPDATE_FULFILLMENT_UNPAID)}))
          return fail(ErrorCategory::Forbidden,
                      "Kurang dari sisa — serahkan barang sebelum lunas perlu izin pemilik toko.");
        std::string today = todayISO();
        // enqueueSalePickup loads the sale again through the same transaction, so the row it puts
        // back includes the payment just added. An error in either step is returned to
        // writeOpenReplica, and the hand-over is not tried after a failed payment.
        auto written = writeOpenReplica(store, [&](ReplicaTx& tx) -> Result<void> {
          RETURN_IF_ERROR(enqueueSalePayment(tx, saleId, draft));
          RETURN_IF_ERROR(enqueueSalePickup(tx, saleId, today));
          return {};
        });
        if (!written) return fail(ErrorCategory::Storage, "Gagal menandai pengambilan.");
        push();
        // The view was read before the payment, so its outstanding is still the old remainder and
        // can be compared with the amount paid.
        if (draft.amount < view.outstanding) return fmt::format("Nota {} ditandai sudah diambil", view.nota);
        return fmt::format("Nota {} lunas dan ditandai sudah diambil", view.nota);
      });
  // What the hand-over dialog says while the amount is short of the remainder.
  table.pure(
      "handOverShortfall", {"remaining", "amount"}, [](Rupiah remaining, double amount) -> std::optional<std::string> {
        // Rounds and clamps as paymentFromForm does, so the dialog and the save judge the same
        // amount. With 30000 remaining, 20000 reports 10000 short; NaN counts as 0 and reports the
        // full 30000. Paying enough or too much gives no text.
        Rupiah paid = std::isfinite(amount) ? std::max<Rupiah>(static_cast<Rupiah>(roundHalfUp(amount)), 0) : 0;
        if (paid >= remaining) return std::nullopt;
        return fmt::format("Kurang {} — sisanya menjadi piutang saat barang diserahkan.", formatIDR(remaining - paid));
      });
  // Takes a finished draft, so none of the form's checks run here, and push is not called.
  table.onLoop("enqueueSalePayment", {"saleId", "payment"}, [&store](std::string saleId, PaymentDraft payment) {
    return writeOpenReplica(store, [&](ReplicaTx& tx) { return enqueueSalePayment(tx, saleId, payment); });
  });
  // An omitted date becomes the day of the call. A date already stored on the sale is not
  // replaced.
  table.onLoop("enqueueSalePickup", {"saleId", "date?"}, [&store](std::string saleId, std::optional<std::string> date) {
    return writeOpenReplica(store,
                            [&](ReplicaTx& tx) { return enqueueSalePickup(tx, saleId, date.value_or(todayISO())); });
  });
}

}  // namespace lumbara
