/*
 * Registers the commands that load the store settings, save them group by group, and format
 * opening days and figures. Loading reads the tenant's row from the open replica; saving goes to
 * the service and then pulls that row, so the replica is not written to directly here. Most group
 * saves run through saveGroup, which checks the values and passes the row fields to
 * SettingsWriter::save. The identity has its own path because it uses another endpoint and also
 * changes the session.
 */
#include "shop/toko_settings_commands.hpp"
#include "contract/policies.hpp"
#include "contract/service_contract.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "contract/tables.hpp"
#include "net/api_error.hpp"
#include "session/permissions.hpp"
#include "shop/toko_settings.hpp"

namespace lumbara {

namespace {

// Holds references only, so the store, client, sync engine and session manager must outlive the
// registered commands.
struct SettingsWriter {
  ReplicaStore& store;
  ApiClient& api;
  SyncEngine& sync;
  SessionManager& session;

  TokoSettings load() const {
    SessionState state = session.state();
    std::string tenant = state.session ? state.session->tenantId : std::string();
    std::string name = state.session ? state.session->tokoName : std::string();
    Json row;
    // Without a session the tenant is empty and the replica is not queried; tokoSettingsFromRow
    // then gets a null row and returns defaults.
    if (auto replica = store.getOpenReplica(); replica && !tenant.empty()) {
      auto read = replica->read([&](ReplicaTx& tx) { return tx.get(tables::TENANT_SETTINGS, tenant); });
      // The outer test covers a failed read and the inner one an absent row. Both leave row null,
      // so a read failure shows as defaults and not as an error.
      if (read && *read) row = **read;
    }
    return tokoSettingsFromRow(row, tenant, name);
  }

  Result<void> mayWrite() const {
    if (!can(session.state(), PolicyGateSpec{std::nullopt, std::string(policy::SETTING_STORE_UPDATE)}))
      return fail(ErrorCategory::Forbidden, std::string(NO_SETTINGS_PERMISSION));
    return {};
  }

  // PUT the changed fields, then pull the row again (a failed pull only waits for the next cycle).
  Task<Result<void>> save(Json fields) {
    if (auto allowed = mayWrite(); !allowed) co_return std::unexpected(allowed.error());
    // An empty set of fields counts as saved, with no request and no pull.
    if (!fields.is_object() || fields.empty()) co_return Result<void>();
    ApiOptions options;
    options.method = "PUT";
    options.body = std::move(fields);
    ApiResult answer = co_await api.apiResult(std::string(contract::SETTINGS), std::move(options));
    // A refused write ends here, before the pull.
    if (!answer.ok) co_return std::unexpected(toError(*answer.error));
    std::vector<std::string> pulled = {std::string(tables::TENANT_SETTINGS)};
    CycleOutcome ignored = co_await sync.pullAfterWrite(std::move(pulled));
    (void)ignored;
    co_return Result<void>();
  }

  Task<Result<void>> saveIdentity(std::string name, std::string prefix, std::optional<std::string> format) {
    if (auto allowed = mayWrite(); !allowed) co_return std::unexpected(allowed.error());
    // Cleaning comes before the check because identityProblem accepts only capitals and digits: "
    // lb " is turned into "LB" and passes.
    name = trimmedText(name);
    prefix = trimmedText(prefix);
    std::transform(prefix.begin(), prefix.end(), prefix.begin(), [](unsigned char c) { return std::toupper(c); });
    if (auto problem = identityProblem(name, prefix)) co_return fail(ErrorCategory::Invalid, *problem);
    Json body = Json::object();
    body["name"] = name;
    body["notaPrefix"] = prefix;
    // An absent format is left out of the body, while an empty one is sent as an empty string.
    if (format) body["notaFormat"] = *format;
    ApiOptions options;
    options.method = "PUT";
    options.body = std::move(body);
    ApiResult answer = co_await api.apiResult(std::string(contract::TOKO), std::move(options));
    if (!answer.ok) co_return std::unexpected(toError(*answer.error));
    std::vector<std::string> pulled = {std::string(tables::TENANT_SETTINGS)};
    CycleOutcome ignored = co_await sync.pullAfterWrite(std::move(pulled));
    (void)ignored;
    // The refresh runs even if the pull failed, and its own outcome does not change the result,
    // since the service has already accepted the write.
    SessionState resolved = co_await session.refresh();  // the store's name is part of the session
    (void)resolved;
    co_return Result<void>();
  }
};

// The writer and the group are taken by value so that the coroutine owns them while it is
// suspended. A null problemOf means the group has no check of its own. The check runs before save
// tests the permission, so invalid values are reported as Invalid even to a role that may not
// write.
template <class Group>
Task<Result<void>> saveGroup(std::shared_ptr<SettingsWriter> writer, Group group,
                             std::optional<std::string> (*problemOf)(const Group&), Json (*fieldsOf)(const Group&)) {
  if (problemOf)
    if (auto problem = problemOf(group)) co_return fail(ErrorCategory::Invalid, *problem);
  Result<void> saved = co_await writer->save(fieldsOf(group));
  co_return saved;
}

}  // namespace

void registerTokoSettingsCommands(CommandTable& table, ReplicaStore& store, ApiClient& api, SyncEngine& sync,
                                  SessionManager& session) {
  // Each command that needs the writer captures this shared pointer, so it lives as long as the
  // last of them.
  auto writer = std::make_shared<SettingsWriter>(SettingsWriter{store, api, sync, session});
  table.onLoop("loadTokoSettings", {}, [writer] { return writer->load(); });
  // Takes ready-made row fields, so no group check runs, only the permission test in save.
  table.onLoop("saveTokoSettings", {"fields"}, [writer](Json fields) { return writer->save(fields); });
  table.onLoop("saveProfilToko", {"profile"}, [writer](TokoProfile profile) {
    return saveGroup<TokoProfile>(writer, profile, profileProblem, profileRowFields);
  });
  table.onLoop("saveStrukSettings", {"struk"}, [writer](StrukSettings struk) {
    return saveGroup<StrukSettings>(writer, struk, strukProblem, strukRowFields);
  });
  table.onLoop("saveLabelSettings", {"label"}, [writer](LabelSettings label) {
    // Label settings are switches and a paper name, and they are passed on without a check.
    return saveGroup<LabelSettings>(writer, label, nullptr, labelRowFields);
  });
  table.onLoop("saveKasirPrefs", {"kasir"}, [writer](KasirPrefs kasir) {
    return saveGroup<KasirPrefs>(writer, kasir, kasirProblem, kasirRowFields);
  });
  // The name, prefix and optional format travel together; saveIdentity does the cleaning and the
  // checking.
  table.onLoop("saveTokoIdentity", {"name", "notaPrefix", "notaFormat?"},
               [writer](std::string name, std::string prefix, std::optional<std::string> format) {
                 return writer->saveIdentity(name, prefix, format);
               });
  // These last three are pure functions that need neither the writer nor a session.
  table.onLoop("normalizeOpenDays", {"days"}, [](Json days) { return normalizeOpenDays(days); });
  table.onLoop("formatOpenDays", {"days"}, [](Json days) { return formatOpenDays(days); });
  table.onLoop("compactAngka", {"n"}, [](std::int64_t n) { return compactAngka(n); });
}

}  // namespace lumbara
