// Registration, sign-in, device refresh, sign-out, e-mail verification and password links.
#include <httplib.h>

#include <fmt/format.h>

#include "base/diagnostics.hpp"
#include "base/id.hpp"
#include "contract/service_contract.hpp"
#include "platform/routes.hpp"
#include "platform/sign_in_guard.hpp"
#include "platform/store_model.hpp"

namespace lumbara::service {

namespace {

// One text serves both an unknown address and a wrong password, so the reply does not tell them
// apart.
constexpr const char* WRONG_CREDENTIALS = "Email atau kata sandi salah.";

// Checks and spends a link in a single UPDATE. If two requests bring the same secret at once, the
// second waits for the row, finds used_at set and gets no account. An unknown, used, expired or
// wrong-kind link gives an empty optional; an error result is left for a failed query. The table
// is searched by digest, so the secret is hashed first.
Result<std::optional<std::string>> useLink(pg::Connection& db, const std::string& secret, const std::string& kind) {
  ASSIGN_OR_RETURN(auto rows, db.exec("UPDATE one_time_links SET used_at = now() WHERE digest = $1 AND kind = $2 "
                                      "AND used_at IS NULL AND expires_at > now() RETURNING account_id",
                                      {secretDigest(secret), kind}));
  if (rows.empty()) return std::optional<std::string>();
  return std::optional<std::string>(rows.text(0, "account_id"));
}

// All input checks come before the first write, so a refused form creates nothing. The writes then
// build on each other: the account is needed as owner of the store, and both ids are needed to
// sign in.
Reply registerAccount(Context& c) {
  ASSIGN_OR_RETURN(std::string name, requiredText(c.body, "name", "Nama wajib diisi"));
  ASSIGN_OR_RETURN(std::string email, requiredText(c.body, "email", "Email wajib diisi"));
  ASSIGN_OR_RETURN(std::string password, requiredText(c.body, "password", "Kata sandi wajib diisi"));
  ASSIGN_OR_RETURN(std::string tokoName, requiredText(c.body, "tokoName", "Nama toko wajib diisi"));
  // The normalised address is the one looked up and stored. signIn and requestPasswordLink
  // normalise in the same way, which is how they find this row again.
  std::string address = normaliseEmail(email);
  if (!looksLikeEmail(address)) return invalid("Format email tidak valid");
  if (password.size() < 8) return invalid("Kata sandi minimal 8 karakter");
  if (name.empty() || characters(name) > 100) return invalid("Nama wajib diisi (maks 100 karakter)");
  RETURN_IF_ERROR(plainText(name, "Nama"));
  if (tokoName.empty() || characters(tokoName) > 80) return invalid("Nama toko wajib diisi (maks 80 karakter)");
  RETURN_IF_ERROR(plainText(tokoName, "Nama toko"));
  auto phone = optionalText(c.body, "phone");
  // The phone number may be missing; only one that was sent is checked.
  if (phone) RETURN_IF_ERROR(plainText(*phone, "Nomor WhatsApp"));
  constexpr const char* TAKEN = "Email ini sudah terdaftar. Silakan masuk.";
  // This lookup answers the ordinary duplicate before createAccount is tried. It cannot see a
  // registration still in progress, which is why the unique violation is handled as well.
  ASSIGN_OR_RETURN(auto existing, c.db.exec("SELECT 1 FROM accounts WHERE email = $1", {address}));
  if (!existing.empty()) return conflict(TAKEN, "email_taken");
  auto created = createAccount(c.db, address, name, password, phone);
  // Two registrations of one address at once: the second finds the first's row here.
  if (!created && pg::isUniqueViolation(created.error())) return conflict(TAKEN, "email_taken");
  // Any failure other than a duplicate address leaves here; on success the new id is moved out.
  ASSIGN_OR_RETURN(std::string accountId, std::move(created));
  ASSIGN_OR_RETURN(std::string tenantId, createTenant(c.db, tokoName, accountId));
  // Verification does not hold up the registration: the account is signed in below at once, and
  // signIn does not look at email_verified_at either.
  ASSIGN_OR_RETURN(std::string link, oneTimeLink(c.db, accountId, "verify", 72));
  diag::info("[mail]", "no mail server: verification link for {} is /verifikasi?token={}", address, link);
  ASSIGN_OR_RETURN(wire::SignInAnswer answer, signInto(c, tenantId, accountId));
  return Reply{201, toJson(answer)};
}

Reply signIn(Context& c) {
  ASSIGN_OR_RETURN(std::string email, requiredText(c.body, "email", "Email wajib diisi"));
  ASSIGN_OR_RETURN(std::string password, requiredText(c.body, "password", "Kata sandi wajib diisi"));
  // The guard calls in this handler share these keys, so an attempt is admitted and its outcome
  // noted under the same address and client.
  SignInKeys keys{normaliseEmail(email), c.clientAddress};
  // The guard is asked before the account lookup and the hashing, so an attempt it turns away
  // costs neither.
  RETURN_IF_ERROR(admitSignIn(c.db, c.config, keys));

  ASSIGN_OR_RETURN(auto account, c.db.exec("SELECT id, password_hash, last_tenant_id FROM accounts WHERE email = $1",
                                           {keys.account}));
  // An unknown address costs the same hashing work, so timing does not tell which addresses exist.
  static const std::string decoy = hashPassword("bukan-kata-sandi-siapa-pun");
  // An account with a null password_hash counts as unknown and is checked against the decoy.
  bool known = !account.empty() && account.at(0, "password_hash");
  ASSIGN_OR_RETURN(bool matches, checkPassword(known ? account.text(0, "password_hash") : decoy, password));
  // Both tests are needed. Someone typing the decoy's own text would get a match, and without the
  // known test the code below would go on with no real password checked.
  if (!matches || !known) {
    RETURN_IF_ERROR(noteFailedSignIn(c.db, keys));
    Reply wrong = refuse(401, WRONG_CREDENTIALS, "invalid_credentials");
    // The reply is a refusal, yet the failed attempt noted just above has to outlast it.
    wrong.keepChanges = true;
    return wrong;
  }
  RETURN_IF_ERROR(noteSuccessfulSignIn(c.db, keys));
  std::string accountId = account.text(0, "id");
  // Prefers the store used last, then the one with the latest login. With last_tenant_id A, A wins
  // even if B was entered more recently. If last_tenant_id is null the comparison is null for
  // every row, so last_login_at decides, and stores never entered come last.
  ASSIGN_OR_RETURN(auto membership,
                   c.db.exec("SELECT tenant_id FROM memberships WHERE account_id = $1 AND status = 'AKTIF' "
                             "ORDER BY (tenant_id = $2) DESC NULLS LAST, last_login_at DESC NULLS LAST LIMIT 1",
                             {accountId, account.at(0, "last_tenant_id")}));
  if (membership.empty()) return forbidden("Akun ini tidak aktif di toko mana pun.");
  ASSIGN_OR_RETURN(wire::SignInAnswer answer, signInto(c, membership.text(0, "tenant_id"), accountId));
  return Reply{200, toJson(answer)};
}

// Trades a device's id and secret for a new session token without a password. The refusals carry
// separate codes, so the client can tell a revoked device from an expired one or from a finished
// sign-in.
Reply refreshDevice(Context& c) {
  ASSIGN_OR_RETURN(std::string deviceId, requiredText(c.body, "deviceId", "deviceId wajib diisi"));
  ASSIGN_OR_RETURN(std::string secret, requiredText(c.body, "secret", "secret wajib diisi"));
  if (!isUuid(deviceId)) return refuse(401, "Perangkat tidak dikenal — silakan masuk lagi.", "device_unknown");
  // Id and digest must match the same row, so a wrong secret looks just like an unknown device.
  // With deviceExpiryDays at 30, a device last seen 31 days ago is expired and one seen 29 days
  // ago is not.
  ASSIGN_OR_RETURN(auto rows, c.db.exec("SELECT d.tenant_id, d.slot, d.name, d.status, d.account_id, "
                                        "d.last_seen_at < now() - make_interval(days => $3::int) AS expired "
                                        "FROM devices d WHERE d.id = $1 AND d.secret_digest = $2",
                                        {deviceId, secretDigest(secret), std::to_string(c.config.deviceExpiryDays)}));
  if (rows.empty()) return refuse(401, "Perangkat tidak dikenal — silakan masuk lagi.", "device_unknown");
  if (rows.text(0, "status") != "AKTIF")
    return refuse(401, "Perangkat ini sudah dicabut oleh pemilik toko.", "device_revoked");
  if (rows.boolean(0, "expired"))
    return refuse(401, "Kredensial perangkat kedaluwarsa — silakan masuk lagi.", "device_expired");
  // The credential renews only a live sign-in: after sign-out or a password change it needs a new one.
  if (!rows.at(0, "account_id"))
    return refuse(401, "Sesi di perangkat ini sudah berakhir — silakan masuk lagi.", "device_signed_out");
  std::string tenantId = rows.text(0, "tenant_id"), accountId = rows.text(0, "account_id");
  // The membership is read anew at each refresh, so a member who was switched off is refused here
  // and a changed role reaches the client in the answer.
  ASSIGN_OR_RETURN(
      auto member,
      c.db.exec("SELECT role_id FROM memberships WHERE tenant_id = $1 AND account_id = $2 AND status = 'AKTIF'",
                {tenantId, accountId}));
  if (member.empty())
    return refuse(401, "Akun di perangkat ini tidak aktif lagi — silakan masuk lagi.", "member_inactive");
  // Each successful refresh restarts the expiry period, so a device in regular use does not run
  // out. Refused requests return earlier and leave last_seen_at alone.
  RETURN_IF_ERROR(
      c.db.exec("UPDATE devices SET last_seen_at = now() WHERE tenant_id = $1 AND id = $2", {tenantId, deviceId}));
  ASSIGN_OR_RETURN(std::string token, issueSession(c.db, c.signer, c.config, tenantId, accountId, deviceId));
  ASSIGN_OR_RETURN(auto role, roleBody(c.db, tenantId, member.text(0, "role_id")));
  wire::RefreshAnswer answer{
      token, wire::DeviceAnswer{deviceId, rows.integer(0, "slot"), rows.text(0, "name"), std::nullopt, std::nullopt},
      role};
  return Reply{200, toJson(answer)};
}

// Ends the session, then detaches the account from the device, which is what refreshDevice tests
// before renewing. The update also requires the caller's account_id, so a device that another
// account has since taken over is left as it is.
Reply signOut(Context& c) {
  RETURN_IF_ERROR(c.db.exec("UPDATE sessions SET ended_at = now() WHERE id = $1", {c.caller->sessionId}));
  // The device keeps its slot for the next sign-in, but its credential renews nothing until then.
  if (c.caller->deviceId)
    RETURN_IF_ERROR(
        c.db.exec("UPDATE devices SET account_id = NULL WHERE tenant_id = $1 AND id = $2 AND account_id = $3",
                  {c.caller->tenantId, *c.caller->deviceId, c.caller->accountId}));
  return noContent();
}

Reply verifyEmail(Context& c) {
  ASSIGN_OR_RETURN(std::string token, requiredText(c.body, "token", "Tautan tidak lengkap."));
  ASSIGN_OR_RETURN(auto accountId, useLink(c.db, token, "verify"));
  if (!accountId) return invalid("Tautan verifikasi tidak berlaku atau sudah kedaluwarsa.");
  // Has to run before the update below, because "already" reports the state before this link was
  // used; read afterwards it would be true every time. It is true when, for example, a second link
  // is opened after the first one verified the address.
  ASSIGN_OR_RETURN(
      auto rows,
      c.db.exec("SELECT email, email_verified_at IS NOT NULL AS already FROM accounts WHERE id = $1", {*accountId}));
  // A later link keeps the time of the first verification.
  RETURN_IF_ERROR(c.db.exec("UPDATE accounts SET email_verified_at = coalesce(email_verified_at, now()) WHERE id = $1",
                            {*accountId}));
  return Reply{200, Json{{"email", rows.text(0, "email")}, {"already", rows.boolean(0, "already")}}};
}

Reply resendVerification(Context& c) {
  ASSIGN_OR_RETURN(auto rows, c.db.exec("SELECT email_verified_at IS NOT NULL AS verified FROM accounts WHERE id = $1",
                                        {c.caller->accountId}));
  // A verified account gets its answer here and no new link is made.
  if (rows.boolean(0, "verified"))
    return Reply{200, Json{{"verified", true}, {"mailed", false}, {"email", c.caller->email}}};
  ASSIGN_OR_RETURN(std::string link, oneTimeLink(c.db, c.caller->accountId, "verify", 72));
  diag::info("[mail]", "no mail server: verification link for {} is /verifikasi?token={}", c.caller->email, link);
  return Reply{200, Json{{"verified", false}, {"mailed", false}, {"email", c.caller->email}}};
}

Reply requestPasswordLink(Context& c) {
  // A missing e-mail is not refused; it goes through the same lookup and ends in the same 200.
  std::string address = normaliseEmail(optionalText(c.body, "email").value_or(""));
  ASSIGN_OR_RETURN(auto rows, c.db.exec("SELECT id FROM accounts WHERE email = $1", {address}));
  // The same answer whether or not the address has an account.
  if (!rows.empty()) {
    ASSIGN_OR_RETURN(std::string link, oneTimeLink(c.db, rows.text(0, "id"), "password", 1));
    diag::info("[mail]", "no mail server: password link for {} is /atur-password?token={}", address, link);
  }
  return Reply{200, Json{{"mailed", false}}};
}

// Sets a password for whoever holds a valid link, with no sign-in needed. Only memberships in
// DIUNDANG become AKTIF; those set to NONAKTIF stay so. The caller is not signed in by this and
// gets back just the e-mail.
Reply setPasswordFromLink(Context& c) {
  ASSIGN_OR_RETURN(std::string token, requiredText(c.body, "token", "Tautan tidak lengkap"));
  ASSIGN_OR_RETURN(std::string password, requiredText(c.body, "password", "Kata sandi wajib diisi"));
  // The length is checked before useLink, so a password that is too short does not use up the link
  // and the holder can try again.
  if (password.size() < 8) return invalid("Kata sandi minimal 8 karakter");
  ASSIGN_OR_RETURN(auto accountId, useLink(c.db, token, "password"));
  if (!accountId) return invalid("Tautan tidak berlaku atau sudah kedaluwarsa. Minta tautan baru.");
  RETURN_IF_ERROR(setAccountPassword(c.db, *accountId, password));
  // Invited members can sign in from now on.
  RETURN_IF_ERROR(
      c.db.exec("UPDATE memberships SET status = 'AKTIF' WHERE account_id = $1 AND status = 'DIUNDANG'", {*accountId}));
  ASSIGN_OR_RETURN(auto rows, c.db.exec("SELECT email FROM accounts WHERE id = $1", {*accountId}));
  return Reply{200, Json{{"email", rows.text(0, "email")}}};
}

}  // namespace

// Sign-out and resending read c.caller and so need MEMBER. The PUBLIC handlers do not touch it:
// they serve people without a session and go by what the request brings, such as a password, a
// device secret or a link token.
void addAuthRoutes(Router& router) {
  router.add("POST", std::string(contract::AUTH_REGISTER), PUBLIC, registerAccount);
  router.add("POST", std::string(contract::AUTH_LOGIN), PUBLIC, signIn);
  router.add("POST", std::string(contract::AUTH_REFRESH), PUBLIC, refreshDevice);
  router.add("POST", std::string(contract::AUTH_LOGOUT), MEMBER, signOut);
  router.add("POST", std::string(contract::AUTH_VERIFY_EMAIL), PUBLIC, verifyEmail);
  router.add("POST", std::string(contract::AUTH_VERIFY_EMAIL_RESEND), MEMBER, resendVerification);
  router.add("POST", std::string(contract::AUTH_PASSWORD_FORGOT), PUBLIC, requestPasswordLink);
  router.add("POST", std::string(contract::AUTH_PASSWORD_SET), PUBLIC, setPasswordFromLink);
}

}  // namespace lumbara::service
