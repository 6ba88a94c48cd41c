/*
 * Trades a one-time code for a read-only session on a store. issueViewCode stores a code's digest
 * with the store and the viewer's name, and exchangeViewCode later finds it by digest, marks it
 * used, opens the session and signs a token for it. The code's row is what links the two calls,
 * and its expiry and used_at decide whether the exchange goes through.
 */
#include "access/view_sessions.hpp"

#include <chrono>

#include "base/id.hpp"
#include "contract/service_contract.hpp"
#include "platform/credentials.hpp"
#include "platform/store_model.hpp"

namespace lumbara::service {

namespace {

constexpr std::string_view CODE_INCOMPLETE = "Tautan lihat-saja tidak lengkap.";
// One answer for a used, expired or unknown code. The text names 2 minutes, so it must change
// together with VIEW_CODE_MINUTES.
constexpr std::string_view CODE_INVALID =
    "Tautan lihat saja tidak berlaku: sudah dipakai, sudah lewat 2 menit, atau sesinya sudah diakhiri.";

// The token's subject is the store's owner, while viewed_by on the session keeps who is really
// looking.
Reply exchangeViewCode(Context& c) {
  auto code = optionalText(c.body, "code");
  if (!code || code->empty()) return Reply(fail(ErrorCategory::Unauthorized, std::string(CODE_INCOMPLETE)));
  // Used once: the row is taken under lock and marked in the same transaction.
  ASSIGN_OR_RETURN(auto rows, c.db.exec("SELECT v.tenant_id, v.viewed_by, t.owner_id FROM view_codes v "
                                        "JOIN tenants t ON t.id = v.tenant_id "
                                        "WHERE v.code_digest = $1 AND v.used_at IS NULL AND v.expires_at > now() "
                                        "FOR UPDATE OF v",
                                        {secretDigest(*code)}));
  if (rows.empty()) return Reply(fail(ErrorCategory::Unauthorized, std::string(CODE_INVALID)));
  std::string tenantId = rows.text(0, "tenant_id"), viewedBy = rows.text(0, "viewed_by");
  RETURN_IF_ERROR(c.db.exec("UPDATE view_codes SET used_at = now() WHERE code_digest = $1", {secretDigest(*code)}));

  std::string sessionId = newId();
  // The expiry is returned twice from the one row: as epoch seconds for the token's claim and as
  // UTC text for the client.
  ASSIGN_OR_RETURN(
      auto opened,
      c.db.exec("INSERT INTO sessions (id, tenant_id, account_id, read_only, viewed_by, expires_at) "
                "VALUES ($1, $2, $3, true, $4, now() + make_interval(mins => $5::int)) "
                "RETURNING extract(epoch FROM expires_at)::bigint AS expires_epoch, "
                "to_char(expires_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') AS expires",
                {sessionId, tenantId, rows.text(0, "owner_id"), viewedBy, std::to_string(VIEW_SESSION_MINUTES)}));
  auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::string token = c.signer.sign(Json{{contract::CLAIM_SUBJECT, rows.text(0, "owner_id")},
                                         {contract::CLAIM_TENANT, tenantId},
                                         {contract::CLAIM_SESSION, sessionId},
                                         {contract::CLAIM_READ_ONLY, true},
                                         {contract::CLAIM_VIEW_SESSION, sessionId},
                                         {contract::CLAIM_ISSUED_AT, now},
                                         {contract::CLAIM_EXPIRY, std::stoll(opened.text(0, "expires_epoch"))}});
  wire::ViewSession view{sessionId, viewedBy, opened.text(0, "expires")};
  return Reply{200, Json{{"token", token}, {"tenantId", tenantId}, {"impersonation", toJson(view)}}};
}

}  // namespace

// Returns the plain code, which cannot be recovered later because the table holds its digest.
Result<std::string> issueViewCode(pg::Connection& db, const std::string& tenantId, const std::string& viewedBy) {
  // The id is compared as text, so a malformed one finds no store instead of failing a cast.
  ASSIGN_OR_RETURN(auto store, db.exec("SELECT 1 FROM tenants WHERE id::text = $1", {tenantId}));
  if (store.empty()) return fail(ErrorCategory::NotFound, "Toko tidak ditemukan.");
  std::string code = newSecret();
  RETURN_IF_ERROR(
      db.exec("INSERT INTO view_codes (code_digest, tenant_id, viewed_by, expires_at) "
              "VALUES ($1, $2, $3, now() + make_interval(mins => $4::int))",
              {secretDigest(code), tenantId, viewedBy, std::to_string(VIEW_CODE_MINUTES)}));
  return code;
}

void addViewRoutes(Router& router) {
  router.add("POST", std::string(contract::AUTH_VIEW_EXCHANGE), PUBLIC, exchangeViewCode);
}

}  // namespace lumbara::service
