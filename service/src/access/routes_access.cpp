// Roles and their policies, the store's users, and its devices.
#include <httplib.h>

#include <fmt/format.h>

#include "access/policy_catalog.hpp"
#include "base/id.hpp"
#include "contract/policies.hpp"
#include "contract/service_contract.hpp"
#include "platform/routes.hpp"
#include "platform/store_model.hpp"

namespace lumbara::service {

namespace {

// A capture group, so handlers read the id as param(1). It checks only length and characters, and
// even 36 hyphens would match, which is why the handlers still call isUuid.
constexpr const char* UUID_PATH = "([0-9a-fA-F-]{36})";
// Turns "/roles/{}" into "/roles/" followed by the group. The pattern is a run-time argument, so
// fmt cannot check it while compiling and needs fmt::runtime. The braces inside UUID_PATH are
// inserted as they are.
std::string path(const char* pattern) { return fmt::format(fmt::runtime(pattern), UUID_PATH); }

struct RoleRow {
  std::string id, name, code;
  bool isSystem = false;
};

// A role of the caller's store.
Result<RoleRow> roleOf(Context& c, const std::string& roleId) {
  // A malformed id, an unknown one and a role of another store all get the same answer, so the
  // reply does not reveal that a role exists elsewhere.
  if (!isUuid(roleId)) return notFound("Role tidak ditemukan.");
  ASSIGN_OR_RETURN(auto rows, c.db.exec("SELECT id, name, code, is_system FROM roles WHERE tenant_id = $1 AND id = $2",
                                        {c.caller->tenantId, roleId}));
  if (rows.empty()) return notFound("Role tidak ditemukan.");
  return RoleRow{rows.text(0, "id"), rows.text(0, "name"), rows.text(0, "code"), rows.boolean(0, "is_system")};
}

// Only the owner changes the role they hold; the owner's role never changes.
Result<void> mayChangeRole(Context& c, const RoleRow& role) {
  // Comes first because it binds the owner too. Past this line an owner may change any role, and a
  // staff member any but their own.
  if (role.code == contract::ROLE_OWNER) return forbidden("Izin pemilik toko tidak dapat diubah.");
  if (!c.caller->owner() && role.id == c.caller->roleId)
    return forbidden("Izin role Anda sendiri hanya bisa diubah oleh pemilik toko");
  return {};
}

// A staff member grants only policies they hold.
Result<void> mayGrant(Context& c, std::string_view policy) {
  // Callers run this for every policy before their first write, so a refusal leaves the role as it
  // was.
  if (!c.caller->can(policy)) return forbidden("Hanya bisa memberi izin yang Anda pegang sendiri.");
  return {};
}

// Reads the role back from the database after a change, so the reply shows what was stored and not
// what was asked for.
Reply roleReply(Context& c, int status, const std::string& roleId) {
  ASSIGN_OR_RETURN(auto role, roleBody(c.db, c.caller->tenantId, roleId));
  return Reply{status, toJson(role)};
}

// Ends inside the WHERE clause so that callers can append a further condition or an ORDER BY; $1
// must stay the store. The role is joined on store and id together, so a role of another store
// cannot match. The login time comes out as UTC text with milliseconds and a closing Z.
constexpr const char* USERS_SQL =
    "SELECT a.id, a.name, a.email, m.role_id, r.name AS role_name, m.status, "
    "to_char(m.last_login_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') AS last_login "
    "FROM memberships m JOIN accounts a ON a.id = m.account_id "
    "JOIN roles r ON r.tenant_id = m.tenant_id AND r.id = m.role_id WHERE m.tenant_id = $1";

// Shared by the list and the single-user reply, so both have the same shape. isCurrent marks the
// caller's own row.
Json userRow(const pg::Rows& rows, std::size_t i, const Caller& caller) {
  return Json{{"userId", rows.text(i, "id")},
              {"name", rows.text(i, "name")},
              {"email", rows.text(i, "email")},
              {"roleId", rows.text(i, "role_id")},
              {"roleName", rows.text(i, "role_name")},
              {"status", rows.text(i, "status")},
              {"lastLoginAt", rows.textOrNull(i, "last_login")},
              {"isCurrent", rows.text(i, "id") == caller.accountId}};
}

Reply userReply(Context& c, int status, const std::string& accountId) {
  // The store condition is already in USERS_SQL, so an account that exists but is no member here
  // counts as not found.
  ASSIGN_OR_RETURN(auto rows, c.db.exec(std::string(USERS_SQL) + " AND a.id = $2", {c.caller->tenantId, accountId}));
  if (rows.empty()) return notFound("Pengguna tidak ditemukan.");
  return Reply{status, userRow(rows, 0, *c.caller)};
}

// A member of the caller's store that the caller may manage: not the caller, not the owner.
Result<void> managedMember(Context& c, const std::string& accountId, std::string_view selfMessage,
                           std::string_view ownerMessage) {
  // Tested before the owner rule, so an owner who targets themselves gets the message about their
  // own account and not the one about the owner.
  if (accountId == c.caller->accountId) return forbidden(std::string(selfMessage));
  if (!isUuid(accountId)) return notFound("Pengguna tidak ditemukan.");
  // Reads the code of the member's role in this store only; the same account may hold another role
  // elsewhere.
  ASSIGN_OR_RETURN(
      auto rows,
      c.db.exec("SELECT r.code FROM memberships m JOIN roles r ON r.tenant_id = m.tenant_id AND r.id = m.role_id "
                "WHERE m.tenant_id = $1 AND m.account_id = $2",
                {c.caller->tenantId, accountId}));
  if (rows.empty()) return notFound("Pengguna tidak ditemukan.");
  if (rows.text(0, "code") == contract::ROLE_OWNER) return forbidden(std::string(ownerMessage));
  return {};
}

// A role of the caller's store that the caller may give to a member: never the owner's, and for a
// staff member only a role whose every policy they hold themselves.
Result<void> assignableRole(Context& c, const std::string& roleId) {
  auto role = roleOf(c, roleId);
  // A role that cannot be read and the owner's role get the same answer. The order matters, as
  // `role` may be dereferenced only when it holds a value.
  if (!role || role->code == contract::ROLE_OWNER) return invalid("Peran tidak dapat diberikan");
  if (c.caller->owner()) return {};
  // Looks at the policies stored for the role now, not at the template it came from. If the caller
  // holds A and B, a role with A and C is refused at C; a role without policies passes.
  ASSIGN_OR_RETURN(auto policies, c.db.exec("SELECT policy FROM role_policies WHERE tenant_id = $1 AND role_id = $2",
                                            {c.caller->tenantId, role->id}));
  for (std::size_t i = 0; i < policies.size(); ++i)
    if (!c.caller->can(policies.text(i, "policy")))
      return forbidden("Hanya bisa memberi peran yang semua izinnya Anda pegang sendiri.");
  return {};
}

// Only the holder of an account sets or changes its password (sign-in, or a link to its own e-mail).
// The one exception is the first password of an account this store created without one and that
// belongs to no other store: the owner hands it over, as when adding the user with a password.
Result<void> mayGiveFirstPassword(Context& c, const std::string& accountId) {
  // Fetches the three conditions in one row: no password yet, created by this store, and the
  // number of memberships in other stores. An account created here that has since joined a second
  // store has elsewhere = 1 and is refused.
  ASSIGN_OR_RETURN(
      auto rows,
      c.db.exec("SELECT a.password_hash IS NULL AS without, a.created_by_tenant = $2 AS ours, "
                "(SELECT count(*) FROM memberships m WHERE m.account_id = a.id AND m.tenant_id <> $2) AS elsewhere "
                "FROM accounts a WHERE a.id = $1",
                {accountId, c.caller->tenantId}));
  // The empty test comes first, since the others read row 0.
  if (rows.empty() || !rows.boolean(0, "without") || !rows.boolean(0, "ours") || rows.integer(0, "elsewhere") > 0)
    return forbidden("Kata sandi hanya bisa diubah pemilik akunnya, lewat tautan yang dikirim ke emailnya.");
  return {};
}

// ---- policies and roles ----

Reply listPolicies(Context&) {
  // Built from the static catalog without touching the database. A policy has no separate id: "id"
  // and "name" are both its name, and that name is what setRolePolicies expects back in policyIds.
  Json policies = Json::array(), templates = Json::array();
  for (const auto& p : policyCatalog())
    policies.push_back({{"id", p.name}, {"name", p.name}, {"description", p.label}});
  for (const auto& t : roleTemplates()) {
    Json keys = Json::array();
    for (auto k : t.keys) keys.push_back(k);
    templates.push_back({{"code", t.code}, {"label", t.label}, {"description", t.description}, {"keys", keys}});
  }
  return Reply{200, Json{{"policies", policies}, {"templates", templates}}};
}

Reply listRoles(Context& c) {
  // False sorts before true, so DESC puts the built-in roles first.
  ASSIGN_OR_RETURN(auto ids, c.db.exec("SELECT id FROM roles WHERE tenant_id = $1 ORDER BY is_system DESC, name",
                                       {c.caller->tenantId}));
  Json roles = Json::array();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // Uses the same loader as roleReply, so a role looks alike in the list and in a single reply.
    ASSIGN_OR_RETURN(auto role, roleBody(c.db, c.caller->tenantId, ids.text(i, "id")));
    roles.push_back(toJson(role));
  }
  return Reply{200, Json{{"roles", roles}}};
}

Reply createRole(Context& c) {
  ASSIGN_OR_RETURN(std::string name, requiredText(c.body, "name", "Nama role wajib diisi"));
  if (name.empty() || characters(name) > 40) return invalid("Nama role wajib diisi (maks 40 karakter)");
  RETURN_IF_ERROR(plainText(name, "Nama role"));
  auto templateCode = optionalText(c.body, "template");
  // Null has two meanings here, no template asked for and an unknown code; the next line tells
  // them apart.
  const RoleTemplate* chosen = templateCode ? findTemplate(*templateCode) : nullptr;
  if (templateCode && !chosen) return invalid("Template tidak dikenal");
  // Checks all the keys before the insert, so a refused template does not leave an empty role
  // behind.
  if (chosen)
    for (auto key : chosen->keys) RETURN_IF_ERROR(mayGrant(c, key));
  std::string id = newId();
  RETURN_IF_ERROR(
      c.db.exec("INSERT INTO roles (tenant_id, id, name) VALUES ($1, $2, $3)", {c.caller->tenantId, id, name}));
  // Runs after the insert because it fills the role just created. Without a template, no policies
  // are added here.
  if (templateCode) RETURN_IF_ERROR(applyTemplate(c.db, c.caller->tenantId, id, *templateCode, c.caller->accountId));
  return roleReply(c, 201, id);
}

Reply deleteRole(Context& c) {
  ASSIGN_OR_RETURN(RoleRow role, roleOf(c, c.param(1)));
  // Built-in roles are refused for everyone, the owner included, before the question of who is
  // asking.
  if (role.isSystem) return conflict("Role bawaan tidak dapat dihapus.");
  RETURN_IF_ERROR(mayChangeRole(c, role));
  // One row is enough to know the role is in use. USERS_SQL joins members to their role, so a
  // member whose role had gone would vanish from the user list.
  ASSIGN_OR_RETURN(auto members, c.db.exec("SELECT 1 FROM memberships WHERE tenant_id = $1 AND role_id = $2 LIMIT 1",
                                           {c.caller->tenantId, role.id}));
  if (!members.empty()) return conflict("Masih ada pengguna dengan role ini — pindahkan mereka ke role lain dulu.");
  RETURN_IF_ERROR(c.db.exec("DELETE FROM roles WHERE tenant_id = $1 AND id = $2", {c.caller->tenantId, role.id}));
  return noContent();
}

Reply setRolePolicies(Context& c) {
  ASSIGN_OR_RETURN(RoleRow role, roleOf(c, c.param(1)));
  RETURN_IF_ERROR(mayChangeRole(c, role));
  // A missing policyIds reads as null and is refused below. It must not pass for an empty list,
  // which is valid and clears the role.
  const Json& ids = c.body.value("policyIds", Json());
  if (!ids.is_array()) return invalid("policyIds harus berupa daftar");
  // A set, so a policy sent twice is written once.
  std::set<std::string> wanted;
  for (const auto& id : ids) {
    // The type test guards the conversion after it, which throws on anything but a string.
    if (!id.is_string() || !isKnownPolicy(id.get<std::string>())) return invalid("Izin tidak dikenal");
    RETURN_IF_ERROR(mayGrant(c, id.get<std::string>()));
    wanted.insert(id.get<std::string>());
  }
  // The request holds the full new set, not a change to it. With A and B stored and B and C sent,
  // this removes A, the loop below adds C, and B keeps its row and its granted_by. The doubled
  // braces print as single ones, giving {B,C}; an empty set gives {}, which matches no policy, so
  // every row goes.
  RETURN_IF_ERROR(
      c.db.exec("DELETE FROM role_policies WHERE tenant_id = $1 AND role_id = $2 AND NOT (policy = ANY($3::text[]))",
                {c.caller->tenantId, role.id, fmt::format("{{{}}}", fmt::join(wanted, ","))}));
  // Policies the role already had run into the conflict clause and are left untouched.
  for (const auto& policy : wanted)
    RETURN_IF_ERROR(
        c.db.exec("INSERT INTO role_policies (tenant_id, role_id, policy, granted_by) VALUES ($1, $2, $3, $4) "
                  "ON CONFLICT DO NOTHING",
                  {c.caller->tenantId, role.id, policy, c.caller->accountId}));
  return roleReply(c, 200, role.id);
}

Reply applyRoleTemplate(Context& c) {
  ASSIGN_OR_RETURN(RoleRow role, roleOf(c, c.param(1)));
  RETURN_IF_ERROR(mayChangeRole(c, role));
  ASSIGN_OR_RETURN(std::string code, requiredText(c.body, "template", "Template wajib dipilih"));
  const RoleTemplate* t = findTemplate(code);
  if (!t) return invalid("Template tidak dikenal");
  // The keys come from the static table, so unlike in setRolePolicies no catalog test is needed;
  // the caller must still hold each one.
  for (auto key : t->keys) RETURN_IF_ERROR(mayGrant(c, key));
  RETURN_IF_ERROR(applyTemplate(c.db, c.caller->tenantId, role.id, code, c.caller->accountId));
  return roleReply(c, 200, role.id);
}

// ---- users ----

Reply listUsers(Context& c) {
  // USERS_SQL stops after its WHERE condition, so the ordering can simply be appended.
  ASSIGN_OR_RETURN(auto rows, c.db.exec(std::string(USERS_SQL) + " ORDER BY a.name", {c.caller->tenantId}));
  Json users = Json::array();
  for (std::size_t i = 0; i < rows.size(); ++i) users.push_back(userRow(rows, i, *c.caller));
  return Reply{200, Json{{"users", users}}};
}

Reply listAssignableRoles(Context& c) {
  // The coalesce keeps roles without a code: NULL <> 'OWNER' is not true in SQL, so they would
  // drop out of the list. Only the owner's role is left out here; whether this caller may give a
  // role is decided by assignableRole when it is used.
  ASSIGN_OR_RETURN(auto rows,
                   c.db.exec("SELECT id, name, code FROM roles WHERE tenant_id = $1 AND coalesce(code, '') <> 'OWNER' "
                             "ORDER BY is_system DESC, name",
                             {c.caller->tenantId}));
  Json roles = Json::array();
  for (std::size_t i = 0; i < rows.size(); ++i)
    roles.push_back({{"id", rows.text(i, "id")}, {"name", rows.text(i, "name")}, {"code", rows.textOrNull(i, "code")}});
  return Reply{200, Json{{"roles", roles}}};
}

Reply addUser(Context& c) {
  ASSIGN_OR_RETURN(std::string name, requiredText(c.body, "name", "Nama wajib diisi"));
  ASSIGN_OR_RETURN(std::string email, requiredText(c.body, "email", "Email wajib diisi"));
  ASSIGN_OR_RETURN(std::string roleId, requiredText(c.body, "roleId", "Peran wajib dipilih"));
  auto password = optionalText(c.body, "password");
  // The address is checked, looked up and stored in this one form, so different spellings that
  // normalise alike lead to the same account.
  std::string address = normaliseEmail(email);
  if (!looksLikeEmail(address)) return invalid("Format email tidak valid");
  if (name.empty() || characters(name) > 100) return invalid("Nama wajib diisi (maks 100 karakter)");
  RETURN_IF_ERROR(plainText(name, "Nama"));
  // An empty password means none was given and is cleared on the next line, while one of 7 bytes
  // is refused. The length is counted in bytes.
  if (password && !password->empty() && password->size() < 8) return invalid("Kata sandi minimal 8 karakter");
  if (password && password->empty()) password.reset();
  // Must come before the account is created, so that a refused role does not leave an account
  // without a membership.
  RETURN_IF_ERROR(assignableRole(c, roleId));
  // Accounts are looked up by address across all stores, so a person known elsewhere gets a second
  // membership and not a second account.
  ASSIGN_OR_RETURN(auto existing, c.db.exec("SELECT id FROM accounts WHERE email = $1", {address}));
  std::string accountId;
  if (existing.empty()) {
    // A password given here belongs to the new account only; an existing account keeps its own.
    ASSIGN_OR_RETURN(accountId, createAccount(c.db, address, name, password, std::nullopt, c.caller->tenantId));
  } else {
    accountId = existing.text(0, "id");
    ASSIGN_OR_RETURN(auto member, c.db.exec("SELECT 1 FROM memberships WHERE tenant_id = $1 AND account_id = $2",
                                            {c.caller->tenantId, accountId}));
    if (!member.empty()) return conflict("Pengguna ini sudah ada di toko.");
  }
  // Asks the database and not `password`, because an existing account may already have its own.
  // With a password the member starts as AKTIF, without one as DIUNDANG.
  ASSIGN_OR_RETURN(auto hasPassword,
                   c.db.exec("SELECT password_hash IS NOT NULL AS has FROM accounts WHERE id = $1", {accountId}));
  std::string status = hasPassword.boolean(0, "has") ? "AKTIF" : "DIUNDANG";
  RETURN_IF_ERROR(c.db.exec("INSERT INTO memberships (tenant_id, account_id, role_id, status) VALUES ($1, $2, $3, $4)",
                            {c.caller->tenantId, accountId, roleId, status}));
  return userReply(c, 201, accountId);
}

Reply updateUser(Context& c) {
  std::string userId = c.param(1);
  // Each request makes one change: the first field present, in the order name, roleId, password,
  // status, decides and the others are ignored. A body with both name and status changes only the
  // name.
  RETURN_IF_ERROR(managedMember(c, userId, "Ubah akun Anda sendiri lewat Pengaturan → Akun.",
                                "Pemilik toko tidak dapat diubah di sini."));
  if (auto name = optionalText(c.body, "name")) {
    if (name->empty() || characters(*name) > 100) return invalid("Nama wajib diisi (maks 100 karakter)");
    RETURN_IF_ERROR(plainText(*name, "Nama"));
    RETURN_IF_ERROR(c.db.exec("UPDATE accounts SET name = $2 WHERE id = $1", {userId, *name}));
  } else if (auto roleId = optionalText(c.body, "roleId")) {
    // The same rule as in addUser, so moving a member cannot give a role that adding one would
    // refuse.
    RETURN_IF_ERROR(assignableRole(c, *roleId));
    RETURN_IF_ERROR(c.db.exec("UPDATE memberships SET role_id = $3 WHERE tenant_id = $1 AND account_id = $2",
                              {c.caller->tenantId, userId, *roleId}));
  } else if (auto password = optionalText(c.body, "password")) {
    if (password->size() < 8) return invalid("Kata sandi minimal 8 karakter");
    // Has to pass before the password is written; it limits this branch to accounts that have none
    // yet.
    RETURN_IF_ERROR(mayGiveFirstPassword(c, userId));
    RETURN_IF_ERROR(setAccountPassword(c.db, userId, *password));
    // The first password ends the invitation. The condition on DIUNDANG keeps a member set to
    // NONAKTIF from being switched on as a side effect.
    RETURN_IF_ERROR(
        c.db.exec("UPDATE memberships SET status = 'AKTIF' WHERE tenant_id = $1 AND account_id = $2 "
                  "AND status = 'DIUNDANG'",
                  {c.caller->tenantId, userId}));
  } else if (auto status = optionalText(c.body, "status")) {
    // DIUNDANG is not accepted from a client; addUser is what sets it.
    if (*status != "AKTIF" && *status != "NONAKTIF") return invalid("Status tidak dikenal");
    // Row 0 can be read without a test because managedMember has already found this membership.
    ASSIGN_OR_RETURN(auto current, c.db.exec("SELECT status FROM memberships WHERE tenant_id = $1 AND account_id = $2",
                                             {c.caller->tenantId, userId}));
    if (*status == "AKTIF" && current.text(0, "status") == "DIUNDANG")
      return invalid("Pengguna ini belum punya kata sandi — atur kata sandinya dulu agar bisa masuk.");
    RETURN_IF_ERROR(c.db.exec("UPDATE memberships SET status = $3 WHERE tenant_id = $1 AND account_id = $2",
                              {c.caller->tenantId, userId, *status}));
  } else {
    return invalid("Tidak ada perubahan");
  }
  return userReply(c, 200, userId);
}

Reply removeUser(Context& c) {
  std::string userId = c.param(1);
  RETURN_IF_ERROR(
      managedMember(c, userId, "Anda tidak dapat mengeluarkan diri sendiri.", "Pemilik toko tidak dapat dikeluarkan."));
  // Removes the membership and not the account, so memberships in other stores stay and addUser
  // can find the person again by address.
  RETURN_IF_ERROR(
      c.db.exec("DELETE FROM memberships WHERE tenant_id = $1 AND account_id = $2", {c.caller->tenantId, userId}));
  // Ends the sessions of this store only. Sessions already closed are skipped, which keeps their
  // original end time.
  RETURN_IF_ERROR(
      c.db.exec("UPDATE sessions SET ended_at = now() WHERE tenant_id = $1 AND account_id = $2 AND ended_at IS NULL",
                {c.caller->tenantId, userId}));
  return noContent();
}

// ---- devices ----

Reply listDevices(Context& c) {
  // The LEFT JOIN keeps devices that have no matching account; their userName is null. The three
  // placeholders take column expressions written in this code, while the store id is bound as a
  // parameter.
  ASSIGN_OR_RETURN(
      auto rows,
      c.db.exec(
          fmt::format("SELECT d.id, d.name, a.name AS user_name, d.slot, d.status, d.pending_count, {} AS revoked, "
                      "{} AS seen, {} AS synced FROM devices d LEFT JOIN accounts a ON a.id = d.account_id "
                      "WHERE d.tenant_id = $1 ORDER BY d.slot",
                      isoColumn("d.revoked_at"), isoColumn("d.last_seen_at"), isoColumn("d.last_synced_at")),
          {c.caller->tenantId}));
  Json devices = Json::array();
  // isCurrent checks that the caller has a device id before comparing it, so a session without a
  // device marks no row.
  for (std::size_t i = 0; i < rows.size(); ++i)
    devices.push_back({{"id", rows.text(i, "id")},
                       {"name", rows.text(i, "name")},
                       {"userName", rows.textOrNull(i, "user_name")},
                       {"slot", rows.integer(i, "slot")},
                       {"status", rows.text(i, "status")},
                       {"revokedAt", rows.textOrNull(i, "revoked")},
                       {"lastSeenAt", rows.textOrNull(i, "seen")},
                       {"lastSyncedAt", rows.textOrNull(i, "synced")},
                       {"pendingCount", rows.integer(i, "pending_count")},
                       {"isCurrent", c.caller->deviceId && *c.caller->deviceId == rows.text(i, "id")}});
  return Reply{200, Json{{"devices", devices}}};
}

// Shared by revoking and restoring; the target is the id captured from the route.
Result<void> setDeviceStatus(Context& c, std::string_view status) {
  if (!isUuid(c.param(1))) return notFound("Perangkat tidak ditemukan.");
  // The revocation time is an SQL expression, so it goes into the text and cannot be bound like
  // the status; it is one of two fixed words. RETURNING id yields a row only if a device of this
  // store matched, which is how an unknown id is noticed.
  ASSIGN_OR_RETURN(
      auto rows,
      c.db.exec(
          fmt::format("UPDATE devices SET status = $3, revoked_at = {} WHERE tenant_id = $1 AND id = $2 RETURNING id",
                      status == "DICABUT" ? "now()" : "NULL"),
          {c.caller->tenantId, c.param(1), std::string(status)}));
  if (rows.empty()) return notFound("Perangkat tidak ditemukan.");
  // A revoked device stops at once: every session it holds ends with the revocation.
  if (status == "DICABUT")
    RETURN_IF_ERROR(
        c.db.exec("UPDATE sessions SET ended_at = now() WHERE tenant_id = $1 AND device_id = $2 "
                  "AND ended_at IS NULL",
                  {c.caller->tenantId, c.param(1)}));
  return {};
}

Reply revokeDevice(Context& c) {
  RETURN_IF_ERROR(setDeviceStatus(c, "DICABUT"));
  return noContent();
}

// Clears revoked_at through the shared update but does not reopen the sessions that the revocation
// ended.
Reply restoreDevice(Context& c) {
  RETURN_IF_ERROR(setDeviceStatus(c, "AKTIF"));
  return noContent();
}

Reply renameDevice(Context& c) {
  ASSIGN_OR_RETURN(std::string name, requiredText(c.body, "name", "Nama perangkat wajib diisi"));
  if (name.empty() || characters(name) > 40) return invalid("Nama perangkat 1 sampai 40 karakter");
  RETURN_IF_ERROR(plainText(name, "Nama perangkat"));
  // The name is checked before the id, so a request with both wrong is told about the name.
  if (!isUuid(c.param(1))) return notFound("Perangkat tidak ditemukan.");
  // Selects by store and id together, so a device of another store matches nothing and is reported
  // as not found.
  ASSIGN_OR_RETURN(auto rows, c.db.exec("UPDATE devices SET name = $3 WHERE tenant_id = $1 AND id = $2 RETURNING id",
                                        {c.caller->tenantId, c.param(1), name}));
  if (rows.empty()) return notFound("Perangkat tidak ditemukan.");
  return noContent();
}

}  // namespace

// Ties each method and path to the access it needs and to its handler. That access is the first
// gate; rules about particular roles, members or policies are checked inside the handlers.
void addAccessRoutes(Router& router) {
  // Asks for MEMBER and not for a policy, unlike the other routes here.
  router.add("GET", std::string(contract::POLICIES), MEMBER, listPolicies);
  router.add("GET", std::string(contract::ROLES), needs(policy::ADMIN_ROLE_LIST), listRoles);
  router.add("POST", std::string(contract::ROLES), needs(policy::ADMIN_ROLE_CREATE), createRole);
  router.add("DELETE", path("/roles/{}"), needs(policy::ADMIN_ROLE_DELETE), deleteRole);
  router.add("PUT", path("/roles/{}/policies"), needs(policy::ADMIN_ROLE_UPDATE_POLICY), setRolePolicies);
  // Shares its policy with the route above, since both rewrite what a role may do.
  router.add("POST", path("/roles/{}/template"), needs(policy::ADMIN_ROLE_UPDATE_POLICY), applyRoleTemplate);

  router.add("GET", std::string(contract::USERS), needs(policy::SETTING_USER_LIST), listUsers);
  // Needs only the right to see users, so being able to read this list does not mean being able to
  // assign from it.
  router.add("GET", std::string(contract::ASSIGNABLE_ROLES), needs(policy::SETTING_USER_LIST), listAssignableRoles);
  router.add("POST", std::string(contract::USERS), needs(policy::SETTING_USER_INVITE), addUser);
  router.add("PATCH", path("/users/{}"), needs(policy::SETTING_USER_UPDATE), updateUser);
  router.add("DELETE", path("/users/{}"), needs(policy::SETTING_USER_UPDATE), removeUser);

  router.add("GET", std::string(contract::DEVICES), needs(policy::SETTING_DEVICE_LIST), listDevices);
  router.add("POST", path("/devices/{}/revoke"), needs(policy::SETTING_DEVICE_UPDATE), revokeDevice);
  router.add("POST", path("/devices/{}/restore"), needs(policy::SETTING_DEVICE_UPDATE), restoreDevice);
  router.add("PATCH", path("/devices/{}"), needs(policy::SETTING_DEVICE_UPDATE), renameDevice);
}

}  // namespace lumbara::service
