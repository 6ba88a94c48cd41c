#pragma once
// The store's roles and what each may do ("Role & Izin" in the settings): the roles with the
// controls the current user gets on each, the policy catalog grouped by module for the editor,
// and the changes — create, tick policies, apply a template, reset the built-in cashier role,
// delete. Each change answers the sentence the tab shows; a change to the user's own role
// re-resolves the session so the new policies apply at once.
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/error.hpp"
#include "base/records.hpp"
#include "base/task.hpp"
#include "contract/wire.hpp"
#include "net/api_client.hpp"
#include "session/session.hpp"

namespace lumbara {

struct PolicyInfo {
  std::string id, name, description;  // name: the policy string; description: its label
  static constexpr std::string_view kRecordName = "PolicyInfo";
  static constexpr auto fields() {
    return std::tuple{field("id", &PolicyInfo::id), field("name", &PolicyInfo::name),
                      fieldOr("description", &PolicyInfo::description)};
  }
};

struct RoleTemplateInfo {
  std::string code, label, description;
  std::vector<std::string> keys;
  static constexpr std::string_view kRecordName = "RoleTemplateInfo";
  static constexpr auto fields() {
    return std::tuple{field("code", &RoleTemplateInfo::code), fieldOr("label", &RoleTemplateInfo::label),
                      fieldOr("description", &RoleTemplateInfo::description), fieldOr("keys", &RoleTemplateInfo::keys)};
  }
};

struct PolicyCatalog {
  std::vector<PolicyInfo> policies;
  std::vector<RoleTemplateInfo> templates;
  static constexpr std::string_view kRecordName = "PolicyCatalog";
  static constexpr auto fields() {
    return std::tuple{fieldOr("policies", &PolicyCatalog::policies), fieldOr("templates", &PolicyCatalog::templates)};
  }
};

// One role as the tab shows it, with what the current user may do to it.
struct RoleCard {
  std::string id;
  std::string name;  // display name: "Pemilik", "Kasir", or the role's own
  std::optional<std::string> code;
  bool isSystem = false;
  bool holdsAll = false;  // the owner's role
  std::string summary;    // "Memegang semua izin (pemilik toko)" or "{n} izin aktif"
  std::vector<std::string> policyIds;
  std::vector<wire::RoleGrant> grants;
  bool mayEdit = false, mayReset = false, mayDelete = false;
  std::optional<std::string> locked;  // why its controls are off
  static constexpr std::string_view kRecordName = "RoleCard";
  static constexpr auto fields() {
    return std::tuple{field("id", &RoleCard::id),
                      field("name", &RoleCard::name),
                      field("code", &RoleCard::code),
                      field("isSystem", &RoleCard::isSystem),
                      field("holdsAll", &RoleCard::holdsAll),
                      field("summary", &RoleCard::summary),
                      field("policyIds", &RoleCard::policyIds),
                      field("grants", &RoleCard::grants),
                      field("mayEdit", &RoleCard::mayEdit),
                      field("mayReset", &RoleCard::mayReset),
                      field("mayDelete", &RoleCard::mayDelete),
                      field("locked", &RoleCard::locked)};
  }
};

struct RolesTab {
  std::vector<RoleCard> roles;
  PolicyCatalog catalog;
  bool mayCreate = false;
  static constexpr std::string_view kRecordName = "RolesTab";
  static constexpr auto fields() {
    return std::tuple{field("roles", &RolesTab::roles), field("catalog", &RolesTab::catalog),
                      field("mayCreate", &RolesTab::mayCreate)};
  }
};

struct PolicyLine {
  std::string name, label;
  std::optional<std::string> hint;
  bool ticked = false;
  std::optional<std::string> granted;  // "diberikan 16 Des 2026 · Ani"
  static constexpr std::string_view kRecordName = "PolicyLine";
  static constexpr auto fields() {
    return std::tuple{field("name", &PolicyLine::name), field("label", &PolicyLine::label),
                      field("hint", &PolicyLine::hint), field("ticked", &PolicyLine::ticked),
                      field("granted", &PolicyLine::granted)};
  }
};

struct PolicyGroup {
  std::string module, label;
  std::vector<PolicyLine> policies;
  static constexpr std::string_view kRecordName = "PolicyGroup";
  static constexpr auto fields() {
    return std::tuple{field("module", &PolicyGroup::module), field("label", &PolicyGroup::label),
                      field("policies", &PolicyGroup::policies)};
  }
};

struct PolicyEditorView {
  std::vector<PolicyGroup> groups;
  std::optional<std::string> emptyText;  // the search matched nothing
  std::string counter;                   // "{n} izin", over every policy ticked
  static constexpr std::string_view kRecordName = "PolicyEditorView";
  static constexpr auto fields() {
    return std::tuple{field("groups", &PolicyEditorView::groups), field("emptyText", &PolicyEditorView::emptyText),
                      field("counter", &PolicyEditorView::counter)};
  }
};

struct RoleCreated {
  std::string roleId, message;
  static constexpr std::string_view kRecordName = "RoleCreated";
  static constexpr auto fields() {
    return std::tuple{field("roleId", &RoleCreated::roleId), field("message", &RoleCreated::message)};
  }
};

// "Pemilik" for OWNER, "Kasir" for KASIR, else the role's own name.
std::string roleDisplayName(const std::string& name, const std::optional<std::string>& code);
// The group a policy is shown under ("Penjualan" for `sale:…`); an unknown module is its own label.
std::string policyModuleLabel(std::string_view module);
std::optional<std::string> policyHint(std::string_view policy);
std::optional<std::string> newRoleProblem(const std::string& name);

RolesTab rolesTabOf(const std::vector<wire::Role>& roles, const PolicyCatalog& catalog, const SessionState& state);
// The catalog grouped by module in the tab's order, narrowed by `query` over label and policy.
PolicyEditorView policyEditorView(const PolicyCatalog& catalog, const std::vector<std::string>& ticked,
                                  const std::vector<wire::RoleGrant>& grants, const std::string& query);

Task<Result<RolesTab>> loadRolesTab(ApiClient& api, SessionState state);
Task<Result<RoleCreated>> createRole(ApiClient& api, std::string name, std::optional<std::string> templateCode);
Task<Result<std::string>> saveRolePolicies(ApiClient& api, SessionManager& session, std::string roleId,
                                           std::string roleName, std::vector<std::string> policyIds);
Task<Result<std::string>> applyRoleTemplate(ApiClient& api, SessionManager& session, std::string roleId,
                                            std::string roleName, RoleTemplateInfo chosen);
// The built-in cashier role back to the template it started from.
Task<Result<std::string>> resetKasirRole(ApiClient& api, SessionManager& session, std::string roleId);
Task<Result<std::string>> deleteRole(ApiClient& api, std::string roleId, std::string roleName);

}  // namespace lumbara
