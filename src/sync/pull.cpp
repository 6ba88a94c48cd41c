/*
 * Brings the service's rows into the local replica. A round builds its query from the stored
 * cursors, fetches an answer, checks its tenant and data generation, and writes rows and cursors
 * in one transaction, so a cursor does not get ahead of its rows. `pullAll` repeats rounds while
 * the service reports more, and `backfillSales` walks older sales with a cursor of its own. Both
 * apply answers through `applyPullResponse`. App gate notices go to subscribers only after an
 * answer was applied.
 */
#include "sync/pull.hpp"

#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>

#include "base/clock.hpp"
#include "base/diagnostics.hpp"
#include "contract/service_contract.hpp"
#include "contract/tables.hpp"
#include "contract/token_claims.hpp"
#include "store/form_drafts.hpp"
#include "store/replica_meta.hpp"
#include "sync/pull_state.hpp"

namespace lumbara {

namespace {

// Used on both sides of a request: `fromToken` tells a token of the wrong tenant, found before
// sending, from an answer holding another tenant's rows.
std::unexpected<Error> tenantMismatch(const std::string& expected, const std::string& received, bool fromToken) {
  std::string message =
      fromToken
          ? fmt::format("pull would be sent under tenant {}, but this replica is pinned to {}", received, expected)
          : fmt::format("pull answered for tenant {}, but this replica is pinned to {}", received, expected);
  return fail(ErrorCategory::Conflict, std::move(message),
              Json{{"type", "TenantMismatchError"},
                   {"expected", expected},
                   {"received", received},
                   {"source", fromToken ? "token" : "response"}});
}

// Ends a loop that would otherwise repeat the same request: more rows are promised, but neither
// rows nor cursors moved.
std::unexpected<Error> pullStalled(std::int64_t round) {
  return fail(ErrorCategory::Internal,
              fmt::format("pull round {} advanced nothing but reported more rows waiting", round),
              Json{{"type", "PullStalledError"}, {"round", round}});
}

// An answer of the wrong shape is reported like a retryable server error. Status 0 stands in
// because no HTTP status describes it.
std::unexpected<Error> unreadableAnswer() {
  return fail(ErrorCategory::Unavailable, std::string(PULL_UNREADABLE),
              Json{{"type", "ApiServerError"}, {"status", 0}, {"kind", "server"}, {"retryable", true}});
}

std::unexpected<Error> aborted() {
  return fail(ErrorCategory::Canceled, "Permintaan dibatalkan", Json{{"type", "ApiAbortError"}});
}

// A failed read and a replica without a pin both give nullopt, which callers take as no tenant to
// compare with.
std::optional<std::string> replicaTenant(Replica& replica) {
  auto pinned = replica.read([](ReplicaTx& tx) { return getTenantPin(tx); });
  return pinned ? *pinned : std::nullopt;
}

bool isNonEmptyText(const Json& value) { return value.is_string() && !value.get_ref<const std::string&>().empty(); }
// `field` of an object is exactly true.
bool isTrue(const Json& object, const char* field) {
  // A missing field, the text "true" or the number 1 all count as false. The type is tested before
  // `get<bool>`, which throws on other types.
  return object.is_object() && object.contains(field) && object[field].is_boolean() && object[field].get<bool>();
}

// The query of one round: stored cursors (of the requested tables only), the cost flag, the tables.
Result<std::vector<std::pair<std::string, Json>>> roundQuery(Replica& replica, const PullOptions& options) {
  // Cursors and cost flag are read in one transaction, so they describe the same state of the
  // replica.
  return replica.read([&](ReplicaTx& tx) {
    Json stored = getPullCursors(tx);
    Json cursors = Json::object();
    for (auto table : tables::PULL_TABLES) {
      std::string key(table);
      if (!options.tables.empty() &&
          std::find(options.tables.begin(), options.tables.end(), key) == options.tables.end())
        continue;
      // A table without a usable cursor is left out of the map rather than sent as empty.
      if (stored.contains(key) && isNonEmptyText(stored[key])) cursors[key] = stored[key];
    }
    std::vector<std::pair<std::string, Json>> query;
    // The map travels as JSON text in a single query parameter, and is omitted when there is
    // nothing to continue from.
    if (!cursors.empty()) query.emplace_back("cursors", cursors.dump());
    std::optional<bool> costSeen = getPullCostVisible(tx);
    // With no flag stored, an existing stock movement cursor is taken to mean that costs were
    // visible when those rows came in. With neither, `costSeen` is not sent at all.
    if (!costSeen && stored.contains(std::string(tables::STOCK_MOVEMENTS))) costSeen = true;
    if (costSeen) query.emplace_back("costSeen", *costSeen ? "1" : "0");
    if (!options.tables.empty()) {
      std::string list;
      // The tables {a, b} become "a,b".
      for (const auto& table : options.tables) list += (list.empty() ? "" : ",") + table;
      query.emplace_back("tables", list);
    }
    if (options.limit) query.emplace_back("limit", *options.limit);
    if (options.maxRows) query.emplace_back("maxRows", *options.maxRows);
    return query;
  });
}

}  // namespace

bool isPullTableKey(std::string_view key) { return tables::isPullTableKey(key); }

Result<ApplyResult> applyPullResponse(Replica& replica, const Json& answer, const ApplyOptions& options) {
  if (!answer.is_object()) return unreadableAnswer();
  // The caller's tenant wins over the pin.
  std::optional<std::string> expected = options.expectTenantId ? options.expectTenantId : replicaTenant(replica);
  // The conditional yields a copy, and binding it to the reference keeps it alive until the
  // function returns. `present` and `stores` below hold pointers into it.
  const Json& tablesAnswer = answer.contains("tables") && answer["tables"].is_object() ? answer["tables"] : Json();

  // The answer's store and data generation, before anything is written.
  std::optional<std::int64_t> servedEpoch;
  if (tablesAnswer.contains(std::string(tables::TENANT_SETTINGS))) {
    const Json& entry = tablesAnswer[std::string(tables::TENANT_SETTINGS)];
    if (entry.is_object() && entry.contains("rows") && entry["rows"].is_array())
      for (const auto& row : entry["rows"]) {
        if (!row.is_object()) continue;
        // One row of another tenant refuses the whole answer, before the write transaction opens.
        if (row.contains("tenantId") && row["tenantId"].is_string() && expected &&
            row["tenantId"].get<std::string>() != *expected)
          return tenantMismatch(*expected, row["tenantId"].get<std::string>(), false);
        // If several rows carry an integer generation, the last one counts.
        if (row.contains("replicaEpoch") && row["replicaEpoch"].is_number_integer())
          servedEpoch = row["replicaEpoch"].get<std::int64_t>();
      }
  }

  // The pulled tables present in the answer, in its order.
  std::vector<std::pair<std::string, const Json*>> present;
  if (tablesAnswer.is_object())
    for (const auto& [key, entry] : tablesAnswer.items()) {
      // A table this build does not know is skipped with a warning, so the tables it does know
      // still get applied.
      if (!isPullTableKey(key)) {
        diag::warn("[sync/pull]", "ignoring unknown table \"{}\"", key);
        continue;
      }
      if (entry.is_object() && !entry.empty()) present.emplace_back(key, &entry);
    }

  auto result = replica.write([&](ReplicaTx& tx) -> Result<ApplyResult> {
    if (servedEpoch) {
      // Compared before anything is written. A replica holding no generation accepts the served
      // one and stores it further down.
      auto held = getReplicaEpoch(tx);
      if (held && *held != *servedEpoch)
        return fail(ErrorCategory::Conflict,
                    fmt::format("replica generation {} is stale — server is on {}", *held, *servedEpoch),
                    Json{{"type", "ReplicaEpochError"}, {"held", *held}, {"served", *servedEpoch}});
    }
    setPullWindow(tx, answer.value("windowDays", Json()), answer.value("windowFrom", Json()));
    // The account pulling may not see costs (another account signed in, or the permission was taken
    // away): the costs this copy holds from before go, so nothing on the device shows them.
    if (answer.value("costVisible", Json()) == Json(false) && getPullCostVisible(tx) != false) {
      // Rows are taken by value because each is changed before it is put back. Those whose cost is
      // already null are not rewritten.
      for (Json row : tx.all(tables::STOCK_MOVEMENTS))
        if (!row.value("unitCost", Json()).is_null()) {
          row["unitCost"] = nullptr;
          tx.put(tables::STOCK_MOVEMENTS, row);
        }
      setPullCostVisible(tx, false);
    }
    ApplyResult applied;
    Json before = getPullCursors(tx);
    // An answer without table entries still had its window and cost visibility handled above. It
    // returns the held cursors, with `advanced` false and no last pull stamped.
    if (present.empty()) {
      applied.cursors = before;
      return applied;
    }
    Json fresh = Json::object();
    bool movementsWritten = false;
    for (const auto& [table, entry] : present) {
      std::string_view keyField = tables::pullKeyField(table);
      std::vector<std::string> deletions;
      std::vector<const Json*> stores;
      if (entry->contains("rows") && (*entry)["rows"].is_array())
        for (const auto& row : (*entry)["rows"]) {
          // Without a non-empty text key a row can be neither stored nor removed, so it is counted
          // as skipped and the rest of the table goes on.
          if (!row.is_object() || !row.contains(keyField) || !isNonEmptyText(row[std::string(keyField)])) {
            ++applied.skipped;
            continue;
          }
          // Only sales are removed on `deletedAt`. In the other tables a row carrying it is stored
          // like any other.
          if (table == tables::SALES && row.contains("deletedAt") && isNonEmptyText(row["deletedAt"]))
            deletions.push_back(row[std::string(keyField)].get<std::string>());
          else
            stores.push_back(&row);
        }
      // Removals run before puts, so if an answer holds both a deleted and a live row under one
      // key, the live row remains.
      for (const auto& key : deletions) tx.remove(table, key);
      for (const Json* row : stores) tx.put(table, *row);
      // Counts rows handled, not rows changed: removing a sale that was not held still adds 1.
      applied.written += static_cast<std::int64_t>(deletions.size() + stores.size());
      if (table == tables::STOCK_MOVEMENTS) movementsWritten = true;
      // With `keepCursors` nothing enters `fresh`, so the stored cursors stay as they were.
      if (!options.keepCursors && entry->contains("cursor") && isNonEmptyText((*entry)["cursor"]))
        fresh[table] = (*entry)["cursor"];
    }
    if (servedEpoch) setReplicaEpoch(tx, *servedEpoch);
    // The flag follows the answer only when stock movements came along and cursors are being
    // moved. Otherwise it could say costs are visible while the movements held were pulled without
    // them.
    if (answer.contains("costVisible") && answer["costVisible"].is_boolean() && movementsWritten &&
        !options.keepCursors)
      setPullCostVisible(tx, answer["costVisible"].get<bool>());
    applied.cursors = fresh.empty() ? before : mergePullCursors(tx, fresh);
    // Stamped on the last page only, so a pull cut short between pages does not pass for a
    // complete one.
    if (!isTrue(answer, "hasMore") && options.stampLastPull) setLastPullAt(tx, nowIso());
    // Compares cursor by cursor, with a missing one read as null, so a first cursor counts as
    // progress and an unchanged one does not. The stall check in `pullRounds` relies on this.
    for (auto table : tables::PULL_TABLES) {
      std::string key(table);
      if (applied.cursors.value(key, Json()) != before.value(key, Json())) applied.advanced = true;
    }
    return applied;
  });
  if (result && result->skipped > 0)
    diag::warn("[sync/pull]", "dropped {} unkeyable row(s) — check the server's shape", result->skipped);
  return result;
}

Puller::Puller(ApiClient& api, TokenSource token) : api_(api), token_(std::move(token)) {}

Subscription Puller::onAppGate(std::function<void(const Json&)> subscriber) {
  return appGates_.add(std::move(subscriber));
}

void Puller::announce(const Json& answer) {
  // Anything but an object, null included, means no notice.
  if (answer.contains("appGate") && answer["appGate"].is_object())
    appGates_.notify("[sync]", "[sync] onAppGate subscriber threw", answer["appGate"]);
}

Result<void> Puller::checkTokenTenant(const std::string& expected) const {
  // No token source, no token, or a token without a readable tenant passes here; only a tenant
  // that is present and different is refused.
  auto token = token_ ? token_() : std::nullopt;
  if (!token) return {};
  auto tenant = tenantIdFromToken(*token);
  if (tenant && *tenant != expected) return tenantMismatch(expected, *tenant, true);
  return {};
}

Task<Result<Json>> Puller::fetch(std::vector<std::pair<std::string, Json>> query, CancellationToken signal) {
  ApiOptions options;
  options.query = std::move(query);
  options.timeoutMs = SYNC_TIMEOUT_MS;
  options.signal = signal;
  options.skipGlobalUnauthorized = true;
  ApiResult result = co_await api_.apiResult(std::string(contract::SYNC_PULL), options);
  if (!result.ok) co_return std::unexpected(toError(*result.error));
  // A successful response that is not a JSON object is turned into an error here, so callers can
  // use `contains` and `value` on the result.
  if (!result.data.is_object()) co_return unreadableAnswer();
  co_return std::move(result.data);
}

Task<Result<PullRound>> Puller::pullOnce(Replica& replica, PullOptions options, CancellationToken signal) {
  // Settled once before the request, so the token and the answer are both held against the same
  // tenant.
  std::optional<std::string> expected = options.expectTenantId ? options.expectTenantId : replicaTenant(replica);
  if (expected) CO_RETURN_IF_ERROR(checkTokenTenant(*expected));
  CO_ASSIGN_OR_RETURN(auto query, roundQuery(replica, options));
  Result<Json> fetched = co_await fetch(std::move(query), signal);
  if (!fetched) co_return std::unexpected(std::move(fetched).error());
  const Json& answer = *fetched;
  ApplyOptions apply;
  apply.expectTenantId = expected;
  // A pull limited to some tables does not count as a full one and leaves the last pull time
  // alone.
  apply.stampLastPull = options.tables.empty();
  CO_ASSIGN_OR_RETURN(ApplyResult applied, applyPullResponse(replica, answer, apply));
  announce(answer);
  PullRound round;
  round.written = applied.written;
  round.skipped = applied.skipped;
  round.advanced = applied.advanced;
  round.cursors = std::move(applied.cursors);
  round.hasMore = isTrue(answer, "hasMore");
  round.serverTime = answer.value("serverTime", Json());
  round.windowFrom = answer.value("windowFrom", Json());
  round.windowDays = answer.value("windowDays", Json());
  co_return round;
}

Task<Result<PullSummary>> Puller::pullAll(Replica& replica, PullOptions options, CancellationToken signal,
                                          std::function<void(const PullProgress&)> onProgress) {
  auto stored = replica.read([](ReplicaTx& tx) { return getPullCursors(tx); });
  if (!stored) co_return std::unexpected(std::move(stored).error());
  // No stored cursors at all means a first load, or one after `wipeReplicatedRows`.
  bool coldStart = stored->empty();
  // A cold start fills empty tables with many rows: their indexes are built once at the end instead
  // of kept up row by row. Cut short by a crash, the replica gets them back when it is next opened.
  std::vector<std::string> loading;
  if (coldStart) {
    auto dropped = replica.write([&](ReplicaTx& tx) {
      for (auto table : tables::PULL_TABLES)
        if (tx.count(table) == 0) {
          tx.dropIndexes(table);
          loading.emplace_back(table);
        }
    });
    // The callback may have filled the list before the write failed, so it is emptied; otherwise
    // indexes would be built that were not dropped.
    if (!dropped) loading.clear();
  }
  Result<PullSummary> summary = co_await pullRounds(replica, options, signal, onProgress, coldStart);
  // Runs whether the rounds succeeded, failed or were cancelled, so returning early on an error
  // above would leave the tables without indexes.
  if (!loading.empty()) {
    auto built = replica.write([&](ReplicaTx& tx) {
      for (const auto& table : loading) tx.buildIndexes(table);
    });
    if (!built) diag::warn("[sync/pull]", "indexes not rebuilt after the first load: {}", built.error().message);
  }
  co_return summary;
}

Task<Result<PullSummary>> Puller::pullRounds(Replica& replica, PullOptions options, CancellationToken signal,
                                             std::function<void(const PullProgress&)> onProgress, bool coldStart) {
  PullSummary summary;
  summary.coldStart = coldStart;
  const std::int64_t maxRounds = options.maxRounds.value_or(DEFAULT_MAX_ROUNDS);
  bool more = true;
  while (more && summary.rounds < maxRounds) {
    // Cancellation is checked between rounds, and the token also goes to the request. Rounds
    // already applied stay, and their cursors let the next pull go on from there.
    if (signal.cancelled()) co_return aborted();
    Result<PullRound> round = co_await pullOnce(replica, options, signal);
    if (!round) co_return std::unexpected(std::move(round).error());
    ++summary.rounds;
    summary.written += round->written;
    summary.skipped += round->skipped;
    summary.serverTime = round->serverTime;
    summary.windowFrom = round->windowFrom;
    more = round->hasMore;
    // Skipped rows do not count as written, so a page of only unkeyable rows with unmoved cursors
    // also ends here. A moved cursor alone is progress enough.
    if (more && round->written == 0 && !round->advanced) co_return pullStalled(summary.rounds);
    if (onProgress) {
      PullProgress progress{summary.rounds, round->written, summary.written, more, summary.coldStart};
      onProgress(progress);
    }
  }
  // False when the round limit stopped the loop: with a limit of 3 and more reported each time,
  // the result is 3 rounds and not drained.
  summary.drained = !more;
  co_return summary;
}

Task<Result<BackfillResult>> Puller::backfillSales(Replica& replica, std::string from,
                                                   std::optional<std::int64_t> limit, CancellationToken signal) {
  std::optional<std::string> expected = replicaTenant(replica);
  if (expected) CO_RETURN_IF_ERROR(checkTokenTenant(*expected));
  BackfillResult result;
  result.from = from;
  // Lives only for this call. The replica's own sales cursor is neither sent nor moved, so the
  // regular pull continues where it was.
  std::optional<std::string> cursor;
  const std::string sales(tables::SALES);
  for (int round = 1; round <= BACKFILL_MAX_ROUNDS; ++round) {
    if (signal.cancelled()) co_return aborted();
    std::vector<std::pair<std::string, Json>> query;
    query.emplace_back("tables", sales);
    query.emplace_back("salesFrom", from);
    if (cursor) query.emplace_back("cursors", Json::object({{sales, *cursor}}).dump());
    if (limit) query.emplace_back("limit", *limit);
    Result<Json> fetched = co_await fetch(std::move(query), signal);
    if (!fetched) co_return std::unexpected(std::move(fetched).error());
    const Json& answer = *fetched;
    // The service may answer with another start than the one asked for. The last one it names is
    // what gets returned and stored.
    if (answer.contains("salesFrom") && isNonEmptyText(answer["salesFrom"]))
      result.from = answer["salesFrom"].get<std::string>();
    ApplyOptions apply;
    apply.expectTenantId = expected;
    apply.stampLastPull = false;
    apply.keepCursors = true;
    CO_ASSIGN_OR_RETURN(ApplyResult applied, applyPullResponse(replica, answer, apply));
    announce(answer);
    result.written += applied.written;
    const Json tablesAnswer = answer.value("tables", Json());
    if (!tablesAnswer.is_object() || !tablesAnswer.contains(sales)) break;
    const Json& entry = tablesAnswer[sales];
    if (!isTrue(entry, "hasMore")) break;
    Json next = entry.value("cursor", Json());
    // A missing or repeated cursor would fetch the same page again, so it is a stall even if rows
    // were written.
    if (!isNonEmptyText(next) || (cursor && next.get<std::string>() == *cursor)) co_return pullStalled(round);
    cursor = next.get<std::string>();
  }
  // Errors and cancellation return before this, so the start is not recorded then, though rows of
  // the applied rounds stay.
  CO_RETURN_IF_ERROR(replica.write([&](ReplicaTx& tx) { setSalesBackfill(tx, result.from); }));
  co_return result;
}

Result<void> wipeReplicatedRows(Replica& replica) {
  // Rows, cursors and generation go in one transaction. Cursors left over empty tables would make
  // the next pull continue past the lost rows, and a kept generation would still refuse answers of
  // a newer one.
  return replica.write([](ReplicaTx& tx) {
    for (auto table : tables::PULL_TABLES) tx.clear(table);
    clearPullCursors(tx);
    clearReplicaEpoch(tx);
    clearAllFormDrafts(tx);
  });
}

Result<std::int64_t> retractRows(Replica& replica, std::string_view table, const std::vector<std::string>& keys) {
  if (!isPullTableKey(table))
    return fail(ErrorCategory::Invalid, fmt::format("{} bukan tabel yang disinkronkan", table));
  return replica.write([&](ReplicaTx& tx) {
    std::int64_t deleted = 0;
    for (const auto& key : keys)
      if (tx.get(table, key)) {
        tx.remove(table, key);
        ++deleted;
      }
    return deleted;
  });
}

}  // namespace lumbara
