/*
 * Creates and reads the records behind accounts, stores, roles, devices and sessions, and checks
 * the text that goes into them. The functions run on the connection they are given and neither
 * begin nor commit a transaction, so several of them write more than one table and count on the
 * caller's transaction to undo a half-finished change. Sign-in runs through signInto, which
 * settles the device first and then opens a session tied to it. A new store gets its roles, the
 * owner's membership and a first settings row in one call.
 */
#include "platform/store_model.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>

#include <fmt/format.h>

#include <unicode/unistr.h>

#include <unicode/unistr.h>

#include "access/policy_catalog.hpp"
#include "base/clock.hpp"
#include "base/id.hpp"
#include "base/text.hpp"
#include "contract/service_contract.hpp"

namespace lumbara::service {

std::string normaliseEmail(std::string_view email) {
  std::size_t start = 0, end = email.size();
  while (start < end && std::isspace(static_cast<unsigned char>(email[start]))) ++start;
  while (end > start && std::isspace(static_cast<unsigned char>(email[end - 1]))) --end;
  auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(email.data() + start, static_cast<int32_t>(end - start)));
  std::string out;
  text.foldCase().toUTF8String(out);
  return out;
}

// A check of shape only: at most 254 bytes, no whitespace or control characters, exactly one @
// with something before it.
bool looksLikeEmail(std::string_view email) {
  if (email.empty() || email.size() > 254) return false;
  if (std::any_of(email.begin(), email.end(), [](unsigned char c) { return std::isspace(c) || c < 32; })) return false;
  auto at = email.find('@');
  if (at == std::string_view::npos || at == 0 || email.find('@', at + 1) != std::string_view::npos) return false;
  auto dot = email.find('.', at + 2);
  return dot != std::string_view::npos && dot + 1 < email.size();
}

std::size_t characters(std::string_view text) { return characterCount(text); }

// Cuts by code points, not bytes, and never inside a UTF-8 sequence. For "né!" and a count of 2,
// the loop passes n and both bytes of é, then stops at "!", giving "né". Shorter text comes back
// whole.
std::string firstCharacters(std::string_view text, std::size_t count) {
  std::size_t seen = 0, end = 0;
  for (; end < text.size(); ++end) {
    // Continuation bytes look like 10xxxxxx; any other byte starts a character.
    bool starts = (static_cast<unsigned char>(text[end]) & 0xC0) != 0x80;
    if (starts && seen++ == count) break;
  }
  return std::string(text.substr(0, end));
}

// Refuses control characters, tabs and line breaks included; the label opens the message the user
// reads. Empty text passes.
Result<void> plainText(std::string_view text, std::string_view label) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    // In UTF-8 these are 0xC2 followed by 0x80 to 0x9F. The no-break space, 0xC2 0xA0, is
    // therefore still allowed.
    bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0;  // U+0080…U+009F
    if (c < 0x20 || c == 0x7F || c1) return invalid(fmt::format("{} berisi karakter yang tidak diizinkan", label));
  }
  return {};
}

// Stores the e-mail exactly as given, so normalise it before calling. The last argument is a
// tenant id, not an account id.
Result<std::string> createAccount(pg::Connection& db, const std::string& email, const std::string& name,
                                  const std::optional<std::string>& password, const std::optional<std::string>& phone,
                                  const std::optional<std::string>& createdBy) {
  std::string id = newId();
  // Without a password the column stays NULL, which meBody reports as hasPassword false.
  pg::Param hash = password ? pg::Param(hashPassword(*password)) : std::nullopt;
  RETURN_IF_ERROR(
      db.exec("INSERT INTO accounts (id, email, name, password_hash, phone, created_by_tenant) "
              "VALUES ($1, $2, $3, $4, $5, $6)",
              {id, email, name, hash, phone, createdBy}));
  return id;
}

// The table receives only the digest, so the returned secret is the caller's one chance to put it
// in a link. Expiry is reckoned by the database clock.
Result<std::string> oneTimeLink(pg::Connection& db, const std::string& accountId, const std::string& kind, int hours) {
  std::string secret = newSecret();
  RETURN_IF_ERROR(
      db.exec("INSERT INTO one_time_links (digest, account_id, kind, expires_at) "
              "VALUES ($1, $2, $3, now() + make_interval(hours => $4::int))",
              {secretDigest(secret), accountId, kind, std::to_string(hours)}));
  return secret;
}

// Ends the account's open sessions in every store, not just the current one, so whoever changes a
// password has to sign in again. Sessions that had already ended keep their original time.
Result<void> setAccountPassword(pg::Connection& db, const std::string& accountId, const std::string& password) {
  RETURN_IF_ERROR(db.exec("UPDATE accounts SET password_hash = $2 WHERE id = $1", {accountId, hashPassword(password)}));
  RETURN_IF_ERROR(
      db.exec("UPDATE sessions SET ended_at = now() WHERE account_id = $1 AND ended_at IS NULL", {accountId}));
  // A stolen device secret must not outlive the password it was issued under.
  RETURN_IF_ERROR(db.exec("UPDATE devices SET account_id = NULL WHERE account_id = $1", {accountId}));
  return {};
}

// Replaces the role's policies instead of adding to them: grants made by hand are lost. The
// template is looked up before the delete, so an unknown code changes nothing.
Result<void> applyTemplate(pg::Connection& db, const std::string& tenantId, const std::string& roleId,
                           std::string_view code, const std::optional<std::string>& grantedBy) {
  const RoleTemplate* t = findTemplate(code);
  if (!t) return invalid("Template tidak dikenal");
  RETURN_IF_ERROR(db.exec("DELETE FROM role_policies WHERE tenant_id = $1 AND role_id = $2", {tenantId, roleId}));
  for (auto key : t->keys)
    RETURN_IF_ERROR(
        db.exec("INSERT INTO role_policies (tenant_id, role_id, policy, granted_by) VALUES ($1, $2, $3, $4)",
                {tenantId, roleId, std::string(key), grantedBy}));
  return {};
}

// The owner's account must exist beforehand; its membership is made active here under the new
// owner role.
Result<std::string> createTenant(pg::Connection& db, const std::string& name, const std::string& ownerId, bool demo) {
  std::string tenantId = newId(), ownerRole = newId(), kasirRole = newId();
  RETURN_IF_ERROR(db.exec("INSERT INTO tenants (id, name, owner_id, demo) VALUES ($1, $2, $3, $4)",
                          {tenantId, name, ownerId, demo ? "true" : "false"}));
  RETURN_IF_ERROR(
      db.exec("INSERT INTO roles (tenant_id, id, name, code, is_system) VALUES ($1, $2, 'Pemilik', 'OWNER', true), "
              "($1, $3, 'Kasir', 'KASIR', true)",
              {tenantId, ownerRole, kasirRole}));
  // Only the cashier role gets policy rows. The owner needs none, since Caller::can admits an
  // owner before looking at policies.
  RETURN_IF_ERROR(applyTemplate(db, tenantId, kasirRole, "KASIR", std::nullopt));
  RETURN_IF_ERROR(
      db.exec("INSERT INTO memberships (tenant_id, account_id, role_id, status) VALUES ($1, $2, $3, 'AKTIF')",
              {tenantId, ownerId, ownerRole}));
  // Without this first row, settingsRow would answer null for the new store.
  Json row = {{"tenantId", tenantId}, {"tokoName", name}, {"notaPrefix", "LB"}, {"replicaEpoch", 1}};
  RETURN_IF_ERROR(
      db.exec("INSERT INTO tenant_settings (tenant_id, row) VALUES ($1, $2::jsonb)", {tenantId, row.dump()}));
  return tenantId;
}

// A missing role is a successful empty answer, so callers can tell it from a failed query.
Result<std::optional<std::string>> roleIdByCode(pg::Connection& db, const std::string& tenantId,
                                                std::string_view code) {
  ASSIGN_OR_RETURN(auto rows,
                   db.exec("SELECT id FROM roles WHERE tenant_id = $1 AND code = $2", {tenantId, std::string(code)}));
  if (rows.empty()) return std::optional<std::string>();
  return std::optional<std::string>(rows.text(0, "id"));
}

// Recognises a device by its id and secret, or registers a new one when they are missing or do not
// match; a mismatch is not an error. New devices take the lowest free slot: with 1, 2 and 4 taken,
// the candidates are 1, 2, 3 and 5, and 3 is chosen.
Result<wire::DeviceAnswer> issueDevice(pg::Connection& db, const ServiceConfig& config, const std::string& tenantId,
                                       const std::string& accountId, const Json& presented) {
  std::string name = firstCharacters(textField(presented, "name").value_or(""), 40);
  // An unsuitable name is dropped rather than failing the sign-in.
  if (!plainText(name, "Nama perangkat")) name.clear();
  auto deviceId = nonEmptyText(presented, "deviceId");
  auto secret = nonEmptyText(presented, "secret");
  if (deviceId && secret && isUuid(*deviceId)) {
    ASSIGN_OR_RETURN(auto rows,
                     db.exec("SELECT slot, name FROM devices WHERE tenant_id = $1 AND id = $2 AND secret_digest = $3 "
                             "AND status = 'AKTIF' "
                             "AND last_seen_at > now() - make_interval(days => $4::int)",
                             {tenantId, *deviceId, secretDigest(*secret), std::to_string(config.deviceExpiryDays)}));
    if (!rows.empty()) {
      // Moves last_seen_at forward, so the expiry period runs from the latest sign-in, and hands
      // the device to the account signing in now.
      RETURN_IF_ERROR(
          db.exec("UPDATE devices SET account_id = $3, last_seen_at = now() WHERE tenant_id = $1 AND id = $2",
                  {tenantId, *deviceId, accountId}));
      // Answers the stored name, not the one just presented, and no secret, because the client
      // already holds it.
      return wire::DeviceAnswer{*deviceId, rows.integer(0, "slot"), rows.text(0, "name"), std::nullopt, std::nullopt};
    }
  }
  // The next free slot of this store; slots of revoked devices stay taken so receipt numbers never repeat.
  ASSIGN_OR_RETURN(
      auto slot,
      db.exec("SELECT coalesce(min(s.slot), 1) AS slot FROM (SELECT 1 AS slot UNION ALL SELECT slot + 1 FROM devices "
              "WHERE tenant_id = $1) s WHERE NOT EXISTS (SELECT 1 FROM devices d WHERE d.tenant_id = $1 AND d.slot = "
              "s.slot)",
              {tenantId}));
  std::string id = newId(), newSecretText = newSecret();
  RETURN_IF_ERROR(db.exec(
      "INSERT INTO devices (tenant_id, id, secret_digest, slot, name, account_id) VALUES ($1, $2, $3, $4, $5, $6)",
      {tenantId, id, secretDigest(newSecretText), slot.text(0, "slot"), name, accountId}));
  // The plain secret leaves the service only in this answer; the row keeps its digest.
  return wire::DeviceAnswer{id, slot.integer(0, "slot"), name, newSecretText, true};
}

// Writes the session row, notes the login on the membership and the store last used on the
// account, then signs a token naming all three ids.
Result<std::string> issueSession(pg::Connection& db, const TokenSigner& signer, const ServiceConfig& config,
                                 const std::string& tenantId, const std::string& accountId,
                                 const std::optional<std::string>& deviceId) {
  std::string sessionId = newId();
  RETURN_IF_ERROR(db.exec("INSERT INTO sessions (id, tenant_id, account_id, device_id) VALUES ($1, $2, $3, $4)",
                          {sessionId, tenantId, accountId, deviceId}));
  RETURN_IF_ERROR(db.exec("UPDATE memberships SET last_login_at = now() WHERE tenant_id = $1 AND account_id = $2",
                          {tenantId, accountId}));
  RETURN_IF_ERROR(db.exec("UPDATE accounts SET last_tenant_id = $2 WHERE id = $1", {accountId, tenantId}));
  auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // The session id lets a request's session be looked up and refused once ended, even before the
  // token expires. Times are in whole seconds: 24 token hours add 86400.
  return signer.sign(Json{{contract::CLAIM_SUBJECT, accountId},
                          {contract::CLAIM_TENANT, tenantId},
                          {contract::CLAIM_SESSION, sessionId},
                          {contract::CLAIM_ISSUED_AT, now},
                          {contract::CLAIM_EXPIRY, now + static_cast<std::int64_t>(config.tokenHours) * 3600}});
}

// The device comes first because the session row stores its id. A request without a "device" field
// passes null.
Result<wire::SignInAnswer> signInto(Context& c, const std::string& tenantId, const std::string& accountId) {
  ASSIGN_OR_RETURN(wire::DeviceAnswer device,
                   issueDevice(c.db, c.config, tenantId, accountId, c.body.value("device", Json())));
  ASSIGN_OR_RETURN(std::string token, issueSession(c.db, c.signer, c.config, tenantId, accountId, device.deviceId));
  return wire::SignInAnswer{std::move(token), tenantId, std::move(device)};
}

// Searches within the given store only, so another store's role id yields an empty answer.
Result<std::optional<wire::Role>> roleBody(pg::Connection& db, const std::string& tenantId, const std::string& roleId) {
  ASSIGN_OR_RETURN(auto rows, db.exec("SELECT id, name, code, is_system FROM roles WHERE tenant_id = $1 AND id = $2",
                                      {tenantId, roleId}));
  if (rows.empty()) return std::optional<wire::Role>();
  wire::Role role;
  role.id = rows.text(0, "id");
  role.name = rows.text(0, "name");
  role.code = rows.at(0, "code");
  role.isSystem = rows.boolean(0, "is_system");
  // For the owner role policyIds stays unset, which differs from the empty list of a role that has
  // been granted nothing.
  if (role.code != contract::ROLE_OWNER) {
    role.policyIds.emplace();
    ASSIGN_OR_RETURN(auto granted,
                     db.exec(
                         // Who granted it, by name: the tab shows "diberikan {date} · {by}".
                         fmt::format("SELECT rp.policy, {} AS at, a.name AS granted_by FROM role_policies rp "
                                     "LEFT JOIN accounts a ON a.id = rp.granted_by "
                                     "WHERE rp.tenant_id = $1 AND rp.role_id = $2 ORDER BY rp.policy",
                                     isoColumn("rp.granted_at")),
                         {tenantId, roleId}));
    // The granter's name may be null, as for the grants createTenant makes with no granter.
    for (std::size_t i = 0; i < granted.size(); ++i) {
      role.policyIds->push_back(granted.text(i, "policy"));
      role.grants.push_back(
          wire::RoleGrant{granted.text(i, "policy"), granted.text(i, "at"), granted.at(i, "granted_by")});
    }
  }
  return std::optional<wire::Role>(std::move(role));
}

// Account and store come from one joined row, so the answer is notFound if either is gone. Role
// and policies are taken from the caller as already loaded.
Result<wire::Me> meBody(pg::Connection& db, const Caller& caller) {
  ASSIGN_OR_RETURN(
      auto rows,
      db.exec(
          fmt::format("SELECT a.email, a.name, a.password_hash IS NOT NULL AS has_password, t.name AS toko, t.demo, "
                      "t.demo_for, f.name AS demo_for_name, {} AS seeded_until, {} AS tour, {} AS verified "
                      "FROM accounts a JOIN tenants t ON t.id = $2 LEFT JOIN tenants f ON f.id = t.demo_for "
                      "WHERE a.id = $1",
                      isoColumn("t.seeded_until"), isoColumn("a.tour_seen_at"), isoColumn("a.email_verified_at")),
          {caller.accountId, caller.tenantId}));
  if (rows.empty()) return notFound("Akun tidak ditemukan.");
  wire::Me me;
  me.userId = caller.accountId;
  me.tenantId = caller.tenantId;
  me.roleId = caller.roleId;
  me.tokoName = rows.text(0, "toko");
  // A role without a code is shown to the client as STAFF.
  me.role = caller.roleCode.empty() ? "STAFF" : caller.roleCode;
  me.policies.assign(caller.policies.begin(), caller.policies.end());
  me.email = rows.text(0, "email");
  me.name = rows.text(0, "name");
  me.tourSeenAt = rows.at(0, "tour");
  me.emailVerifiedAt = rows.at(0, "verified");
  me.hasPassword = rows.boolean(0, "has_password");
  // A sample store names the real store it was made for (the sample shop of the operator's seed
  // names itself).
  if (rows.boolean(0, "demo")) {
    // demo_for decides it: when set, the id and name are that store's; when NULL, the store's own.
    bool forAnother = rows.at(0, "demo_for").has_value();
    me.demo = wire::DemoStore{forAnother ? rows.text(0, "demo_for") : caller.tenantId,
                              forAnother ? rows.text(0, "demo_for_name") : me.tokoName, rows.at(0, "seeded_until")};
  }
  me.flags = Json::object();
  if (caller.readOnly && !caller.viewedBy.empty())
    me.impersonation = wire::ViewSession{caller.sessionId, caller.viewedBy, caller.viewExpiresAt};
  return me;
}

// Pass forUpdate when the row will be changed and saved: the lock holds until the transaction
// ends, so two such edits cannot overwrite each other. A store without a row gives null, and then
// nothing is locked.
Result<Json> settingsRow(pg::Connection& db, const std::string& tenantId, bool forUpdate) {
  ASSIGN_OR_RETURN(auto rows, db.exec(std::string("SELECT row FROM tenant_settings WHERE tenant_id = $1") +
                                          (forUpdate ? " FOR UPDATE" : ""),
                                      {tenantId}));
  if (rows.empty()) return Json();
  return parseJson(rows.text(0, "row"));
}

// Replaces the whole stored row without merging, so start from what settingsRow returned or the
// other settings are lost. The answer is the row as saved, with its new updatedAt.
Result<Json> saveSettingsRow(pg::Connection& db, const std::string& tenantId, Json row) {
  // Set here whatever the row carried, so its content always matches the store it is saved under.
  row["tenantId"] = tenantId;
  row["updatedAt"] = nowIso();
  RETURN_IF_ERROR(
      db.exec("INSERT INTO tenant_settings (tenant_id, row) VALUES ($1, $2::jsonb) "
              "ON CONFLICT (tenant_id) DO UPDATE SET row = excluded.row, updated_at = now()",
              {tenantId, row.dump()}));
  return row;
}

}  // namespace lumbara::service
