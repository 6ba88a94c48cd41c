/*
 * Handles registration, sign-in, token refresh, sign-out, email verification and password reset.
 * Most of these routes are open, so they must not touch c.caller and instead establish the account
 * from a password, a device secret or a one-time link. Registration and sign-in both finish in
 * signInAnswer, which issues a device and then a session; refresh later trades that device's
 * secret for a new session. Link routes work in pairs, one creating the link and another spending
 * it through useLink.
 */
#include <httplib.h>

#include <fmt/format.h>

#include "lib/diagnostics.hpp"
#include "lib/id.hpp"
#include "routes.hpp"
#include "store_model.hpp"

namespace lumbara::service {

namespace {

// One text for an unknown address, an account without a password and a wrong password, so the
// answer does not tell them apart.
constexpr const char* WRONG_CREDENTIALS = "Email atau kata sandi salah.";
constexpr const char* TOO_MANY = "Terlalu banyak percobaan masuk. Coba lagi dalam 15 menit.";

// Checks and spends the link in one UPDATE, so of two simultaneous requests with the same secret
// just one gets the account. Unknown, used, expired and wrong-kind links all give nullopt; the
// kind keeps a verification link from setting a password. If the handler refuses afterwards, the
// rollback makes the link usable again.
std::optional<std::string> useLink(pg::Connection& db, const std::string& secret, const std::string& kind) {
  auto rows = db.must("UPDATE one_time_links SET used_at = now() WHERE digest = $1 AND kind = $2 AND used_at IS NULL "
                      "AND expires_at > now() RETURNING account_id",
                      {secretDigest(secret), kind});
  if (rows.empty()) return std::nullopt;
  return rows.text(0, "account_id");
}

// The device comes first because the session is bound to its id. The caller must already have
// established that the account belongs to the store.
Json signInAnswer(Context& c, const std::string& tenantId, const std::string& accountId) {
  Json device = issueDevice(c.db, c.config, tenantId, accountId, c.body.value("device", Json()));
  std::string token = issueSession(c.db, c.signer, c.config, tenantId, accountId, device["deviceId"].get<std::string>());
  return Json{{"token", token}, {"tenantId", tenantId}, {"device", device}};
}

}  // namespace

void addAuthRoutes(Router& router) {
  router.add("POST", "/auth/register", {false}, [](Context& c) -> Reply {
    auto name = textField(c.body, "name", "Nama wajib diisi");
    if (!name) return name.error();
    auto email = textField(c.body, "email", "Email wajib diisi");
    if (!email) return email.error();
    auto password = textField(c.body, "password", "Kata sandi wajib diisi");
    if (!password) return password.error();
    auto tokoName = textField(c.body, "tokoName", "Nama toko wajib diisi");
    if (!tokoName) return tokoName.error();
    std::string address = normaliseEmail(*email);
    if (!looksLikeEmail(address)) return refuse(400, "Format email tidak valid");
    if (password->size() < 8) return refuse(400, "Kata sandi minimal 8 karakter");
    if (name->empty() || name->size() > 100) return refuse(400, "Nama wajib diisi (maks 100 karakter)");
    if (tokoName->empty() || tokoName->size() > 80) return refuse(400, "Nama toko wajib diisi (maks 80 karakter)");
    // Looks up the normalised address, the same form createAccount stores below, so another
    // spelling of a registered address is found as well.
    auto existing = c.db.must("SELECT 1 FROM accounts WHERE email = $1", {address});
    if (!existing.empty()) return refuse(409, "Email ini sudah terdaftar. Silakan masuk.", "email_taken");
    std::string accountId = createAccount(c.db, address, *name, *password, optionalText(c.body, "phone"));
    // Needs the new account's id, just as signInAnswer needs both ids. The steps share the
    // request's transaction, so a refusal leaves no account without a store.
    std::string tenantId = createTenant(c.db, *tokoName, accountId);
    std::string link = oneTimeLink(c.db, accountId, "verify", 72);
    diag::info("[mail]", "no mail server: verification link for {} is /verifikasi?token={}", address, link);
    return Reply{201, signInAnswer(c, tenantId, accountId)};
  });

  router.add("POST", "/auth/login", {false}, [](Context& c) -> Reply {
    auto email = textField(c.body, "email", "Email wajib diisi");
    if (!email) return email.error();
    auto password = textField(c.body, "password", "Kata sandi wajib diisi");
    if (!password) return password.error();
    std::string address = normaliseEmail(*email);
    // Failures are counted twice, per account and per client address. The prefixes keep the two
    // kinds of key apart in the one key column.
    std::string accountKey = "account:" + address, addressKey = "address:" + c.clientAddress;

    // Both counts come from a single pass over the last 15 minutes. The window slides: each
    // failure stops counting 15 minutes after it happened.
    auto recent = c.db.must(
        "SELECT count(*) FILTER (WHERE key = $1) AS account, count(*) FILTER (WHERE key = $2) AS address "
        "FROM failed_sign_ins WHERE key IN ($1, $2) AND at > now() - interval '15 minutes'",
        {accountKey, addressKey});
    // With a limit of 5, five recent failures give 5 >= 5 and the sixth attempt is refused, even
    // with the right password. Refused attempts are not recorded, so they do not prolong the wait.
    if (std::stoi(recent.text(0, "account")) >= c.config.failedSignInLimit ||
        std::stoi(recent.text(0, "address")) >= c.config.failedSignInLimitPerAddress)
      return refuse(429, TOO_MANY, "rate_limited");

    auto account = c.db.must("SELECT id, password_hash, last_tenant_id FROM accounts WHERE email = $1", {address});
    // An unknown address costs the same hashing work, so timing does not tell which addresses exist.
    static const std::string decoy = hashPassword("bukan-kata-sandi-siapa-pun");
    // False also for an account that has no password yet, as after an invitation; at() tells that
    // null apart from a stored hash.
    bool known = !account.empty() && account.at(0, "password_hash");
    // verifyPassword must stay to the left of &&. With known first, an unknown address would skip
    // the hashing and answer sooner. The final known keeps a match against the decoy from signing
    // anyone in.
    bool ok = verifyPassword(known ? account.text(0, "password_hash") : decoy, *password) && known;
    if (!ok) {
      c.db.must("INSERT INTO failed_sign_ins (key) VALUES ($1), ($2)", {accountKey, addressKey});
      Reply wrong = refuse(401, WRONG_CREDENTIALS, "invalid_credentials");
      // Without this the 401 would roll back the rows just inserted, and the limits above would
      // never be reached.
      wrong.keepChanges = true;
      return wrong;
    }
    std::string accountId = account.text(0, "id");
    // Prefers the store used last, if the membership there is still active, then the most recent
    // sign-in. With active stores A and B and last_tenant_id B, the comparison is true for B and B
    // wins; if B is inactive, WHERE drops it and A is chosen. A null last_tenant_id makes the
    // comparison null for every row, so the login time decides.
    auto membership = c.db.must(
        "SELECT tenant_id FROM memberships WHERE account_id = $1 AND status = 'AKTIF' "
        "ORDER BY (tenant_id = $2) DESC NULLS LAST, last_login_at DESC NULLS LAST LIMIT 1",
        {accountId, account.at(0, "last_tenant_id")});
    if (membership.empty()) return refuse(403, "Akun ini tidak aktif di toko mana pun.");
    return Reply{200, signInAnswer(c, membership.text(0, "tenant_id"), accountId)};
  });

  router.add("POST", "/auth/refresh", {false}, [](Context& c) -> Reply {
    auto deviceId = textField(c.body, "deviceId", "deviceId wajib diisi");
    if (!deviceId) return deviceId.error();
    auto secret = textField(c.body, "secret", "secret wajib diisi");
    if (!secret) return secret.error();
    // A malformed id gets the same answer as an unknown device and never reaches the query.
    if (!isUuid(*deviceId)) return refuse(401, "Perangkat tidak dikenal — silakan masuk lagi.", "device_unknown");
    // The id and the secret's digest must match the same row, so a wrong secret looks like an
    // unknown device. Expiry counts from last_seen_at: with 30 days, a device seen 29 days ago
    // passes and one seen 31 days ago does not.
    auto rows = c.db.must(
        "SELECT d.tenant_id, d.slot, d.name, d.status, d.account_id, "
        "d.last_seen_at < now() - make_interval(days => $3::int) AS expired "
        "FROM devices d WHERE d.id = $1 AND d.secret_digest = $2",
        {*deviceId, secretDigest(*secret), std::to_string(c.config.deviceExpiryDays)});
    if (rows.empty()) return refuse(401, "Perangkat tidak dikenal — silakan masuk lagi.", "device_unknown");
    if (rows.text(0, "status") != "AKTIF")
      return refuse(401, "Perangkat ini sudah dicabut oleh pemilik toko.", "device_revoked");
    if (rows.text(0, "expired") == "t")
      return refuse(401, "Kredensial perangkat kedaluwarsa — silakan masuk lagi.", "device_expired");
    std::string tenantId = rows.text(0, "tenant_id"), accountId = rows.text(0, "account_id");
    // Removing a member deletes the membership but leaves the device row, so the device checks
    // alone would still let that person in.
    auto member = c.db.must("SELECT role_id FROM memberships WHERE tenant_id = $1 AND account_id = $2 AND status = 'AKTIF'",
                            {tenantId, accountId});
    if (member.empty()) return refuse(401, "Akun di perangkat ini tidak aktif lagi — silakan masuk lagi.", "member_inactive");
    // Moves the expiry window forward. It runs after the refusals above, so a failed refresh does
    // not extend a device's life.
    c.db.must("UPDATE devices SET last_seen_at = now() WHERE tenant_id = $1 AND id = $2", {tenantId, *deviceId});
    std::string token = issueSession(c.db, c.signer, c.config, tenantId, accountId, *deviceId);
    // The device part leaves out the secret, which the client has just sent and goes on using. The
    // role is read afresh, so role changes reach the client with the refresh.
    return Reply{200, Json{{"token", token},
                           {"device", {{"deviceId", *deviceId}, {"slot", std::stoll(rows.text(0, "slot"))},
                                       {"name", rows.text(0, "name")}}},
                           {"role", roleBody(c.db, tenantId, member.text(0, "role_id"))}}};
  });

  router.add("POST", "/auth/logout", {true}, [](Context& c) -> Reply {
    // Ends the caller's current session; other sessions of the account stay open.
    c.db.must("UPDATE sessions SET ended_at = now() WHERE id = $1", {c.caller->sessionId});
    return Reply{204, nullptr};
  });

  router.add("POST", "/auth/verify-email", {false}, [](Context& c) -> Reply {
    auto token = textField(c.body, "token", "Tautan tidak lengkap.");
    if (!token) return token.error();
    auto accountId = useLink(c.db, *token, "verify");
    if (!accountId) return refuse(400, "Tautan verifikasi tidak berlaku atau sudah kedaluwarsa.");
    // Must run before the UPDATE, since "already" reports the state before this request;
    // afterwards it would be true every time. The coalesce below keeps the first verification
    // time.
    auto rows = c.db.must("SELECT email, email_verified_at IS NOT NULL AS already FROM accounts WHERE id = $1", {*accountId});
    c.db.must("UPDATE accounts SET email_verified_at = coalesce(email_verified_at, now()) WHERE id = $1", {*accountId});
    return Reply{200, Json{{"email", rows.text(0, "email")}, {"already", rows.text(0, "already") == "t"}}};
  });

  router.add("POST", "/auth/verify-email/resend", {true}, [](Context& c) -> Reply {
    auto rows = c.db.must("SELECT email_verified_at IS NOT NULL AS verified FROM accounts WHERE id = $1", {c.caller->accountId});
    // A verified address gets no new link, and the answer says so in "verified".
    if (rows.text(0, "verified") == "t") return Reply{200, Json{{"verified", true}, {"mailed", false}, {"email", c.caller->email}}};
    std::string link = oneTimeLink(c.db, c.caller->accountId, "verify", 72);
    diag::info("[mail]", "no mail server: verification link for {} is /verifikasi?token={}", c.caller->email, link);
    return Reply{200, Json{{"verified", false}, {"mailed", false}, {"email", c.caller->email}}};
  });

  router.add("POST", "/auth/password/lupa", {false}, [](Context& c) -> Reply {
    // A missing email is not refused; it goes through the same lookup and gets the same answer as
    // any other.
    std::string address = normaliseEmail(optionalText(c.body, "email").value_or(""));
    auto rows = c.db.must("SELECT id FROM accounts WHERE email = $1", {address});
    // The same answer whether or not the address has an account.
    if (!rows.empty()) {
      std::string link = oneTimeLink(c.db, rows.text(0, "id"), "password", 1);
      diag::info("[mail]", "no mail server: password link for {} is /atur-password?token={}", address, link);
    }
    return Reply{200, Json{{"mailed", false}}};
  });

  router.add("POST", "/auth/password/atur", {false}, [](Context& c) -> Reply {
    auto token = textField(c.body, "token", "Tautan tidak lengkap");
    if (!token) return token.error();
    auto password = textField(c.body, "password", "Kata sandi wajib diisi");
    if (!password) return password.error();
    // Tested before useLink, so a password that is too short does not spend the link and the
    // person can try again with it.
    if (password->size() < 8) return refuse(400, "Kata sandi minimal 8 karakter");
    auto accountId = useLink(c.db, *token, "password");
    if (!accountId) return refuse(400, "Tautan tidak berlaku atau sudah kedaluwarsa. Minta tautan baru.");
    // The account comes from the link, not from the body, so a link can change just the password
    // of the account it was made for.
    setAccountPassword(c.db, *accountId, *password);
    // Invited members can sign in from now on.
    c.db.must("UPDATE memberships SET status = 'AKTIF' WHERE account_id = $1 AND status = 'DIUNDANG'", {*accountId});
    auto rows = c.db.must("SELECT email FROM accounts WHERE id = $1", {*accountId});
    return Reply{200, Json{{"email", rows.text(0, "email")}}};
  });
}

}  // namespace lumbara::service
