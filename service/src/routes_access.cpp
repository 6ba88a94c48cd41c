/*
 * Registers the handlers for a store's roles, role policies, members and devices. The router has
 * already checked the session and the policy named in the Access value when a handler runs, so
 * handlers take c.caller as present and add the finer rules themselves. The store comes from
 * c.caller->tenantId, not from the request, so an id from another store is treated as unknown.
 * Helpers in the unnamed namespace hold rules that several handlers share, such as who may change
 * a role and which roles can be given out. Handlers that change data validate first, then write,
 * and many answer with the row read back.
 */
#include <httplib.h>

#include <fmt/format.h>

#include "lib/id.hpp"
#include "policy_catalog.hpp"
#include "routes.hpp"
#include "store_model.hpp"

namespace lumbara::service {

namespace {

// The parentheses make the id a capture, which handlers read as c.param(1). The length 36 is that
// of a UUID written with its four hyphens.
constexpr const char* UUID_PATH = "([0-9a-fA-F-]{36})";

// Puts UUID_PATH in place of the {} in a route, so "/roles/{}/policies" becomes
// "/roles/([0-9a-fA-F-]{36})/policies". The pattern is a run-time argument, hence fmt::runtime;
// the braces inside UUID_PATH are data to fmt and come through unchanged.
std::string path(const char* pattern) { return fmt::format(fmt::runtime(pattern), UUID_PATH); }

// A role of the caller's store, or nullopt.
std::optional<pg::Rows> roleOf(Context& c, const std::string& roleId) {
  // The tenant_id condition makes a role of another store come back as no rows, which callers
  // answer like an unknown id.
  auto rows = c.db.must("SELECT id, name, code, is_system FROM roles WHERE tenant_id = $1 AND id = $2",
                        {c.caller->tenantId, roleId});
  if (rows.empty()) return std::nullopt;
  return rows;
}

// Only the owner changes the role they hold; a staff member grants only policies they hold.
std::optional<Reply> mayChangeRole(Context& c, const pg::Rows& role) {
  // Comes before the owner test below, so the owner's role is refused whoever asks, the owner
  // included.
  if (role.text(0, "code") == "OWNER") return refuse(403, "Izin pemilik toko tidak dapat diubah.");
  // Compares role ids rather than codes, because custom roles have no code to tell them apart.
  if (!c.caller->owner() && role.text(0, "id") == c.caller->roleId)
    return refuse(403, "Izin role Anda sendiri hanya bisa diubah oleh pemilik toko");
  return std::nullopt;
}

// Expects the column names of USERS_SQL. A null last_login becomes a JSON null instead of an empty
// string.
Json userRow(const pg::Rows& rows, std::size_t i, const Caller& caller) {
  return Json{{"userId", rows.text(i, "id")},
              {"name", rows.text(i, "name")},
              {"email", rows.text(i, "email")},
              {"roleId", rows.text(i, "role_id")},
              {"roleName", rows.text(i, "role_name")},
              {"status", rows.text(i, "status")},
              {"lastLoginAt", rows.at(i, "last_login") ? Json(*rows.at(i, "last_login")) : Json()},
              {"isCurrent", rows.text(i, "id") == caller.accountId}};
}

// The role code of a member of the caller's store ("" for a custom role), or nullopt.
std::optional<std::string> memberRoleCode(Context& c, const std::string& accountId) {
  // Callers need the two empty results kept apart: nullopt means no membership in this store and
  // leads to 404, while "" is a member with a custom role, who may be changed or removed.
  auto rows = c.db.must("SELECT r.code FROM memberships m JOIN roles r ON r.tenant_id = m.tenant_id AND r.id = m.role_id "
                        "WHERE m.tenant_id = $1 AND m.account_id = $2",
                        {c.caller->tenantId, accountId});
  if (rows.empty()) return std::nullopt;
  return rows.text(0, "code");
}

// A role of the caller's store that may be given to a member (any but the owner's).
bool assignableRole(Context& c, const std::string& roleId) {
  // The id comes from a request body here, not from a path matched by UUID_PATH, so its form is
  // checked before it reaches the query. A malformed id and an unknown one both end as false.
  auto role = isUuid(roleId) ? roleOf(c, roleId) : std::nullopt;
  return role && role->text(0, "code") != "OWNER";
}

// Ends inside the WHERE clause so that callers can extend it: " ORDER BY a.name" for the list, "
// AND a.id = $2" for one member. $1 is the store in both cases. The login time is written as UTC
// text ending like "T08:30:00.000Z", so it does not depend on the database session's time zone.
constexpr const char* USERS_SQL =
    "SELECT a.id, a.name, a.email, m.role_id, r.name AS role_name, m.status, "
    "to_char(m.last_login_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') AS last_login "
    "FROM memberships m JOIN accounts a ON a.id = m.account_id "
    "JOIN roles r ON r.tenant_id = m.tenant_id AND r.id = m.role_id WHERE m.tenant_id = $1";

}  // namespace

// In the Access values, {true} alone asks for a session and no policy. A second value names the
// policy the caller must hold; Caller::can grants it to the owner without a lookup.
void addAccessRoutes(Router& router) {
  // ---- policies and roles ----
  router.add("GET", "/policies", {true}, [](Context&) {
    // Built from the program's own catalogue, without a query. Both id and name carry the policy
    // name, which is the value PUT /roles/{}/policies expects back; the readable label goes into
    // description.
    Json policies = Json::array(), templates = Json::array();
    for (const auto& p : policyCatalog()) policies.push_back({{"id", p.name}, {"name", p.name}, {"description", p.label}});
    for (const auto& t : roleTemplates()) {
      Json keys = Json::array();
      for (auto k : t.keys) keys.push_back(k);
      templates.push_back({{"code", t.code}, {"label", t.label}, {"description", t.description}, {"keys", keys}});
    }
    return Reply{200, Json{{"policies", policies}, {"templates", templates}}};
  });

  router.add("GET", "/roles", {true, "admin:role:list"}, [](Context& c) {
    // is_system DESC puts true before false, so built-in roles lead and names decide within each
    // group. Just the ids are read here; roleBody then loads every role, which gives list entries
    // the same form as the answers to creating or updating a role.
    auto ids = c.db.must("SELECT id FROM roles WHERE tenant_id = $1 ORDER BY is_system DESC, name", {c.caller->tenantId});
    Json roles = Json::array();
    for (std::size_t i = 0; i < ids.size(); ++i) roles.push_back(roleBody(c.db, c.caller->tenantId, ids.text(i, "id")));
    return Reply{200, Json{{"roles", roles}}};
  });

  router.add("POST", "/roles", {true, "admin:role:create"}, [](Context& c) -> Reply {
    auto name = textField(c.body, "name", "Nama role wajib diisi");
    if (!name) return name.error();
    if (name->empty() || name->size() > 40) return refuse(400, "Nama role wajib diisi (maks 40 karakter)");
    auto template_ = optionalText(c.body, "template");
    // Checked before the insert, so applyTemplate is called with a code the catalogue has. Leaving
    // the template out is allowed and skips that call.
    if (template_ && !findTemplate(*template_)) return refuse(400, "Template tidak dikenal");
    // Making the id here lets the insert, the template and the answer share it without a RETURNING
    // clause.
    std::string id = newUuid();
    c.db.must("INSERT INTO roles (tenant_id, id, name) VALUES ($1, $2, $3)", {c.caller->tenantId, id, *name});
    if (template_) applyTemplate(c.db, c.caller->tenantId, id, *template_, c.caller->accountId);
    return Reply{201, roleBody(c.db, c.caller->tenantId, id)};
  });

  router.add("DELETE", path("/roles/{}"), {true, "admin:role:delete"}, [](Context& c) -> Reply {
    auto role = roleOf(c, c.param(1));
    if (!role) return refuse(404, "Role tidak ditemukan.");
    // Stands before the permission test, so a built-in role gives 409 to the owner as well as to
    // staff.
    if (role->text(0, "is_system") == "t") return refuse(409, "Role bawaan tidak dapat dihapus.");
    if (auto denied = mayChangeRole(c, *role)) return *denied;
    // One row is enough to block the deletion, hence LIMIT 1. Members must be moved first because
    // USERS_SQL joins roles: a membership whose role is gone would drop out of the user list.
    auto members = c.db.must("SELECT 1 FROM memberships WHERE tenant_id = $1 AND role_id = $2 LIMIT 1",
                             {c.caller->tenantId, c.param(1)});
    if (!members.empty()) return refuse(409, "Masih ada pengguna dengan role ini — pindahkan mereka ke role lain dulu.");
    c.db.must("DELETE FROM roles WHERE tenant_id = $1 AND id = $2", {c.caller->tenantId, c.param(1)});
    return Reply{204, nullptr};
  });

  router.add("PUT", path("/roles/{}/policies"), {true, "admin:role:update:policy"}, [](Context& c) -> Reply {
    auto role = roleOf(c, c.param(1));
    if (!role) return refuse(404, "Role tidak ditemukan.");
    if (auto denied = mayChangeRole(c, *role)) return *denied;
    // A missing policyIds gives a null and so a 400, while an empty array is accepted and takes
    // every policy from the role. Leaving out the key therefore cannot clear a role by accident.
    const Json& ids = c.body.value("policyIds", Json());
    if (!ids.is_array()) return refuse(400, "policyIds harus berupa daftar");
    // The set drops duplicates, and the loop checks the whole list before the first write.
    std::set<std::string> wanted;
    for (const auto& id : ids) {
      if (!id.is_string() || !isKnownPolicy(id.get<std::string>())) return refuse(400, "Izin tidak dikenal");
      // Applies to every id in the list, even one the role already has. The owner passes through
      // can().
      if (!c.caller->can(id.get<std::string>())) return refuse(403, "Hanya bisa memberi izin yang Anda pegang sendiri.");
      wanted.insert(id.get<std::string>());
    }
    // Doubled braces print as single ones, so the set of admin:role:create and admin:role:list
    // becomes the array literal {admin:role:create,admin:role:list}. The names go in unquoted,
    // which relies on catalogue names having no commas or braces. An empty set gives {}, which ANY
    // never matches, so NOT makes the delete remove all the role's rows.
    c.db.must("DELETE FROM role_policies WHERE tenant_id = $1 AND role_id = $2 AND NOT (policy = ANY($3::text[]))",
              {c.caller->tenantId, c.param(1), fmt::format("{{{}}}", fmt::join(wanted, ","))});
    // Policies that stay were not deleted above, and ON CONFLICT DO NOTHING leaves their rows
    // alone, so they keep the granted_by of whoever first gave them.
    for (const auto& policy : wanted)
      c.db.must("INSERT INTO role_policies (tenant_id, role_id, policy, granted_by) VALUES ($1, $2, $3, $4) "
                "ON CONFLICT DO NOTHING",
                {c.caller->tenantId, c.param(1), policy, c.caller->accountId});
    return Reply{200, roleBody(c.db, c.caller->tenantId, c.param(1))};
  });

  router.add("POST", path("/roles/{}/template"), {true, "admin:role:update:policy"}, [](Context& c) -> Reply {
    auto role = roleOf(c, c.param(1));
    if (!role) return refuse(404, "Role tidak ditemukan.");
    if (auto denied = mayChangeRole(c, *role)) return *denied;
    auto code = textField(c.body, "template", "Template wajib dipilih");
    if (!code) return code.error();
    const RoleTemplate* t = findTemplate(*code);
    if (!t) return refuse(400, "Template tidak dikenal");
    // The keys are all checked before applyTemplate runs, so one key the caller lacks refuses the
    // template as a whole.
    for (auto key : t->keys)
      if (!c.caller->can(key)) return refuse(403, "Hanya bisa memberi izin yang Anda pegang sendiri.");
    applyTemplate(c.db, c.caller->tenantId, c.param(1), *code, c.caller->accountId);
    return Reply{200, roleBody(c.db, c.caller->tenantId, c.param(1))};
  });

  // ---- users ----
  router.add("GET", "/users", {true, "setting:user:list"}, [](Context& c) {
    auto rows = c.db.must(std::string(USERS_SQL) + " ORDER BY a.name", {c.caller->tenantId});
    Json users = Json::array();
    for (std::size_t i = 0; i < rows.size(); ++i) users.push_back(userRow(rows, i, *c.caller));
    return Reply{200, Json{{"users", users}}};
  });

  router.add("GET", "/assignable-roles", {true, "setting:user:list"}, [](Context& c) {
    // The coalesce keeps custom roles in the list. Their code is null, and NULL <> 'OWNER' is NULL
    // rather than true, so WHERE would drop them; '' <> 'OWNER' is true.
    auto rows = c.db.must("SELECT id, name, code FROM roles WHERE tenant_id = $1 AND coalesce(code, '') <> 'OWNER' "
                          "ORDER BY is_system DESC, name",
                          {c.caller->tenantId});
    Json roles = Json::array();
    for (std::size_t i = 0; i < rows.size(); ++i)
      roles.push_back({{"id", rows.text(i, "id")}, {"name", rows.text(i, "name")},
                       {"code", rows.at(i, "code") ? Json(*rows.at(i, "code")) : Json()}});
    return Reply{200, Json{{"roles", roles}}};
  });

  router.add("POST", "/users", {true, "setting:user:invite"}, [](Context& c) -> Reply {
    auto name = textField(c.body, "name", "Nama wajib diisi");
    if (!name) return name.error();
    auto email = textField(c.body, "email", "Email wajib diisi");
    if (!email) return email.error();
    auto roleId = textField(c.body, "roleId", "Peran wajib dipilih");
    if (!roleId) return roleId.error();
    auto password = optionalText(c.body, "password");
    // The normalised form is used for both the lookup and the new account, so two spellings that
    // normalise alike lead to one account.
    std::string address = normaliseEmail(*email);
    if (!looksLikeEmail(address)) return refuse(400, "Format email tidak valid");
    if (name->empty() || name->size() > 100) return refuse(400, "Nama wajib diisi (maks 100 karakter)");
    if (password && !password->empty() && password->size() < 8) return refuse(400, "Kata sandi minimal 8 karakter");
    // An empty password counts as none given. "" passes the length test above and is cleared here,
    // a seven-character one has been refused, and a missing one stays missing.
    if (password && password->empty()) password.reset();
    if (!assignableRole(c, *roleId)) return refuse(400, "Peran tidak dapat diberikan");
    auto existing = c.db.must("SELECT id FROM accounts WHERE email = $1", {address});
    std::string accountId;
    // An address that already has an account gets a further membership. The name and password in
    // the request are used just for a new account and do not alter an existing one.
    if (existing.empty()) {
      accountId = createAccount(c.db, address, *name, password);
    } else {
      accountId = existing.text(0, "id");
      auto member = c.db.must("SELECT 1 FROM memberships WHERE tenant_id = $1 AND account_id = $2",
                              {c.caller->tenantId, accountId});
      if (!member.empty()) return refuse(409, "Pengguna ini sudah ada di toko.");
    }
    // Asks the stored account, not the request, because an existing account may already have a
    // password. With one the member starts as AKTIF; without one as DIUNDANG, until a password is
    // set by PATCH /users/{} or a password link.
    auto hasPassword = c.db.must("SELECT password_hash IS NOT NULL AS has FROM accounts WHERE id = $1", {accountId});
    std::string status = hasPassword.text(0, "has") == "t" ? "AKTIF" : "DIUNDANG";
    c.db.must("INSERT INTO memberships (tenant_id, account_id, role_id, status) VALUES ($1, $2, $3, $4)",
              {c.caller->tenantId, accountId, *roleId, status});
    auto rows = c.db.must(std::string(USERS_SQL) + " AND a.id = $2", {c.caller->tenantId, accountId});
    return Reply{201, userRow(rows, 0, *c.caller)};
  });

  router.add("PATCH", path("/users/{}"), {true, "setting:user:update"}, [](Context& c) -> Reply {
    std::string userId = c.param(1);
    if (userId == c.caller->accountId) return refuse(403, "Ubah akun Anda sendiri lewat Pengaturan → Akun.");
    // The later UPDATE on accounts has no store condition, so this lookup is what confines the
    // handler to members of the caller's store.
    auto code = memberRoleCode(c, userId);
    if (!code) return refuse(404, "Pengguna tidak ditemukan.");
    if (*code == "OWNER") return refuse(403, "Pemilik toko tidak dapat diubah di sini.");
    // One field is changed per request, the first present in the order name, roleId, password,
    // status. A body with both name and status changes the name and leaves the status.
    if (auto name = optionalText(c.body, "name")) {
      if (name->empty() || name->size() > 100) return refuse(400, "Nama wajib diisi (maks 100 karakter)");
      c.db.must("UPDATE accounts SET name = $2 WHERE id = $1", {userId, *name});
    } else if (auto roleId = optionalText(c.body, "roleId")) {
      if (!assignableRole(c, *roleId)) return refuse(400, "Peran tidak dapat diberikan");
      c.db.must("UPDATE memberships SET role_id = $3 WHERE tenant_id = $1 AND account_id = $2",
                {c.caller->tenantId, userId, *roleId});
    } else if (auto password = optionalText(c.body, "password")) {
      if (password->size() < 8) return refuse(400, "Kata sandi minimal 8 karakter");
      setAccountPassword(c.db, userId, *password);
      // A password completes an invitation. The condition on DIUNDANG keeps a NONAKTIF member from
      // being switched on by a password change.
      c.db.must("UPDATE memberships SET status = 'AKTIF' WHERE tenant_id = $1 AND account_id = $2 AND status = 'DIUNDANG'",
                {c.caller->tenantId, userId});
    } else if (auto status = optionalText(c.body, "status")) {
      if (*status != "AKTIF" && *status != "NONAKTIF") return refuse(400, "Status tidak dikenal");
      c.db.must("UPDATE memberships SET status = $3 WHERE tenant_id = $1 AND account_id = $2",
                {c.caller->tenantId, userId, *status});
    } else {
      return refuse(400, "Tidak ada perubahan");
    }
    auto rows = c.db.must(std::string(USERS_SQL) + " AND a.id = $2", {c.caller->tenantId, userId});
    return Reply{200, userRow(rows, 0, *c.caller)};
  });

  router.add("DELETE", path("/users/{}"), {true, "setting:user:update"}, [](Context& c) -> Reply {
    std::string userId = c.param(1);
    if (userId == c.caller->accountId) return refuse(403, "Anda tidak dapat mengeluarkan diri sendiri.");
    auto code = memberRoleCode(c, userId);
    if (!code) return refuse(404, "Pengguna tidak ditemukan.");
    if (*code == "OWNER") return refuse(403, "Pemilik toko tidak dapat dikeluarkan.");
    // Just the membership goes; the account stays, since it may belong to other stores. Open
    // sessions in this store are ended next, and ended_at IS NULL keeps the end times of sessions
    // that were already over.
    c.db.must("DELETE FROM memberships WHERE tenant_id = $1 AND account_id = $2", {c.caller->tenantId, userId});
    c.db.must("UPDATE sessions SET ended_at = now() WHERE tenant_id = $1 AND account_id = $2 AND ended_at IS NULL",
              {c.caller->tenantId, userId});
    return Reply{204, nullptr};
  });

  // ---- devices ----
  router.add("GET", "/devices", {true, "setting:device:list"}, [](Context& c) {
    // The LEFT JOIN keeps devices without a matching account in the list, with a null userName.
    auto rows = c.db.must(
        "SELECT d.id, d.name, a.name AS user_name, d.slot, d.status, d.pending_count, "
        "to_char(d.revoked_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') AS revoked, "
        "to_char(d.last_seen_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') AS seen, "
        "to_char(d.last_synced_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') AS synced "
        "FROM devices d LEFT JOIN accounts a ON a.id = d.account_id WHERE d.tenant_id = $1 ORDER BY d.slot",
        {c.caller->tenantId});
    Json devices = Json::array();
    // Turns a null column into a JSON null, where text() would not show the difference from an
    // empty value.
    auto opt = [&](std::size_t i, const char* column) { return rows.at(i, column) ? Json(*rows.at(i, column)) : Json(); };
    for (std::size_t i = 0; i < rows.size(); ++i)
      devices.push_back({{"id", rows.text(i, "id")},
                         {"name", rows.text(i, "name")},
                         {"userName", opt(i, "user_name")},
                         {"slot", std::stoll(rows.text(i, "slot"))},
                         {"status", rows.text(i, "status")},
                         {"revokedAt", opt(i, "revoked")},
                         {"lastSeenAt", opt(i, "seen")},
                         {"lastSyncedAt", opt(i, "synced")},
                         {"pendingCount", std::stoll(rows.text(i, "pending_count"))},
                         {"isCurrent", c.caller->deviceId && *c.caller->deviceId == rows.text(i, "id")}});
    return Reply{200, Json{{"devices", devices}}};
  });

  // Builds one handler for each status. The lambda copies the pointer, not the text, so callers
  // must pass something that outlives the router, such as the literals below.
  auto setStatus = [](const char* status) {
    return [status](Context& c) -> Reply {
      // The inserted SQL is one of two constants: DICABUT stamps revoked_at with now(), AKTIF
      // clears it to NULL. string_view compares the characters rather than the pointers. RETURNING
      // id shows whether a device of this store matched; no row means 404.
      auto rows = c.db.must(
          fmt::format("UPDATE devices SET status = $3, revoked_at = {} WHERE tenant_id = $1 AND id = $2 RETURNING id",
                      std::string_view(status) == "DICABUT" ? "now()" : "NULL"),
          {c.caller->tenantId, c.param(1), status});
      if (rows.empty()) return refuse(404, "Perangkat tidak ditemukan.");
      return Reply{204, nullptr};
    };
  };
  router.add("POST", path("/devices/{}/revoke"), {true, "setting:device:update"}, setStatus("DICABUT"));
  router.add("POST", path("/devices/{}/restore"), {true, "setting:device:update"}, setStatus("AKTIF"));

  router.add("PATCH", path("/devices/{}"), {true, "setting:device:update"}, [](Context& c) -> Reply {
    auto name = textField(c.body, "name", "Nama perangkat wajib diisi");
    if (!name) return name.error();
    if (name->empty() || name->size() > 40) return refuse(400, "Nama perangkat 1 sampai 40 karakter");
    // The update doubles as the existence check, so no separate SELECT is needed.
    auto rows = c.db.must("UPDATE devices SET name = $3 WHERE tenant_id = $1 AND id = $2 RETURNING id",
                          {c.caller->tenantId, c.param(1), *name});
    if (rows.empty()) return refuse(404, "Perangkat tidak ditemukan.");
    return Reply{204, nullptr};
  });
}

}  // namespace lumbara::service
