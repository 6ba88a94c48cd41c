/*
 * Writes accounts, stores, devices and sessions through SQL, and builds the JSON that describes a
 * role or the current caller. The id from createAccount becomes the owner and first member in
 * createTenant, which fills the cashier role through applyTemplate. For a sign-in, issueDevice
 * answers with a device, and issueSession can tie its session to that device's id before signing a
 * token. Secrets and passwords are stored as digests or hashes, so a new secret is readable only
 * in the value returned to the caller.
 */
#include "store_model.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>

#include <fmt/format.h>

#include "lib/id.hpp"
#include "policy_catalog.hpp"

namespace lumbara::service {

std::string newUuid() { return newId(); }

std::string normaliseEmail(std::string_view email) {
  std::string out;
  std::size_t start = 0, end = email.size();
  while (start < end && std::isspace(static_cast<unsigned char>(email[start]))) ++start;
  while (end > start && std::isspace(static_cast<unsigned char>(email[end - 1]))) --end;
  for (char c : email.substr(start, end - start)) out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return out;
}

bool looksLikeEmail(std::string_view email) {
  if (email.empty() || email.size() > 254) return false;
  if (std::any_of(email.begin(), email.end(), [](unsigned char c) { return std::isspace(c) || c < 32; })) return false;
  auto at = email.find('@');
  if (at == std::string_view::npos || at == 0 || email.find('@', at + 1) != std::string_view::npos) return false;
  auto dot = email.find('.', at + 2);
  return dot != std::string_view::npos && dot + 1 < email.size();
}

// Stores the email as given, so a caller that wants one spelling per address runs normaliseEmail
// first. Without a password the hash column is null, which meBody reports as hasPassword false.
std::string createAccount(pg::Connection& db, const std::string& email, const std::string& name,
                          const std::optional<std::string>& password, const std::optional<std::string>& phone) {
  std::string id = newUuid();
  pg::Param hash = password ? pg::Param(hashPassword(*password)) : std::nullopt;
  db.must("INSERT INTO accounts (id, email, name, password_hash, phone) VALUES ($1, $2, $3, $4, $5)",
          {id, email, name, hash, phone});
  return id;
}

std::string oneTimeLink(pg::Connection& db, const std::string& accountId, const std::string& kind, int hours) {
  std::string secret = newSecret();
  // The expiry counts from the database clock, not this host's. The caller has to deliver the
  // returned secret, since the row cannot give it back.
  db.must("INSERT INTO one_time_links (digest, account_id, kind, expires_at) "
          "VALUES ($1, $2, $3, now() + make_interval(hours => $4::int))",
          {secretDigest(secret), accountId, kind, std::to_string(hours)});
  return secret;
}

void setAccountPassword(pg::Connection& db, const std::string& accountId, const std::string& password) {
  db.must("UPDATE accounts SET password_hash = $2 WHERE id = $1", {accountId, hashPassword(password)});
  // Sessions that ended earlier keep their end time, because the filter passes over them. The
  // account id is the only key, so sessions in every store are ended.
  db.must("UPDATE sessions SET ended_at = now() WHERE account_id = $1 AND ended_at IS NULL", {accountId});
}

void applyTemplate(pg::Connection& db, const std::string& tenantId, const std::string& roleId, std::string_view code,
                   const std::optional<std::string>& grantedBy) {
  const RoleTemplate* t = findTemplate(code);
  // The lookup comes before the delete, so an unknown code throws while the role still has its old
  // policies.
  if (!t) throw std::invalid_argument("unknown template");
  db.must("DELETE FROM role_policies WHERE tenant_id = $1 AND role_id = $2", {tenantId, roleId});
  for (auto key : t->keys)
    db.must("INSERT INTO role_policies (tenant_id, role_id, policy, granted_by) VALUES ($1, $2, $3, $4)",
            {tenantId, roleId, std::string(key), grantedBy});
}

std::string createTenant(pg::Connection& db, const std::string& name, const std::string& ownerId, bool demo) {
  // The ids are made up front because the roles, the template and the membership all refer to
  // them. The role rows go in before the policies and the membership that name them.
  std::string tenantId = newUuid(), ownerRole = newUuid(), kasirRole = newUuid();
  db.must("INSERT INTO tenants (id, name, owner_id, demo) VALUES ($1, $2, $3, $4)",
          {tenantId, name, ownerId, demo ? "true" : "false"});
  db.must("INSERT INTO roles (tenant_id, id, name, code, is_system) VALUES ($1, $2, 'Pemilik', 'OWNER', true), "
          "($1, $3, 'Kasir', 'KASIR', true)",
          {tenantId, ownerRole, kasirRole});
  // The owner role gets no policy rows: roleBody recognises it by its code and does not read any.
  // No account granted these policies, so their granted_by is null.
  applyTemplate(db, tenantId, kasirRole, "KASIR", std::nullopt);
  db.must("INSERT INTO memberships (tenant_id, account_id, role_id, status) VALUES ($1, $2, $3, 'AKTIF')",
          {tenantId, ownerId, ownerRole});
  Json row = {{"tenantId", tenantId}, {"tokoName", name}, {"notaPrefix", "LB"}, {"replicaEpoch", 1}};
  db.must("INSERT INTO tenant_settings (tenant_id, row) VALUES ($1, $2::jsonb)", {tenantId, row.dump()});
  return tenantId;
}

std::optional<std::string> roleIdByCode(pg::Connection& db, const std::string& tenantId, std::string_view code) {
  auto rows = db.must("SELECT id FROM roles WHERE tenant_id = $1 AND code = $2", {tenantId, std::string(code)});
  if (rows.empty()) return std::nullopt;
  return rows.text(0, "id");
}

// A credential is reused only when its id, secret digest, active status and a last_seen_at within
// deviceExpiryDays all match in this store; reuse sets last_seen_at to now, which restarts that
// period. Otherwise a device is added in the lowest slot no device holds, chosen from 1 and each
// used slot plus one. With 1, 2 and 4 used, the candidates are 1, 2, 3 and 5, so 3 is taken; a
// store without devices starts at 1.
Json issueDevice(pg::Connection& db, const ServiceConfig& config, const std::string& tenantId,
                 const std::string& accountId, const Json& presented) {
  std::string name = presented.is_object() ? presented.value("name", "") : "";
  if (name.size() > 40) name.resize(40);
  auto deviceId = presented.is_object() ? nonEmptyText(presented, "deviceId") : std::nullopt;
  auto secret = presented.is_object() ? nonEmptyText(presented, "secret") : std::nullopt;
  // A missing or malformed credential is not an error: it skips the lookup and leads to a new
  // device.
  if (deviceId && secret && isUuid(*deviceId)) {
    auto rows = db.must(
        "SELECT slot, name FROM devices WHERE tenant_id = $1 AND id = $2 AND secret_digest = $3 AND status = 'AKTIF' "
        "AND last_seen_at > now() - make_interval(days => $4::int)",
        {tenantId, *deviceId, secretDigest(*secret), std::to_string(config.deviceExpiryDays)});
    if (!rows.empty()) {
      db.must("UPDATE devices SET account_id = $3, last_seen_at = now() WHERE tenant_id = $1 AND id = $2",
              {tenantId, *deviceId, accountId});
      // The stored name is answered here, even when the device presented another one.
      return Json{{"deviceId", *deviceId}, {"slot", std::stoll(rows.text(0, "slot"))}, {"name", rows.text(0, "name")}};
    }
  }
  // The next free slot of this store; slots of revoked devices stay taken so receipt numbers never repeat.
  auto slot = db.must(
      "SELECT coalesce(min(s.slot), 1) AS slot FROM (SELECT 1 AS slot UNION ALL SELECT slot + 1 FROM devices "
      "WHERE tenant_id = $1) s WHERE NOT EXISTS (SELECT 1 FROM devices d WHERE d.tenant_id = $1 AND d.slot = s.slot)",
      {tenantId});
  std::string id = newUuid(), newSecretText = newSecret();
  db.must("INSERT INTO devices (tenant_id, id, secret_digest, slot, name, account_id) VALUES ($1, $2, $3, $4, $5, $6)",
          {tenantId, id, secretDigest(newSecretText), slot.text(0, "slot"), name, accountId});
  return Json{{"deviceId", id},
              {"secret", newSecretText},
              {"slot", std::stoll(slot.text(0, "slot"))},
              {"name", name},
              {"fresh", true}};
}

std::string issueSession(pg::Connection& db, const TokenSigner& signer, const ServiceConfig& config,
                         const std::string& tenantId, const std::string& accountId,
                         const std::optional<std::string>& deviceId) {
  std::string sessionId = newUuid();
  // The row is written before the token is signed, so the sid inside the token names a stored
  // session.
  db.must("INSERT INTO sessions (id, tenant_id, account_id, device_id) VALUES ($1, $2, $3, $4)",
          {sessionId, tenantId, accountId, deviceId});
  db.must("UPDATE memberships SET last_login_at = now() WHERE tenant_id = $1 AND account_id = $2", {tenantId, accountId});
  db.must("UPDATE accounts SET last_tenant_id = $2 WHERE id = $1", {accountId, tenantId});
  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // Both times are whole seconds since the epoch, and the cast makes the product 64 bits wide.
  // With tokenHours at 12, exp is iat plus 43200.
  return signer.sign(Json{{"sub", accountId},
                          {"tid", tenantId},
                          {"sid", sessionId},
                          {"iat", now},
                          {"exp", now + static_cast<std::int64_t>(config.tokenHours) * 3600}});
}

Json roleBody(pg::Connection& db, const std::string& tenantId, const std::string& roleId) {
  auto rows = db.must("SELECT id, name, code, is_system FROM roles WHERE tenant_id = $1 AND id = $2", {tenantId, roleId});
  if (rows.empty()) return nullptr;
  bool owner = rows.text(0, "code") == "OWNER";
  // Null policyIds stand for the owner, whose policies are not listed, while an empty array is a
  // role that was granted nothing. A role not found in this store gives null for the whole body.
  Json policyIds = nullptr, grants = Json::array();
  if (!owner) {
    policyIds = Json::array();
    auto granted = db.must(
        "SELECT policy, to_char(granted_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') AS at, granted_by "
        "FROM role_policies WHERE tenant_id = $1 AND role_id = $2 ORDER BY policy",
        {tenantId, roleId});
    for (std::size_t i = 0; i < granted.size(); ++i) {
      policyIds.push_back(granted.text(i, "policy"));
      grants.push_back({{"policyId", granted.text(i, "policy")},
                        {"grantedAt", granted.text(i, "at")},
                        {"grantedBy", granted.at(i, "granted_by") ? Json(*granted.at(i, "granted_by")) : Json()}});
    }
  }
  return Json{{"id", rows.text(0, "id")},
              {"name", rows.text(0, "name")},
              {"code", rows.at(0, "code") ? Json(*rows.at(0, "code")) : Json()},
              {"isSystem", rows.text(0, "is_system") == "t"},
              {"policyIds", policyIds},
              {"grants", grants}};
}

Json meBody(pg::Connection& db, const Caller& caller) {
  auto rows = db.must(
      "SELECT a.email, a.name, a.password_hash IS NOT NULL AS has_password, t.name AS toko, t.demo, "
      "to_char(a.tour_seen_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') AS tour, "
      "to_char(a.email_verified_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') AS verified "
      "FROM accounts a JOIN tenants t ON t.id = $2 WHERE a.id = $1",
      {caller.accountId, caller.tenantId});
  // Turns a null column into JSON null, so a tour not yet seen or an email not yet verified
  // differs from a time.
  auto text = [&](const char* column) { return rows.at(0, column) ? Json(*rows.at(0, column)) : Json(); };
  Json policies = Json::array();
  for (const auto& policy : caller.policies) policies.push_back(policy);
  bool demo = rows.text(0, "demo") == "t";
  // A role without a code is reported as STAFF. The demo object is filled only for demo stores and
  // is null for others.
  return Json{{"userId", caller.accountId},
              {"tenantId", caller.tenantId},
              {"roleId", caller.roleId},
              {"tokoName", rows.text(0, "toko")},
              {"role", caller.roleCode.empty() ? Json("STAFF") : Json(caller.roleCode)},
              {"policies", policies},
              {"email", rows.text(0, "email")},
              {"name", rows.text(0, "name")},
              {"tourSeenAt", text("tour")},
              {"emailVerifiedAt", text("verified")},
              {"hasPassword", rows.text(0, "has_password") == "t"},
              {"onboarding", nullptr},
              {"demo", demo ? Json{{"forTenantId", caller.tenantId}, {"forTokoName", rows.text(0, "toko")},
                                   {"seededUntil", nullptr}}
                            : Json()},
              {"migrasi", nullptr},
              {"flags", Json::object()}};
}

}  // namespace lumbara::service
