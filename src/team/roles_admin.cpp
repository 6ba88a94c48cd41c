/*
 * Builds the roles screen and carries out its changes. loadRolesTab fetches the roles and the
 * policy catalog, and rolesTabOf turns them into sorted cards that say what the signed-in user may
 * do with each role; policyEditorView lays out the catalog for one role's ticks and a search text.
 * The writes go through roleRequest, and those that alter a role's policies then refresh the
 * session if the user holds that role. The flags on the cards only steer the screen: the write
 * functions don't check them again.
 */
#include "team/roles_admin.hpp"
#include "contract/policies.hpp"
#include "contract/service_contract.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "base/calendar.hpp"
#include "base/clock.hpp"
#include "base/text.hpp"
#include "session/permissions.hpp"
#include "team/admin_request.hpp"

namespace lumbara {

namespace {

// This code serves three ends: the display name, the choice of the role that can be reset, and the
// template a reset asks for.
constexpr std::string_view ROLE_KASIR = "KASIR";
constexpr std::string_view OWN_ROLE_LOCKED = "Izin role Anda sendiri hanya bisa diubah oleh pemilik toko";

// The modules in the order the editor shows them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> MODULES = {{
    {"dashboard", "Dashboard"},
    {"sale", "Penjualan"},
    {"item", "Barang & Stok"},
    {"member", "Pelanggan"},
    {"kas", "Kas"},
    {"purchase", "Pembelian"},
    {"stock-opname", "Stok Opname"},
    {"promo", "Promo"},
    {"komisi", "Komisi"},
    {"report", "Laporan"},
    {"setting", "Pengaturan"},
    {"admin", "Role & Izin"},
}};

// A lookup table for policyHint; policies without an entry simply have no hint. The array size has
// to follow the entries: too small doesn't compile, and too large leaves blank pairs at the end.
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> HINTS = {{
    {policy::SALE_LIST_CREATE_DISCOUNT_PASSWORD,
     "Kata sandinya diatur di Pengaturan → Preferensi Kasir. Tidak perlu jika role juga punya Beri Diskon di Kasir"},
    {policy::SALE_LIST_CREATE, "Untuk pelanggan baru di kasir juga butuh Tambah Pelanggan"},
    {policy::SALE_PICKUP_CREATE, "Menyerahkan barang mengurangi stok"},
    {policy::SALE_LIST_UPDATE_LINES,
     "Hanya nota yang belum diambil; ubah harga manual tetap butuh Ubah Harga Barang di Kasir"},
    {policy::SALE_LIST_DELETE, "Nota batal, termasuk catatan uangnya; alasan & pelakunya dicatat"},
    {policy::SALE_DRAWER_OPEN, "Laci tetap terbuka sendiri saat nota tunai disimpan, juga tanpa izin ini"},
    {policy::PURCHASE_LIST_CREATE, "Harga beli tetap terlihat di Pembelian, juga tanpa Lihat Harga Modal & HPP"},
    {policy::PURCHASE_LIST_READ, "Harga beli tetap terlihat di Pembelian, juga tanpa Lihat Harga Modal & HPP"},
    {policy::PURCHASE_RETURN_CREATE,
     "Mengeluarkan stok dari nota pembelian dan mencatat uang yang dikembalikan supplier; tombolnya ada di nota, jadi "
     "juga butuh Lihat Pembelian"},
    {policy::ITEM_LIST_CREATE, "Mengisi harga modal stok awal saat menambah barang"},
    {policy::ITEM_COST_READ, "Harga beli di Pembelian tetap terlihat lewat izinnya sendiri"},
    {policy::ITEM_BARCODE_PRINT,
     "Label bisa memuat harga jual; tombol Barcode ada di Barang, jadi juga butuh Lihat Barang & Stok"},
    {policy::ADMIN_ROLE_UPDATE_POLICY,
     "Hanya bisa memberi izin yang dipegang sendiri; role sendiri hanya diubah pemilik"},
}};

// "sale:list:create" gives "sale". A name without a colon is returned whole, because substr takes
// npos as "to the end".
std::string moduleOf(std::string_view policy) { return std::string(policy.substr(0, policy.find(':'))); }

// An unknown module ranks 12, one past "admin" at 11. policyEditorView thereby sorts it last, and
// policyModuleLabel recognizes it by the same value.
std::size_t moduleRank(std::string_view module) {
  for (std::size_t i = 0; i < MODULES.size(); ++i)
    if (MODULES[i].first == module) return i;
  return MODULES.size();
}

// The text is optional decoration: no matching grant or a time that doesn't parse gives nullopt
// instead of an error. If a policy has several grants, the first in the list is used.
std::optional<std::string> grantedText(const std::vector<wire::RoleGrant>& grants, const std::string& policy) {
  auto grant =
      std::find_if(grants.begin(), grants.end(), [&](const wire::RoleGrant& g) { return g.policyId == policy; });
  if (grant == grants.end()) return std::nullopt;
  auto at = parseInstant(grant->grantedAt);
  if (!at) return std::nullopt;
  auto day = parseIsoDay(businessDate(*at));
  if (!day) return std::nullopt;
  std::chrono::year_month_day date{*day};
  std::string text = fmt::format("diberikan {} {} {}", static_cast<unsigned>(date.day()),
                                 shortMonthName(static_cast<unsigned>(date.month())), static_cast<int>(date.year()));
  // The name of the granter is added only when there is one, so a grant without it ends at the
  // year.
  if (grant->grantedBy && !grant->grantedBy->empty()) text += " · " + *grant->grantedBy;
  return text;
}

// Without a session no role counts as held.
bool holdsRole(const SessionState& state, const std::string& roleId) {
  return state.session && state.session->roleId == roleId;
}

bool allowed(const SessionState& state, std::string_view policy) {
  return can(state, PolicyGateSpec{std::nullopt, std::string(policy)});
}

// After a change to the role the user holds, the new policies apply at once.
Task<void> reresolveIfOwn(SessionManager& session, std::string roleId) {
  // The state is read after the change went through, so it is the role held at that moment that
  // decides. Changes to other roles cost no refresh.
  if (!holdsRole(session.state(), roleId)) co_return;
  SessionState resolved = co_await session.refresh();
  (void)resolved;
}

// Shared by the create, save, template, reset and delete calls. `fallback` is a view that is used
// after the wait, so it must outlive the request; the callers pass string literals.
Task<Result<Json>> roleRequest(ApiClient& api, std::string path, std::string method, std::optional<Json> body,
                               std::string_view fallback) {
  ApiResult answer = co_await api.apiResult(path, adminRequest(std::move(method), std::move(body)));
  if (!answer.ok) co_return std::unexpected(adminFailure(*answer.error, fallback));
  co_return answer.data;
}

}  // namespace

// The code decides, not the name: a shop's own role called "Kasir" without that code just keeps
// its name.
std::string roleDisplayName(const std::string& name, const std::optional<std::string>& code) {
  if (code == ROLE_OWNER) return "Pemilik";
  if (code == ROLE_KASIR) return "Kasir";
  return name;
}

// A module the table doesn't know is shown under its raw name, so its policies stay reachable in
// the editor.
std::string policyModuleLabel(std::string_view module) {
  std::size_t rank = moduleRank(module);
  return rank < MODULES.size() ? std::string(MODULES[rank].second) : std::string(module);
}

std::optional<std::string> policyHint(std::string_view policy) {
  for (const auto& [name, hint] : HINTS)
    if (name == policy) return std::string(hint);
  return std::nullopt;
}

// Length is measured after trimming: 40 characters surrounded by blanks pass, 41 don't.
std::optional<std::string> newRoleProblem(const std::string& name) {
  std::string trimmed = trimmedText(name);
  if (trimmed.empty() || characterCount(trimmed) > 40) return "Nama role wajib diisi (maks 40 karakter)";
  return std::nullopt;
}

RolesTab rolesTabOf(const std::vector<wire::Role>& roles, const PolicyCatalog& catalog, const SessionState& state) {
  RolesTab tab;
  tab.catalog = catalog;
  tab.mayCreate = allowed(state, policy::ADMIN_ROLE_CREATE);
  const bool owner = state.session && state.session->role == ROLE_OWNER;
  const bool mayUpdate = allowed(state, policy::ADMIN_ROLE_UPDATE_POLICY);
  const bool mayDelete = allowed(state, policy::ADMIN_ROLE_DELETE);
  for (const auto& role : roles) {
    RoleCard card;
    card.id = role.id;
    card.name = roleDisplayName(role.name, role.code);
    card.code = role.code;
    card.isSystem = role.isSystem;
    // A role without a policy list counts as holding everything, which is different from an empty
    // list: that one reads "0 izin aktif" and stays editable.
    card.holdsAll = role.code == ROLE_OWNER || !role.policyIds;
    card.policyIds = role.policyIds.value_or(std::vector<std::string>());
    card.grants = role.grants;
    card.summary = card.holdsAll ? std::string("Memegang semua izin (pemilik toko)")
                                 : fmt::format("{} izin aktif", card.policyIds.size());
    // The owner is exempt from the lock on one's own role, matching the sentence in
    // OWN_ROLE_LOCKED.
    const bool ownRole = !owner && holdsRole(state, role.id);
    // The order of the branches matters: a role that holds everything is locked even for the
    // owner, and only a role that is neither that nor the user's own gets its edit, reset and
    // delete flags set.
    if (card.holdsAll) {
      card.locked = "Memegang semua izin — tidak dapat diubah";
    } else if (ownRole) {
      card.locked = std::string(OWN_ROLE_LOCKED);
    } else {
      card.mayEdit = mayUpdate;
      // Resetting is offered for the built-in Kasir role alone, and needs the same permission as
      // editing.
      card.mayReset = mayUpdate && role.isSystem && role.code == ROLE_KASIR;
      // Built-in roles can't be deleted, whatever the user's permissions.
      card.mayDelete = mayDelete && !role.isSystem;
    }
    tab.roles.push_back(std::move(card));
  }
  // The owner first, then the built-in roles, then the shop's own by name.
  std::stable_sort(tab.roles.begin(), tab.roles.end(), [](const RoleCard& a, const RoleCard& b) {
    // false sorts before true, so the negated flags put holders of everything first and built-in
    // roles second. Names compare byte by byte on the displayed name, so "Zeni" comes before
    // "admin".
    return std::tuple(!a.holdsAll, !a.isSystem, a.name) < std::tuple(!b.holdsAll, !b.isSystem, b.name);
  });
  return tab;
}

// Policies keep the catalog's order inside their group. A ticked name that the catalog doesn't
// contain is neither shown nor counted.
PolicyEditorView policyEditorView(const PolicyCatalog& catalog, const std::vector<std::string>& ticked,
                                  const std::vector<wire::RoleGrant>& grants, const std::string& query) {
  PolicyEditorView view;
  const std::set<std::string> tickedSet(ticked.begin(), ticked.end());
  const std::string wanted = asciiLowercase(trimmedText(query));
  std::size_t count = 0;
  std::vector<PolicyGroup> groups;
  for (const auto& policy : catalog.policies) {
    const bool isTicked = tickedSet.contains(policy.name);
    // Counting comes before the search filter, so the counter covers the whole role: with three
    // ticks and a search that matches one of them it still reads "3 izin".
    count += isTicked;
    // A policy stays if its description or its name contains the text, ignoring ASCII case. A
    // search of only blanks trims to nothing and filters nothing.
    if (!wanted.empty() && asciiLowercase(policy.description).find(wanted) == std::string::npos &&
        asciiLowercase(policy.name).find(wanted) == std::string::npos)
      continue;
    std::string module = moduleOf(policy.name);
    auto group = std::find_if(groups.begin(), groups.end(), [&](const PolicyGroup& g) { return g.module == module; });
    // A group is created when its first matching policy turns up, so modules without a match don't
    // appear. The iterator is replaced by the one insert returns because growing the vector can
    // invalidate the old one.
    if (group == groups.end()) group = groups.insert(groups.end(), PolicyGroup{module, policyModuleLabel(module), {}});
    // A policy without a description shows its name instead, and the grant text is looked up only
    // for ticked ones.
    group->policies.push_back(PolicyLine{policy.name, policy.description.empty() ? policy.name : policy.description,
                                         policyHint(policy.name), isTicked,
                                         isTicked ? grantedText(grants, policy.name) : std::nullopt});
  }
  // Unknown modules share one rank, so the stable sort leaves them in the order the catalog first
  // mentioned them.
  std::stable_sort(groups.begin(), groups.end(), [](const PolicyGroup& a, const PolicyGroup& b) {
    return moduleRank(a.module) < moduleRank(b.module);
  });
  view.groups = std::move(groups);
  // The message appears only for a search that found nothing; an empty catalog without a search
  // leaves it unset.
  if (view.groups.empty() && !wanted.empty())
    view.emptyText = fmt::format("Tidak ada izin yang cocok dengan “{}”.", trimmedText(query));
  view.counter = fmt::format("{} izin", count);
  return view;
}

// `state` is taken by value, so the cards follow the session as it was when loading began, even if
// it changes during the two requests.
Task<Result<RolesTab>> loadRolesTab(ApiClient& api, SessionState state) {
  constexpr std::string_view FAILED = "Gagal memuat role & izin.";
  ApiResult roles = co_await api.apiResult(std::string(contract::ROLES));
  if (!roles.ok) co_return std::unexpected(adminFailure(*roles.error, FAILED));
  // The catalog is asked for only after the roles arrived, so a failure there ends the load with a
  // single request.
  ApiResult policies = co_await api.apiResult(std::string(contract::POLICIES));
  if (!policies.ok) co_return std::unexpected(adminFailure(*policies.error, FAILED));
  auto roleList = fromJson<std::vector<wire::Role>>(roles.data.value("roles", Json::array()));
  auto catalog = fromJson<PolicyCatalog>(policies.data);
  if (!roleList || !catalog) co_return fail(ErrorCategory::Rejected, std::string(FAILED));
  co_return rolesTabOf(*roleList, *catalog, state);
}

Task<Result<RoleCreated>> createRole(ApiClient& api, std::string name, std::optional<std::string> templateCode) {
  // A bad name is refused before anything is sent. The name is trimmed again afterwards because
  // newRoleProblem only reports and doesn't change it.
  if (auto problem = newRoleProblem(name)) co_return fail(ErrorCategory::Invalid, *problem);
  name = trimmedText(name);
  Json body = Json::object();
  body["name"] = name;
  // An absent or empty template leaves the key out of the body altogether.
  if (templateCode && !templateCode->empty()) body["template"] = *templateCode;
  Result<Json> created =
      co_await roleRequest(api, std::string(contract::ROLES), "POST", std::move(body), "Gagal membuat role.");
  if (!created) co_return std::unexpected(created.error());
  auto role = fromJson<wire::Role>(*created);
  if (!role) co_return fail(ErrorCategory::Rejected, "Gagal membuat role.");
  co_return RoleCreated{role->id, fmt::format("Role {} dibuat.", name)};
}

Task<Result<std::string>> saveRolePolicies(ApiClient& api, SessionManager& session, std::string roleId,
                                           std::string roleName, std::vector<std::string> policyIds) {
  Json body = Json::object();
  // The full list of ticked policies is sent, not the difference, so callers must pass the ticks
  // hidden by a search as well.
  body["policyIds"] = policyIds;
  // contract::POLICIES is joined directly behind the id, so its leading slash is relied on;
  // loadRolesTab uses the same constant as the catalog's own path.
  Result<Json> saved = co_await roleRequest(api, "/roles/" + roleId + std::string(contract::POLICIES), "PUT",
                                            std::move(body), "Gagal menyimpan izin.");
  if (!saved) co_return std::unexpected(saved.error());
  // Reached only when the service took the change. Waiting here means the success sentence comes
  // after the user's own permissions have been refreshed.
  co_await reresolveIfOwn(session, roleId);
  co_return fmt::format("Izin {} tersimpan.", roleName);
}

Task<Result<std::string>> applyRoleTemplate(ApiClient& api, SessionManager& session, std::string roleId,
                                            std::string roleName, RoleTemplateInfo chosen) {
  Json body = Json::object();
  // Only the template's code goes to the service; its label is for the sentence.
  body["template"] = chosen.code;
  Result<Json> applied = co_await roleRequest(api, "/roles/" + roleId + "/template", "POST", std::move(body),
                                              "Gagal menerapkan template.");
  if (!applied) co_return std::unexpected(applied.error());
  co_await reresolveIfOwn(session, roleId);
  co_return fmt::format("Izin {} mengikuti template {}.", roleName, chosen.label);
}

// The same request as applyRoleTemplate with the code fixed to Kasir. It would apply that template
// to whichever role id it is given, so callers go by the card's `mayReset`.
Task<Result<std::string>> resetKasirRole(ApiClient& api, SessionManager& session, std::string roleId) {
  Json body = Json::object();
  body["template"] = std::string(ROLE_KASIR);
  Result<Json> reset = co_await roleRequest(api, "/roles/" + roleId + "/template", "POST", std::move(body),
                                            "Gagal mengembalikan izin Kasir.");
  if (!reset) co_return std::unexpected(reset.error());
  co_await reresolveIfOwn(session, roleId);
  co_return std::string("Izin Kasir dikembalikan ke bawaan.");
}

// No session refresh follows, unlike the policy changes. On the cards, a role held by a user who
// isn't the owner isn't offered for deletion.
Task<Result<std::string>> deleteRole(ApiClient& api, std::string roleId, std::string roleName) {
  Result<Json> deleted = co_await roleRequest(api, "/roles/" + roleId, "DELETE", std::nullopt, "Gagal menghapus role.");
  if (!deleted) co_return std::unexpected(deleted.error());
  co_return fmt::format("Role {} dihapus.", roleName);
}

}  // namespace lumbara
