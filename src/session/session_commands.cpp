#include "session/session_commands.hpp"

#include "base/clock.hpp"
#include "base/version.hpp"
#include "session/ai_connections.hpp"
#include "session/auth_forms.hpp"
#include "session/devices_admin.hpp"
#include "session/feature_flags.hpp"
#include "session/permissions.hpp"
#include "session/policy_snapshot.hpp"
#include "session/product_tour.hpp"
#include "session/roles_admin.hpp"
#include "session/shell_view.hpp"
#include "session/users_admin.hpp"
#include "sync/outbox.hpp"
#include "sync/outbox_sheet.hpp"

namespace lumbara {

namespace {
Task<Result<void>> mapFailure(Task<Result<void>> attempt, std::string (*text)(const Error&)) {
  Result<void> done = co_await std::move(attempt);
  if (!done) co_return fail(done.error().category, text(done.error()), done.error().detail);
  co_return done;
}
Task<Result<void>> failNow(std::string message) { co_return fail(ErrorCategory::Invalid, std::move(message)); }

// The view page's opening: the session's opening, with a failure worded by its status.
Task<ViewOpening> openViewLink(SessionManager& session, std::string code) {
  Result<SessionState> started = co_await session.startImpersonation(std::move(code));
  ViewOpening opening;
  opening.opened = started && started->authenticated() && started->impersonating;
  if (opening.opened) co_return opening;
  std::optional<int> status;
  if (!started) {
    const Json& detail = started.error().detail;
    auto found = detail.is_object() ? detail.find("status") : detail.end();
    status = detail.is_object() && found != detail.end() && found->is_number_integer() ? found->get<int>() : 500;
  } else if (started->status == session_status::OFFLINE) {
    status = 0;
  }
  // A view that ended while opening is worded by the closing page the window is sent to.
  if (status) opening.text = viewPageText(std::nullopt, status);
  opening.stillViewing = session.impersonation().has_value();
  co_return opening;
}
}  // namespace

void registerSessionCommands(CommandTable& table, ReplicaStore& store) {
  table.onLoop("getPolicySnapshot", {},
               [&store] { return readOpenReplica(store, [](ReplicaTx& tx) { return getPolicySnapshot(tx); }); });
  table.onLoop("setPolicySnapshot", {"snapshot"}, [&store](PolicySnapshot snapshot) {
    return writeOpenReplica(store, [&](ReplicaTx& tx) { setPolicySnapshot(tx, snapshot); });
  });
  table.onLoop("clearPolicySnapshot", {},
               [&store] { return writeOpenReplica(store, [](ReplicaTx& tx) { clearPolicySnapshot(tx); }); });
}

void registerSessionManagerCommands(CommandTable& table, SessionManager& session, KeyValueStorage& local) {
  table.onLoop("getSessionState", {}, [&session] { return session.state(); });
  table.onLoop("refresh", {}, [&session] { return session.refresh(); });
  table.onLoop("notifySessionChanged", {},
               [&session] { session.loop().spawn(session.refresh(), [](SessionState) {}); });
  table.onLoop("reloadSession", {}, [&session] { return session.reloadSession(); });
  table.onLoop("useSession", {}, [&session]() -> Result<SessionInfo> {
    SessionState state = session.state();
    if (!state.authenticated())
      return fail(ErrorCategory::Invalid, "useSession() used outside the authenticated shell");
    return *state.session;
  });
  table.onLoop("signIn", {"email", "password"},
               [&session](std::string email, std::string password) { return session.signIn(email, password); });
  table.onLoop("signUp", {"fields"}, [&session](Json fields) { return session.signUp(fields); });
  table.onLoop("signOut", {}, [&session] { return session.signOut(); });
  table.onLoop("terminate", {}, [&session] { session.terminate(); });
  table.onLoop("markTourSeen", {}, [&session] { return session.markTourSeen(); });
  table.onLoop("applyOnboarding", {"tenantId", "value"},
               [&session](std::string tenantId, Json value) { session.applyOnboarding(tenantId, value); });
  table.onLoop("applyMigrasi", {"tenantId", "value"},
               [&session](std::string tenantId, Json value) { session.applyMigrasi(tenantId, value); });
  table.onLoop("markEmailVerified", {}, [&session] { session.markEmailVerified(); });
  table.onLoop("noteWindowAttention", {}, [&session] { session.noteWindowAttention(); });
  table.onLoop("startImpersonation", {"code"}, [&session](std::string code) { return session.startImpersonation(code); });
  table.onLoop("endImpersonation", {"reason"}, [&session](std::string reason) { session.endImpersonation(reason); });
  table.onLoop("openImpersonationLink", {"code"},
               [&session](std::string code) { return openViewLink(session, std::move(code)); });
  table.onLoop("getImpersonation", {}, [&session] { return session.impersonation(); });
  table.onLoop("sweepImpersonationReplicas", {}, [&session] { return session.sweepImpersonationReplicas(); });
  table.onLoop("viewBannerText", {"view"}, [](ReadOnlyView view) { return viewBannerText(view); });
  table.onLoop("viewPageText", {"ended?", "failedStatus?"},
               [](std::optional<std::string> ended, std::optional<int> failedStatus) {
                 return viewPageText(ended, failedStatus);
               });
  table.onLoop("can", {"state", "gate"}, [](SessionState state, PolicyGateSpec gate) { return can(state, gate); });
  table.onLoop("canModule", {"state", "prefix"},
               [](SessionState state, std::string prefix) { return canModule(state, prefix); });
  table.onLoop("canSeeCost", {"state"}, [](SessionState state) { return canSeeCost(state); });
  table.onLoop("getFeatureFlags", {}, [&local] { return featureFlags(local); });
  // The sheet "Antrean sinkron" for the signed-in user; discarding acts as that user.
  table.onLoop("loadOutboxSheet", {"recordId?"},
               [&session](std::optional<std::string> recordId) -> Result<OutboxSheet> {
                 auto replica = session.replicas().getOpenReplica();
                 if (!replica) return fail(ErrorCategory::Unavailable, "Penyimpanan lokal belum terbuka");
                 SessionState state = session.state();
                 bool owner = state.authenticated() && state.session->role == ROLE_OWNER;
                 return replica->read([&](ReplicaTx& tx) { return loadOutboxSheet(tx, recordId, owner, nowIso()); });
               });
  table.onLoop("discardFromQueue", {"recordId"}, [&session](std::string recordId) -> Result<Json> {
    auto replica = session.replicas().getOpenReplica();
    if (!replica) return fail(ErrorCategory::Unavailable, "Penyimpanan lokal belum terbuka");
    SessionState state = session.state();
    OutboxActor actor{state.session ? state.session->role : std::string(),
                      state.session ? std::optional<std::string>(state.session->userId) : std::nullopt};
    return replica->write([&](ReplicaTx& tx) { return discardOutboxRecord(tx, recordId, actor); });
  });
  // The theme: terang (also for anything unknown), gelap or sistem.
  auto temaOf = [](std::optional<std::string> choice) {
    return choice == "gelap" || choice == "sistem" ? *choice : std::string("terang");
  };
  table.onLoop("getTema", {}, [&local, temaOf] { return temaOf(local.getItem("lumbara.tema")); });
  table.onLoop("setTema", {"choice"}, [&local, temaOf](std::string choice) {
    std::string tema = temaOf(choice);
    (void)local.setItem("lumbara.tema", tema);
    return tema;
  });
  // The sign-in and registration pages: their checks and the sentences their failures show.
  table.onLoop("submitSignIn", {"email", "password"}, [&session](std::string email, std::string password) {
    return mapFailure(session.signIn(email, password), signInFailureText);
  });
  table.onLoop("registrationProblems", {"fields", "emailOnly"},
               [](Json fields, bool emailOnly) { return registrationProblems(fields, emailOnly); });
  table.onLoop("submitSignUp", {"fields"}, [&session](Json fields) -> Task<Result<void>> {
    auto problems = registrationProblems(fields, false);
    if (!problems.empty()) return failNow(problems.front().message);
    return mapFailure(session.signUp(fields), signUpFailureText);
  });
  table.onLoop("getShellView", {}, [&session, &local] {
    std::int64_t outstanding = 0;
    if (auto replica = session.replicas().getOpenReplica())
      if (auto counted = replica->read([](ReplicaTx& tx) { return outstandingCount(tx); })) outstanding = *counted;
    std::optional<std::int64_t> dismissed;
    if (auto text = local.getItem(GRACE_NOTICE_DISMISSED_KEY)) {
      char* end = nullptr;
      long long days = std::strtoll(text->c_str(), &end, 10);
      if (end && *end == '\0' && !text->empty()) dismissed = days;
    }
    return shellViewFor(session.state(), session.device().get().grace(), outstanding, dismissed);
  });
  table.onLoop("dismissGraceNotice", {}, [&session, &local] {
    (void)local.setItem(GRACE_NOTICE_DISMISSED_KEY, std::to_string(session.device().get().grace().daysOffline));
  });
  table.event<SessionState>("session");
}

void registerAccountLinkCommands(CommandTable& table, std::shared_ptr<AccountLinks> links) {
  table.onLoop("verifyEmailLink", {"token?"},
               [links](std::optional<std::string> token) { return links->verifyEmailLink(token); });
  table.onLoop("resendVerification", {}, [links] { return links->resendVerification(); });
  table.onLoop("requestPasswordLink", {"email"},
               [links](std::string email) { return links->requestPasswordLink(email); });
  table.onLoop("setPasswordFromLink", {"token", "password", "repeat"},
               [links](std::string token, std::string password, std::string repeat) {
                 return links->setPasswordFromLink(token, password, repeat);
               });
}

void registerStoreSwitchCommands(CommandTable& table, std::shared_ptr<StoreSwitcher> switcher) {
  table.onLoop("loadMyStores", {}, [switcher] { return switcher->loadMyStores(); });
  table.onLoop("switchStore", {"tenantId"},
               [switcher](std::string tenantId) { return switcher->switchStore(tenantId); });
  table.onLoop("addStore", {"name"}, [switcher](std::string name) { return switcher->addStore(name); });
  table.onLoop("openSampleStore", {}, [switcher]() { return switcher->openSampleStore(); });
  table.onLoop("sendPasswordLink", {}, [switcher] { return switcher->sendPasswordLink(); });
}

void registerDeviceAdminCommands(CommandTable& table, ApiClient& api) {
  table.onLoop("loadDevices", {}, [&api] { return loadDevices(api); });
  table.onLoop("revokeDevice", {"id", "name"},
               [&api](std::string id, std::string name) { return revokeDevice(api, id, name); });
  table.onLoop("restoreDevice", {"id", "name"},
               [&api](std::string id, std::string name) { return restoreDevice(api, id, name); });
  table.onLoop("renameDevice", {"id", "name"},
               [&api](std::string id, std::string name) { return renameDevice(api, id, name); });
}

void registerUserAdminCommands(CommandTable& table, ApiClient& api, SyncEngine& sync) {
  table.pure("userStatusLabel", {"status"}, [](std::string status) { return userStatusLabel(status); });
  table.pure("filterStoreUsers", {"users", "filter"}, [](std::vector<StoreUser> users, StoreUserFilter filter) {
    return filterStoreUsers(users, filter);
  });
  table.pure("newUserProblem", {"user"}, [](NewStoreUser user) { return newUserProblem(user); });
  table.pure("defaultRoleId", {"roles"}, [](std::vector<AssignableRole> roles) { return defaultRoleId(roles); });
  table.onLoop("loadStoreUsers", {}, [&api] { return loadStoreUsers(api); });
  table.onLoop("loadAssignableRoles", {}, [&api] { return loadAssignableRoles(api); });
  table.onLoop("addStoreUser", {"user"}, [&api](NewStoreUser user) { return addStoreUser(api, user); });
  table.onLoop("renameStoreUser", {"id", "name"},
               [&api, &sync](std::string id, std::string name) { return renameStoreUser(api, sync, id, name); });
  table.onLoop("changeStoreUserRole", {"id", "name", "roleId"},
               [&api](std::string id, std::string name, std::string roleId) {
                 return changeStoreUserRole(api, id, name, roleId);
               });
  table.onLoop("setStoreUserPassword", {"id", "name", "password", "invited"},
               [&api](std::string id, std::string name, std::string password, bool invited) {
                 return setStoreUserPassword(api, id, name, password, invited);
               });
  table.onLoop("setStoreUserActive", {"id", "name", "active"}, [&api](std::string id, std::string name, bool active) {
    return setStoreUserActive(api, id, name, active);
  });
  table.onLoop("removeStoreUser", {"id"}, [&api](std::string id) { return removeStoreUser(api, id); });
}

void registerRoleAdminCommands(CommandTable& table, ApiClient& api, SessionManager& session) {
  table.pure("roleDisplayName", {"name", "code"},
             [](std::string name, std::optional<std::string> code) { return roleDisplayName(name, code); });
  table.pure("policyModuleLabel", {"module"}, [](std::string module) { return policyModuleLabel(module); });
  table.pure("policyHint", {"policy"}, [](std::string policy) { return policyHint(policy); });
  table.pure("newRoleProblem", {"name"}, [](std::string name) { return newRoleProblem(name); });
  table.pure("policyEditorView", {"catalog", "ticked", "grants", "query"},
             [](PolicyCatalog catalog, std::vector<std::string> ticked, std::vector<wire::RoleGrant> grants,
                std::string query) { return policyEditorView(catalog, ticked, grants, query); });
  table.onLoop("loadRolesTab", {}, [&api, &session] { return loadRolesTab(api, session.state()); });
  table.onLoop("createRole", {"name", "template?"}, [&api](std::string name, std::optional<std::string> chosen) {
    return createRole(api, name, chosen);
  });
  table.onLoop("saveRolePolicies", {"roleId", "roleName", "policyIds"},
               [&api, &session](std::string roleId, std::string roleName, std::vector<std::string> policyIds) {
                 return saveRolePolicies(api, session, roleId, roleName, policyIds);
               });
  table.onLoop("applyRoleTemplate", {"roleId", "roleName", "template"},
               [&api, &session](std::string roleId, std::string roleName, RoleTemplateInfo chosen) {
                 return applyRoleTemplate(api, session, roleId, roleName, chosen);
               });
  table.onLoop("resetKasirRole", {"roleId"},
               [&api, &session](std::string roleId) { return resetKasirRole(api, session, roleId); });
  table.onLoop("deleteRole", {"roleId", "roleName"},
               [&api](std::string roleId, std::string roleName) { return deleteRole(api, roleId, roleName); });
}

void registerAiConnectionCommands(CommandTable& table, ApiClient& api, SessionManager& session) {
  table.pure("otorisasiRequestOf", {"search"}, [](std::string search) { return otorisasiRequestOf(search); });
  table.onLoop("openOtorisasi", {"search"}, [&api](std::string search) { return openOtorisasi(api, search); });
  table.onLoop("otorisasiReadable", {}, [&session] { return otorisasiReadable(session.state()); });
  table.onLoop("allowOtorisasi", {"request"},
               [&api](OtorisasiRequest request) { return allowOtorisasi(api, request); });
  table.pure("deniedOtorisasiUrl", {"request"}, [](OtorisasiRequest request) { return deniedOtorisasiUrl(request); });
  table.onLoop("loadAiConnections", {}, [&api] { return loadAiConnections(api); });
  table.onLoop("revokeAiConnection", {"id", "clientName"},
               [&api](std::string id, std::string clientName) { return revokeAiConnection(api, id, clientName); });
}

void registerAppGateCommands(CommandTable& table, AppGates& gates, SessionManager& session) {
  table.pure("parseAppConfig", {"answer"}, [](Json answer) { return parseAppConfig(answer); });
  table.pure("blockingGate", {"state"}, [](AppGateState state) { return blockingGate(state); });
  table.onLoop("getAppGateState", {}, [&gates] { return gates.state(); });
  table.onLoop("applyAppGate", {"answer"}, [&gates](AppConfigAnswer answer) {
    gates.apply(answer);
    return gates.state();
  });
  table.onLoop("refreshAppConfig", {}, [&gates] { return gates.refreshAppConfig(); });
  table.onLoop("appGateView", {}, [&gates, &session] {
    std::int64_t outstanding = 0;
    if (auto replica = session.replicas().getOpenReplica())
      if (auto counted = replica->read([](ReplicaTx& tx) { return outstandingCount(tx); })) outstanding = *counted;
    return appGateViewOf(gates.state(), CLIENT_VERSION, outstanding);
  });
  table.onLoop("productTourView", {"path"}, [&gates, &session](std::string path) {
    SessionState state = session.state();
    ShellView shell = shellViewFor(state, session.device().get().grace(), 0, std::nullopt);
    bool updateRequired = blockingGate(gates.state()).has_value();
    return productTourViewFor(state, shell.view, updateRequired, path);
  });
  table.onLoop("dismissAppUpdate", {}, [&gates] { gates.dismissAvailable(); });
  table.onLoop("runAppUpdate", {"onSheet"}, [&gates](bool onSheet) { return gates.runUpdater(onSheet); });
  table.event<AppGateState>("app-gates");
}

}  // namespace lumbara
