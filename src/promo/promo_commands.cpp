/*
 * Registers the promo commands under their names and connects each to the function that does the
 * work. The pure ones calculate from their arguments alone or with the current time, without store
 * or session. The reading ones open a read on the replica that is open at the moment of the call.
 * The four writing ones go through one permission gate before their request to the service is
 * awaited.
 */
#include "promo/promo_commands.hpp"
#include "contract/policies.hpp"

#include <algorithm>

#include "contract/tables.hpp"
#include "promo/promo_engine.hpp"
#include "promo/promo_store.hpp"
#include "session/permissions.hpp"
#include "store/stored_rows.hpp"

namespace lumbara {

namespace {

inline constexpr std::string_view NO_PROMO_PERMISSION = "Perlu izin untuk mengubah promo";

// Accepts a date text or milliseconds since the epoch. A text that cannot be parsed is no error:
// it falls through and gives the current time, just as null does.
Instant instantFrom(const Json& value) {
  if (value.is_string())
    if (auto parsed = parseInstant(value.get<std::string>())) return *parsed;
  if (value.is_number()) return Instant(std::chrono::milliseconds(value.get<std::int64_t>()));
  return nowInstant();
}

// Reads the session state on each call, so a permission gained or lost after registration counts
// at once.
Result<void> mayWritePromos(SessionManager& session) {
  if (!can(session.state(), PolicyGateSpec{std::nullopt, std::string(policy::PROMO_LIST_WRITE)}))
    return fail(ErrorCategory::Forbidden, std::string(NO_PROMO_PERMISSION));
  return {};
}

// The permission is checked before anything is sent; the service checks it again.
template <class T>
Task<Result<T>> ifAllowed(SessionManager& session, Task<Result<T>> write) {
  // The write arrives as a task that has been created but not awaited. The gate holds only as long
  // as such a task does nothing until the co_await below. On refusal it is dropped without being
  // awaited.
  if (auto allowed = mayWritePromos(session); !allowed) co_return std::unexpected(allowed.error());
  Result<T> done = co_await std::move(write);
  co_return done;
}

}  // namespace

// The handlers keep references to the store, client, sync engine and session, so these must
// outlive the table.
void registerPromoCommands(CommandTable& table, ReplicaStore& store, ApiClient& api, SyncEngine& sync,
                           SessionManager& session) {
  table.pure("promoStatus", {"promo", "instant"},
             [](Promo promo, Json instant) { return promoStatus(promo, instantFrom(instant)); });
  // The names stand in the same order as the lambda's parameters, so both must be changed
  // together.
  table.pure("evaluateWithKategori", {"promotions", "entries", "chosenIds", "declinedIds", "context"},
             [](std::vector<Promo> promotions, std::vector<PromoEntry> entries, std::vector<std::string> chosenIds,
                std::vector<std::string> declinedIds, Json context) {
               return evaluateWithKategori(promotions, entries, chosenIds, declinedIds, promoContextFrom(context));
             });
  table.pure("promoTotal", {"applied"}, [](std::vector<AppliedPromo> applied) { return promoTotal(applied); });
  // A question mark marks an argument the caller may leave out. It pairs with an optional
  // parameter, and a missing list is treated as an empty one.
  table.pure("plainSummary", {"promo", "categories?", "brands?", "customerCategories?"},
             [](Promo promo, std::optional<std::vector<NamedRef>> categories,
                std::optional<std::vector<NamedRef>> brands, std::optional<std::vector<NamedRef>> customerCategories) {
               return plainSummary(promo, categories.value_or(std::vector<NamedRef>()),
                                   brands.value_or(std::vector<NamedRef>()),
                                   customerCategories.value_or(std::vector<NamedRef>()));
             });
  table.pure("validatePromo", {"draft"}, [](PromoDraft draft) { return validatePromo(draft); });
  table.pure("buildPromo", {"draft"}, [](PromoDraft draft) { return buildPromo(draft); });
  table.pure("promoDraftOf", {"promo"}, [](Promo promo) { return promoDraftOf(promo); });
  table.pure("duplicatePromoDraft", {"promo"}, [](Promo promo) { return duplicatePromoDraft(promo); });

  table.onLoop("loadPromos", {},
               [&store] { return readOpenReplica(store, [](ReplicaTx& tx) { return loadPromos(tx); }); });
  // A fresh editor: a basket discount running from today for 30 days.
  table.onLoop("newPromoDraft", {}, [] {
    PromoDraft draft;
    // The time is read once for both days. Two readings around midnight could set the days 31
    // apart. From 5 December the end day is 4 January.
    Instant now = nowInstant();
    draft.startDay = businessDate(now);
    draft.endDay = businessDate(now + std::chrono::days(30));
    return draft;
  });
  table.onLoop("loadCustomerCategories", {}, [&store] {
    return readOpenReplica(store, [](ReplicaTx& tx) {
      std::vector<NamedRef> out;
      // Deleted rows stay in the table with deletedAt set and are passed over. A row that cannot
      // be read as a NamedRef is left out too, so one bad row does not fail the whole list.
      for (const Json& row : tx.all(tables::CUSTOMER_CATEGORIES))
        if (row.value("deletedAt", Json()).is_null())
          if (auto ref = storedRow<NamedRef>(tables::CUSTOMER_CATEGORIES, row)) out.push_back(std::move(*ref));
      std::ranges::sort(out, {}, &NamedRef::name);
      return out;
    });
  });
  table.onLoop("loadPromoCards", {}, [&store] {
    // The current time is taken inside the read on each call. Taken at registration, it would
    // freeze the promos' state at startup.
    return readOpenReplica(store, [](ReplicaTx& tx) { return loadPromoCards(tx, nowInstant()); });
  });
  table.onLoop("listPromos", {"query"}, [&store](PromoListQuery query) {
    return readOpenReplica(store, [&](ReplicaTx& tx) { return listPromos(tx, query, nowInstant()); });
  });
  table.onLoop("loadPromoUsage", {"fromDay", "toDay"}, [&store](std::string fromDay, std::string toDay) {
    return readOpenReplica(store, [&](ReplicaTx& tx) { return loadPromoUsage(tx, fromDay, toDay); });
  });
  // The draft is moved into the task because the task outlives this lambda's own parameters.
  table.onLoop("createPromo", {"draft"},
               [&](PromoDraft draft) { return ifAllowed(session, createPromo(api, sync, std::move(draft))); });
  table.onLoop("updatePromo", {"id", "draft"}, [&](std::string id, PromoDraft draft) {
    return ifAllowed(session, updatePromo(api, sync, std::move(id), std::move(draft)));
  });
  // Takes the whole promo, not just its id as deletion does, together with the wanted state. A
  // repeated call therefore asks for the same state and does not flip it back.
  table.onLoop("setPromoActive", {"promo", "isActive"}, [&](Promo promo, bool isActive) {
    return ifAllowed(session, setPromoActive(api, sync, std::move(promo), isActive));
  });
  table.onLoop("deletePromo", {"id"},
               [&](std::string id) { return ifAllowed(session, deletePromo(api, sync, std::move(id))); });
}

}  // namespace lumbara
