/*
 * Fills the command table with the customer and payment account commands. Commands registered as
 * pure work on their arguments, apart from taking today's date from the clock when none is passed;
 * those registered with onLoop use the replica, the session or a writer. Most changes follow one
 * path: check the policy, check the form if there is one, then hand over to a writer that returns
 * a task. The handlers keep references to the store and the session, so both must outlive every
 * call, while the writers are kept alive by shared pointers copied into the handlers.
 */
#include "customers/customer_commands.hpp"
#include "contract/policies.hpp"

#include <memory>

#include "base/clock.hpp"
#include "contract/tables.hpp"
#include "customers/customer_online.hpp"
#include "customers/customer_outbox_kind.hpp"
#include "customers/customer_writes.hpp"
#include "customers/customers.hpp"
#include "session/permissions.hpp"
#include "shop/payment_accounts.hpp"

namespace lumbara {

namespace {

// Wraps an error in a task, so that a handler can return a refusal and a writer's task from the
// same lambda; with a deduced return type both must have the same type. The error is taken by
// value because the coroutine's frame then owns it, even if the task runs after the caller's copy
// is gone.
Task<Result<std::string>> refusedNow(Error error) { co_return std::unexpected(std::move(error)); }

// An empty result means the policy is granted; an Error means stop and return it. Callers
// therefore test `if (refused)`, which reads the other way round from can().
std::optional<Error> refusal(SessionManager& session, std::string_view policy) {
  if (can(session.state(), PolicyGateSpec{std::nullopt, std::string(policy)})) return std::nullopt;
  return Error(ErrorCategory::Forbidden, "Peran Anda tidak punya izin untuk ini.");
}

}  // namespace

void registerCustomerCommands(CommandTable& table, ReplicaStore& store, SessionManager& session, ApiClient& api,
                              SyncEngine& sync) {
  registerCustomerOutboxKind();
  auto writer = std::make_shared<CustomerWriter>(api, sync, store);

  table.pure("foldCustomerStats", {"sales"}, [](std::vector<Json> sales) {
    // Starts as an object so that an empty list of sales gives {} and not null.
    Json out = Json::object();
    for (const auto& [id, stats] : foldCustomerStats(sales))
      out[id] = {{"orderCount", stats.orderCount},
                 {"totalSpend", stats.totalSpend},
                 {"outstanding", stats.outstanding},
                 {"lastVisit", stats.lastVisit ? Json(*stats.lastVisit) : Json()}};
    return out;
  });
  // A question mark after a parameter name goes with a std::optional argument in the handler.
  // Passing `today` makes the result repeatable; leaving it out uses the current date.
  table.pure("customerFormProblems", {"form", "today?"}, [](CustomerForm form, std::optional<std::string> today) {
    Json problems = Json::object();
    for (const auto& [field, message] : customerFormProblems(form, today.value_or(todayISO())))
      problems[field] = message;
    return problems;
  });
  table.pure("receivableAgeBand", {"days"}, [](std::int64_t days) { return receivableAgeBand(days); });

  table.onLoop("loadCustomers", {"options?"}, [&store](std::optional<CustomersQuery> options) {
    return readOpenReplica(store, [&](ReplicaTx& tx) { return loadCustomers(tx, options.value_or(CustomersQuery())); });
  });
  table.pure("filterCustomerRows", {"rows", "filter", "lifetime?", "today?"},
             [](std::vector<CustomerRow> rows, CustomersFilter filter,
                std::optional<std::vector<CustomerLifetime>> lifetime, std::optional<std::string> today) {
               return filterCustomerRows(std::move(rows), filter, lifetime, today.value_or(todayISO()));
             });
  table.onLoop("loadAgentTierChoices", {},
               [&store] { return readOpenReplica(store, [](ReplicaTx& tx) { return loadAgentTierChoices(tx); }); });
  table.onLoop("loadCustomer", {"id"}, [&store](std::string id) {
    return readOpenReplica(store, [&](ReplicaTx& tx) { return loadCustomer(tx, id); });
  });
  table.onLoop("enqueueCustomer", {"customer"}, [&store, &session](CustomerInput customer) -> Result<Json> {
    // Checked before the write transaction opens, so a read-only session queues nothing.
    if (session.readOnly()) return fail(ErrorCategory::Forbidden, "Mode lihat saja");
    return writeOpenReplica(store, [&](ReplicaTx& tx) { return enqueueCustomer(tx, customer); });
  });
  // The front page's alerts, with the shop's own thresholds.
  auto threshold = [](ReplicaTx& tx, const char* key, std::int64_t fallback) {
    // The first settings row with an integer under the key decides. A missing key, null, text or a
    // fraction such as 14.5 is passed over. The value is held between 1 and 365: 0 becomes 1 and
    // 400 becomes 365.
    for (const Json& row : tx.all(tables::TENANT_SETTINGS))
      if (row.value(key, Json()).is_number_integer())
        return std::clamp<std::int64_t>(row[key].get<std::int64_t>(), 1, 365);
    // Reached when no row has a usable value; the fallback is returned as it is, without the
    // clamp.
    return fallback;
  };
  table.onLoop("loadOverdueReceivables", {}, [&store, threshold] {
    return readOpenReplica(store, [&](ReplicaTx& tx) {
      // The setting is read in the same transaction as the receivables, so both come from one
      // state of the replica. 30 days apply when the shop has set none.
      return overdueReceivables(tx, threshold(tx, "piutangAlertDays", 30), todayISO());
    });
  });
  table.onLoop("loadWaitingPaidOrders", {}, [&store, threshold] {
    return readOpenReplica(
        store, [&](ReplicaTx& tx) { return waitingPaidOrders(tx, threshold(tx, "pesananTungguDays", 7), todayISO()); });
  });

  table.onLoop("createCustomer", {"form"}, [writer, &session](CustomerForm form) {
    // The policy comes first, so someone without it gets the refusal and not remarks about the
    // form.
    if (auto refused = refusal(session, policy::MEMBER_LIST_CREATE)) return refusedNow(*refused);
    // Checked again here although customerFormProblems is a command of its own, since nothing
    // forces a caller to run that first. The date is the clock's, not one the caller supplies.
    auto problems = customerFormProblems(form, todayISO());
    // Only the first problem is reported, as a single error text; the customerFormProblems command
    // returns them all, by field.
    if (!problems.empty()) return refusedNow(Error(ErrorCategory::Invalid, problems.begin()->second));
    return writer->createCustomer(form);
  });
  table.onLoop("updateCustomer", {"id", "form"}, [writer, &session](std::string id, CustomerForm form) {
    if (auto refused = refusal(session, policy::MEMBER_LIST_UPDATE)) return refusedNow(*refused);
    auto problems = customerFormProblems(form, todayISO());
    if (!problems.empty()) return refusedNow(Error(ErrorCategory::Invalid, problems.begin()->second));
    return writer->updateCustomer(id, form);
  });
  table.onLoop("deleteCustomers", {"ids"}, [writer, &session](std::vector<std::string> ids) {
    if (auto refused = refusal(session, policy::MEMBER_LIST_DELETE)) return refusedNow(*refused);
    return writer->deleteCustomers(ids);
  });
  table.onLoop(
      "setCustomersActive", {"ids", "active"}, [writer, &session, &store](std::vector<std::string> ids, bool active) {
        // Switching customers on or off needs the same policy as editing them.
        if (auto refused = refusal(session, policy::MEMBER_LIST_UPDATE)) return refusedNow(*refused);
        // The writer wants whole rows and not ids, so the customers are loaded and cut down to
        // those asked for. With rows a, b, c and ids b, x, b, only one b remains: unknown ids drop
        // out silently and repeated ones count once. The order is that of loadCustomers, not of
        // the ids.
        auto rows = readOpenReplica(store, [&](ReplicaTx& tx) {
          std::vector<CustomerRow> found = loadCustomers(tx, CustomersQuery{true, false, std::nullopt});
          std::erase_if(found, [&](const CustomerRow& row) { return std::ranges::find(ids, row.id) == ids.end(); });
          return found;
        });
        // A failed read must end here, because the rows are dereferenced on the next line.
        if (!rows) return refusedNow(rows.error());
        return writer->setCustomersActive(*rows, active);
      });
  table.onLoop("loadCustomerStats", {}, [writer] { return writer->loadLifetimeStats(); });
  table.onLoop("createCustomerCategory", {"name"}, [writer, &session](std::string name) {
    // The three category commands share one policy, whether they create, rename or delete. The
    // name is passed on without a check at this point.
    if (auto refused = refusal(session, policy::MEMBER_CATEGORY_MANAGE)) return refusedNow(*refused);
    return writer->createCategory(name);
  });
  table.onLoop("renameCustomerCategory", {"id", "name"}, [writer, &session](std::string id, std::string name) {
    if (auto refused = refusal(session, policy::MEMBER_CATEGORY_MANAGE)) return refusedNow(*refused);
    return writer->renameCategory(id, name);
  });
  table.onLoop("deleteCustomerCategory", {"id"}, [writer, &session](std::string id) {
    if (auto refused = refusal(session, policy::MEMBER_CATEGORY_MANAGE)) return refusedNow(*refused);
    return writer->deleteCategory(id);
  });

  // Payment accounts: offered per method at every payment, managed from the settings.
  auto accounts = std::make_shared<PaymentAccountWriter>(api, sync);
  table.onLoop("loadPaymentAccounts", {"method?"}, [&store](std::optional<std::string> method) {
    return readOpenReplica(store, [&](ReplicaTx& tx) { return loadPaymentAccounts(tx, method); });
  });
  table.pure("paymentAccountProblem", {"form"}, [](PaymentAccountForm form) { return paymentAccountProblem(form); });
  // The shared gate of the three account commands: policy first, then the form. The form comes as
  // a pointer so that deletion, which has none, can pass nullptr and have only the policy checked.
  // The lambda is copied into each handler, but it still refers to the caller's session.
  auto checked = [&session](const PaymentAccountForm* form) -> std::optional<Error> {
    if (auto refused = refusal(session, policy::SETTING_REKENING_MANAGE)) return refused;
    if (form)
      if (auto problem = paymentAccountProblem(*form)) return Error(ErrorCategory::Invalid, *problem);
    return std::nullopt;
  };
  table.onLoop("createPaymentAccount", {"form"}, [accounts, checked](PaymentAccountForm form) {
    if (auto refused = checked(&form)) return refusedNow(*refused);
    return accounts->create(form);
  });
  table.onLoop("updatePaymentAccount", {"id", "form"}, [accounts, checked](std::string id, PaymentAccountForm form) {
    if (auto refused = checked(&form)) return refusedNow(*refused);
    return accounts->update(id, form);
  });
  table.onLoop("deletePaymentAccount", {"id"}, [accounts, checked](std::string id) {
    // No form to check, so only the policy can refuse here.
    if (auto refused = checked(nullptr)) return refusedNow(*refused);
    return accounts->remove(id);
  });
}

}  // namespace lumbara
