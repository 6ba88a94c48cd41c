/*
 * Binds command names to the device, user, role and AI connection functions. Each entry gives a
 * name, the argument names and a lambda that forwards to one function. Entries that work from
 * their arguments alone are registered with pure, while those that need the API client or the
 * session go through onLoop. The lambdas capture api, sync and session by reference, so these
 * objects must outlive the table and any task still running.
 */
#include "team/team_commands.hpp"

#include "team/ai_connections.hpp"
#include "team/devices_admin.hpp"
#include "team/roles_admin.hpp"
#include "team/users_admin.hpp"

namespace lumbara {

// The lambdas are not coroutines themselves; they only hand back the Task made by the function
// they call. Turning one into a coroutine would make its captures depend on the closure still
// being alive after a suspension.
void registerDeviceAdminCommands(CommandTable& table, ApiClient& api) {
  table.onLoop("loadDevices", {}, [&api] { return loadDevices(api); });
  table.onLoop("revokeDevice", {"id", "name"},
               [&api](std::string id, std::string name) { return revokeDevice(api, id, name); });
  table.onLoop("restoreDevice", {"id", "name"},
               [&api](std::string id, std::string name) { return restoreDevice(api, id, name); });
  table.onLoop("renameDevice", {"id", "name"},
               [&api](std::string id, std::string name) { return renameDevice(api, id, name); });
}

// The argument names stand in the same order as the lambda's parameters. Several parameters are
// plain strings, so changing the order on one side only would compile and mix up values such as id
// and name.
void registerUserAdminCommands(CommandTable& table, ApiClient& api, SyncEngine& sync) {
  table.pure("userStatusLabel", {"status"}, [](std::string status) { return userStatusLabel(status); });
  table.pure("filterStoreUsers", {"users", "filter"},
             [](std::vector<StoreUser> users, StoreUserFilter filter) { return filterStoreUsers(users, filter); });
  // The same check runs again inside addStoreUser, so a form can show the problem early without
  // being the only guard.
  table.pure("newUserProblem", {"user"}, [](NewStoreUser user) { return newUserProblem(user); });
  table.pure("defaultRoleId", {"roles"}, [](std::vector<AssignableRole> roles) { return defaultRoleId(roles); });
  table.onLoop("loadStoreUsers", {}, [&api] { return loadStoreUsers(api); });
  table.onLoop("loadAssignableRoles", {}, [&api] { return loadAssignableRoles(api); });
  table.onLoop("addStoreUser", {"user"}, [&api](NewStoreUser user) { return addStoreUser(api, user); });
  // Renaming also needs the sync engine, because it pulls the users again after the write.
  table.onLoop("renameStoreUser", {"id", "name"},
               [&api, &sync](std::string id, std::string name) { return renameStoreUser(api, sync, id, name); });
  table.onLoop("changeStoreUserRole", {"id", "name", "roleId"},
               [&api](std::string id, std::string name, std::string roleId) {
                 return changeStoreUserRole(api, id, name, roleId);
               });
  // The invited flag only picks the success sentence; the request is the same either way.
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
  // The catalog, ticks and grants come in with each call and nothing is kept between calls. A new
  // search is therefore just another call, and the caller holds the ticks until saveRolePolicies
  // sends them.
  table.pure("policyEditorView", {"catalog", "ticked", "grants", "query"},
             [](PolicyCatalog catalog, std::vector<std::string> ticked, std::vector<wire::RoleGrant> grants,
                std::string query) { return policyEditorView(catalog, ticked, grants, query); });
  // The session state is read when the command runs, not when it is registered, so a later load
  // sees a changed role. loadRolesTab takes it by value and keeps its own snapshot while it waits.
  table.onLoop("loadRolesTab", {}, [&api, &session] { return loadRolesTab(api, session.state()); });
  table.onLoop("createRole", {"name", "template?"},
               [&api](std::string name, std::optional<std::string> chosen) { return createRole(api, name, chosen); });
  // Saving, applying a template and resetting take the session as well, since the edited role may
  // be the user's own and its policies then have to be resolved again.
  table.onLoop("saveRolePolicies", {"roleId", "roleName", "policyIds"},
               [&api, &session](std::string roleId, std::string roleName, std::vector<std::string> policyIds) {
                 return saveRolePolicies(api, session, roleId, roleName, policyIds);
               });
  // Takes the whole template record, unlike createRole, which takes only an optional template
  // code.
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
  // Depends on the live session state rather than on arguments, so it is not registered as pure
  // like its neighbours.
  table.onLoop("otorisasiReadable", {}, [&session] { return otorisasiReadable(session.state()); });
  table.onLoop("allowOtorisasi", {"request"},
               [&api](OtorisasiRequest request) { return allowOtorisasi(api, request); });
  // Built from the request alone, so refusing needs no API client, whereas allowing does.
  table.pure("deniedOtorisasiUrl", {"request"}, [](OtorisasiRequest request) { return deniedOtorisasiUrl(request); });
  table.onLoop("loadAiConnections", {}, [&api] { return loadAiConnections(api); });
  table.onLoop("revokeAiConnection", {"id", "clientName"},
               [&api](std::string id, std::string clientName) { return revokeAiConnection(api, id, clientName); });
}

}  // namespace lumbara
