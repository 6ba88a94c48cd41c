// Outside applications (AI assistants) that read a store on a member's behalf, by OAuth 2.0 with
// authorization codes and PKCE (S256): registration, the consent page's two calls, the token
// endpoint, and the member's list of connections. A connection's access token is a read-only session
// of that member in that store: it reads what the member's role may read and writes nothing.
#include <httplib.h>
#include <sodium.h>

#include <chrono>

#include <fmt/format.h>

#include "base/clock.hpp"
#include "base/diagnostics.hpp"
#include "base/id.hpp"
#include "contract/service_contract.hpp"
#include "platform/credentials.hpp"
#include "platform/routes.hpp"
#include "platform/service_config.hpp"
#include "platform/store_model.hpp"
#include "web/request_body.hpp"

namespace lumbara::service {

namespace {

// Minutes a code stays redeemable. Both lifetimes are added to the database's now(), so the stored
// expiry follows that clock and not this process's.
constexpr int CODE_MINUTES = 10;
// Minutes a connection's session and its token last; tokenGrant reports them to the client in
// seconds, 60 * 60 = 3600.
constexpr int ACCESS_MINUTES = 60;

// Keeps letters, digits and - _ . ~ and writes each other byte as % and two hex digits: '/' is
// 0x2F, so c >> 4 gives 2 and c & 15 gives 15, which makes %2F. The loop variable is unsigned
// because a negative char would index outside HEX and is undefined for isalnum.
std::string percentEncoded(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(HEX[c >> 4]);
      out.push_back(HEX[c & 15]);
    }
  }
  return out;
}

// Secure addresses, or the loopback addresses a desktop application listens on (RFC 8252).
bool acceptableRedirect(std::string_view uri) {
  // A fragment is refused because authorize appends the code to the end of the address, and what
  // follows '#' is not sent to the server.
  if (uri.size() > 500 || uri.find_first_of(" \r\n\t#") != std::string_view::npos) return false;
  return (uri.starts_with("https://") && uri.size() > 8) || uri.starts_with("http://127.0.0.1") ||
         uri.starts_with("http://localhost") || uri.starts_with("http://[::1]");
}

// The S256 transform of PKCE: SHA-256 of the verifier, then base64url. tokenGrant compares the
// result with the challenge that authorize stored, so the two must match character for character.
std::string s256(std::string_view verifier) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
  return base64UrlEncode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

// An empty optional means there is no such client. redirectOk is written only when the client
// exists, so callers start it at false. The jsonb operator ? matches a whole array element, so an
// address must equal a registered one exactly; an added path or query does not match.
Result<std::optional<std::string>> clientName(pg::Connection& db, const std::string& clientId,
                                              const std::string& redirectUri, bool& redirectOk) {
  ASSIGN_OR_RETURN(auto rows, db.exec("SELECT name, redirect_uris ? $2 AS known FROM oauth_clients WHERE id = $1",
                                      {clientId, redirectUri}));
  if (rows.empty()) return std::optional<std::string>();
  redirectOk = rows.boolean(0, "known");
  return std::optional<std::string>(rows.text(0, "name"));
}

// Dynamic client registration (RFC 7591), as assistants expect: a name and the addresses to return to.
Reply registerClient(Context& c) {
  std::string name = optionalText(c.body, "client_name").value_or("");
  if (name.empty() || characters(name) > 80) return invalid("client_name wajib diisi (maks 80 karakter).");
  RETURN_IF_ERROR(plainText(name, "client_name"));
  const Json& uris = c.body.contains("redirect_uris") ? c.body["redirect_uris"] : Json();
  if (!uris.is_array() || uris.empty() || uris.size() > 5) return invalid("redirect_uris berisi 1 sampai 5 alamat.");
  for (const auto& uri : uris)
    if (!uri.is_string() || !acceptableRedirect(uri.get<std::string>()))
      return invalid("Alamat balik harus https, atau loopback untuk aplikasi desktop.");
  // The id is public and no client secret is issued, hence the auth method "none" below; redeeming
  // a code takes the PKCE verifier instead.
  std::string clientId = "lbc_" + newSecret().substr(0, 24);
  RETURN_IF_ERROR(c.db.exec("INSERT INTO oauth_clients (id, name, redirect_uris) VALUES ($1, $2, $3::jsonb)",
                            {clientId, name, uris.dump()}));
  return Reply{201, Json{{"client_id", clientId},
                         {"client_name", name},
                         {"redirect_uris", uris},
                         {"grant_types", {"authorization_code", "refresh_token"}},
                         {"token_endpoint_auth_method", "none"}}};
}

// An unknown client answers 404, while a known one with an unregistered address answers 200 with
// redirectUriOk false, so the page can tell the two apart.
Reply describeClient(Context& c) {
  std::string clientId = c.http.get_param_value("client_id"), redirectUri = c.http.get_param_value("redirect_uri");
  bool redirectOk = false;
  ASSIGN_OR_RETURN(auto name, clientName(c.db, clientId, redirectUri, redirectOk));
  if (!name) return notFound("Aplikasi ini tidak terdaftar.");
  return Reply{200, Json{{"clientName", *name}, {"redirectUriOk", redirectOk}}};
}

// Turns the member's consent into a code and returns the address for the page to open; no redirect
// is sent from here. The code's row records client, address and challenge, and tokenGrant holds
// the exchange to those three.
Reply authorize(Context& c) {
  ASSIGN_OR_RETURN(std::string clientId, requiredText(c.body, "clientId", "clientId wajib diisi."));
  ASSIGN_OR_RETURN(std::string redirectUri, requiredText(c.body, "redirectUri", "redirectUri wajib diisi."));
  ASSIGN_OR_RETURN(std::string challenge, requiredText(c.body, "codeChallenge", "codeChallenge wajib diisi."));
  std::string method = optionalText(c.body, "codeChallengeMethod").value_or("S256");
  if (method != "S256") return invalid("Metode code_challenge harus S256.");
  // An S256 challenge is 32 bytes in base64url, 43 characters without padding, so a shorter one
  // could not match; 128 is the longest PKCE allows.
  if (challenge.size() < 43 || challenge.size() > 128) return invalid("codeChallenge tidak sah.");
  bool redirectOk = false;
  ASSIGN_OR_RETURN(auto name, clientName(c.db, clientId, redirectUri, redirectOk));
  if (!name) return notFound("Aplikasi ini tidak terdaftar.");
  if (!redirectOk) return invalid("Alamat balik tidak terdaftar.");
  // The plain code leaves in the address and the table gets its digest, so the code cannot be read
  // back from there.
  std::string code = newSecret();
  RETURN_IF_ERROR(
      c.db.exec("INSERT INTO oauth_codes (code_digest, client_id, tenant_id, account_id, redirect_uri, "
                "code_challenge, scope, expires_at) "
                "VALUES ($1, $2, $3, $4, $5, $6, $7, now() + make_interval(mins => $8::int))",
                {secretDigest(code), clientId, c.caller->tenantId, c.caller->accountId, redirectUri, challenge,
                 optionalText(c.body, "scope"), std::to_string(CODE_MINUTES)}));
  // A registered address may already carry a query: one ending in ?x=1 is continued with &, one
  // without a query with ?.
  std::string target =
      redirectUri + (redirectUri.find('?') == std::string::npos ? "?" : "&") + "code=" + percentEncoded(code);
  if (auto state = optionalText(c.body, "state"); state && !state->empty())
    target += "&state=" + percentEncoded(*state);
  return Reply{200, Json{{"redirectTo", target}}};
}

// A read-only session of the connection's member, and the token naming it.
Result<std::string> accessTokenFor(pg::Connection& db, const TokenSigner& signer, const std::string& connectionId,
                                   const std::string& tenantId, const std::string& accountId) {
  std::string sessionId = newId();
  // The expiry is read back from the new row so that the token and its session end at the same
  // moment; computing it from the local clock could make them differ.
  ASSIGN_OR_RETURN(auto opened,
                   db.exec("INSERT INTO sessions (id, tenant_id, account_id, read_only, connection_id, expires_at) "
                           "VALUES ($1, $2, $3, true, $4, now() + make_interval(mins => $5::int)) "
                           "RETURNING extract(epoch FROM expires_at)::bigint AS expires_epoch",
                           {sessionId, tenantId, accountId, connectionId, std::to_string(ACCESS_MINUTES)}));
  auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return signer.sign(Json{{contract::CLAIM_SUBJECT, accountId},
                          {contract::CLAIM_TENANT, tenantId},
                          {contract::CLAIM_SESSION, sessionId},
                          {contract::CLAIM_READ_ONLY, true},
                          {contract::CLAIM_ISSUED_AT, now},
                          {contract::CLAIM_EXPIRY, std::stoll(opened.text(0, "expires_epoch"))}});
}

// An OAuth refusal is an ordinary value of this type. A failed Result from tokenGrant means the
// work itself broke, which serveToken logs and answers with 503.
struct TokenAnswer {
  int status = 200;
  Json body;
};
TokenAnswer grantError(std::string error, std::string description) {
  return {400, Json{{"error", std::move(error)}, {"error_description", std::move(description)}}};
}

// Runs inside serveToken's transaction. Each branch fills in the connection's id, store, account
// and scope, and the shared end opens a session and builds the answer. The code grant creates the
// connection; the refresh grant finds it and keeps its id.
Result<TokenAnswer> tokenGrant(pg::Connection& db, const TokenSigner& signer, const httplib::Params& form) {
  auto param = [&](const char* name) {
    auto found = form.find(name);
    return found == form.end() ? std::string() : found->second;
  };
  std::string grant = param("grant_type"), clientId = param("client_id");
  std::string connectionId, tenantId, accountId, scope;
  // Made for both grants: the client receives this value and the connection row its digest.
  std::string refresh = newSecret();
  if (grant == "authorization_code") {
    // FOR UPDATE makes a second exchange of the same code wait; once the first commits, used_at is
    // set and the second finds no row.
    ASSIGN_OR_RETURN(auto rows, db.exec("SELECT client_id, tenant_id, account_id, redirect_uri, code_challenge, "
                                        "coalesce(scope, '') AS scope FROM oauth_codes WHERE code_digest = $1 "
                                        "AND used_at IS NULL AND expires_at > now() FOR UPDATE",
                                        {secretDigest(param("code"))}));
    if (rows.empty()) return grantError("invalid_grant", "Kode otorisasi tidak berlaku.");
    // Marked before the checks below, so a code sent with the wrong client, address or verifier is
    // spent too. This holds because serveToken commits on invalid_grant.
    RETURN_IF_ERROR(
        db.exec("UPDATE oauth_codes SET used_at = now() WHERE code_digest = $1", {secretDigest(param("code"))}));
    if (rows.text(0, "client_id") != clientId || rows.text(0, "redirect_uri") != param("redirect_uri"))
      return grantError("invalid_grant", "Kode otorisasi bukan untuk aplikasi atau alamat ini.");
    if (s256(param("code_verifier")) != rows.text(0, "code_challenge"))
      return grantError("invalid_grant", "code_verifier tidak cocok.");
    connectionId = newId();
    tenantId = rows.text(0, "tenant_id");
    accountId = rows.text(0, "account_id");
    scope = rows.text(0, "scope");
    RETURN_IF_ERROR(
        db.exec("INSERT INTO oauth_connections (id, client_id, tenant_id, account_id, refresh_digest, scope) "
                "VALUES ($1, $2, $3, $4, $5, $6)",
                {connectionId, clientId, tenantId, accountId, secretDigest(refresh), scope}));
  } else if (grant == "refresh_token") {
    // The digest must be the connection's current one, so a refresh token already exchanged finds
    // no row, and neither does one sent with another client's id.
    ASSIGN_OR_RETURN(auto rows,
                     db.exec("SELECT id, tenant_id, account_id, coalesce(scope, '') AS scope "
                             "FROM oauth_connections WHERE refresh_digest = $1 AND client_id = $2 FOR UPDATE",
                             {secretDigest(param("refresh_token")), clientId}));
    if (rows.empty()) return grantError("invalid_grant", "Koneksi ini sudah dicabut atau tidak dikenal.");
    connectionId = rows.text(0, "id");
    tenantId = rows.text(0, "tenant_id");
    accountId = rows.text(0, "account_id");
    scope = rows.text(0, "scope");
    // Each refresh token is used once; the next one replaces it.
    RETURN_IF_ERROR(db.exec("UPDATE oauth_connections SET refresh_digest = $2 WHERE id = $1",
                            {connectionId, secretDigest(refresh)}));
  } else {
    return grantError("unsupported_grant_type", "grant_type harus authorization_code atau refresh_token.");
  }
  ASSIGN_OR_RETURN(std::string access, accessTokenFor(db, signer, connectionId, tenantId, accountId));
  Json body = {{"access_token", access},
               {"token_type", "Bearer"},
               {"expires_in", ACCESS_MINUTES * 60},
               {"refresh_token", refresh}};
  if (!scope.empty()) body["scope"] = scope;
  return TokenAnswer{200, std::move(body)};
}

// The token endpoint speaks the form encoding of RFC 6749, so it is served beside the JSON routes. Its
// body is small and read within its own limit, before the request loses its read deadline.
constexpr std::size_t TOKEN_BODY_LIMIT = 16 * 1024;
// The 503 prepared before the transaction stands unless tokenGrant returns an answer. Nothing
// returns between taking the connection and giving it back; an early return added there would skip
// the give.
void serveToken(Router& router, const TokenSigner& signer, const httplib::Request& req, httplib::Response& res,
                const httplib::ContentReader& reader) {
  res.set_header("Cache-Control", "no-store");
  auto answer = [&](const TokenAnswer& reply) {
    res.status = reply.status;
    res.set_content(reply.body.dump(), "application/json; charset=utf-8");
  };
  auto body = web::readBody(req, reader, TOKEN_BODY_LIMIT);
  if (!body) {
    // Part of the body may still be unread, and on a kept connection it would be taken for the
    // next request.
    res.set_header("Connection", "close");
    return answer(grantError("invalid_request", body.error().message));
  }
  router.guard().handling(req);
  httplib::Params form;
  httplib::detail::parse_query_text(*body, form);
  auto connection = router.pool().take();
  if (!connection) return answer({503, Json{{"error", "temporarily_unavailable"}}});
  pg::Connection& db = **connection;
  TokenAnswer reply{503, Json{{"error", "temporarily_unavailable"}}};
  if (auto transaction = pg::Transaction::begin(db)) {
    auto granted = tokenGrant(db, signer, form);
    if (granted)
      reply = std::move(*granted);
    else
      diag::error("[service]", "oauth token: {}", granted.error().message);
    // A success must be committed, and so must invalid_grant, or the used_at mark would be lost.
    // If committing a success fails, the answer becomes 503, because its tokens would name rows
    // that may not exist.
    bool keep = reply.status == 200 || reply.body.value("error", "") == "invalid_grant";  // a used code stays used
    if (keep && !transaction->commit() && reply.status == 200)
      reply = {503, Json{{"error", "temporarily_unavailable"}}};
  }
  router.pool().give(std::move(*connection));
  answer(reply);
}

Reply listConnections(Context& c) {
  ASSIGN_OR_RETURN(auto rows,
                   c.db.exec(fmt::format("SELECT k.id, o.name, {} AS created FROM oauth_connections k "
                                         "JOIN oauth_clients o ON o.id = k.client_id "
                                         "WHERE k.tenant_id = $1 AND k.account_id = $2 ORDER BY k.created_at",
                                         isoColumn("k.created_at")),
                             {c.caller->tenantId, c.caller->accountId}));
  Json list = Json::array();
  for (std::size_t i = 0; i < rows.size(); ++i)
    list.push_back(
        {{"id", rows.text(i, "id")}, {"clientName", rows.text(i, "name")}, {"createdAt", rows.text(i, "created")}});
  return Reply{200, Json{{"connections", list}}};
}

// The delete is limited to the caller's own store and account. The session update filters by
// connection id alone and relies on that, so it must stay behind the check for an empty result.
Reply revokeConnection(Context& c) {
  std::string id = c.param(1);
  // The route's pattern also admits other runs of hex digits and dashes; those answer 404 without
  // a query.
  if (!isUuid(id)) return notFound("Koneksi tidak ditemukan.");
  ASSIGN_OR_RETURN(auto removed, c.db.exec("DELETE FROM oauth_connections WHERE id = $1 AND tenant_id = $2 "
                                           "AND account_id = $3 RETURNING id",
                                           {id, c.caller->tenantId, c.caller->accountId}));
  if (removed.empty()) return notFound("Koneksi tidak ditemukan.");
  // Its tokens stop at once, not when they would have run out.
  RETURN_IF_ERROR(
      c.db.exec("UPDATE sessions SET ended_at = now() WHERE connection_id = $1 AND ended_at IS NULL", {id}));
  return noContent();
}

}  // namespace

// The token route goes on the server itself, with a content reader, so that serveToken reads the
// body under its own limit. Its handler holds router by reference, so the router must live as long
// as the server may call it.
void addOauthRoutes(Router& router) {
  router.add("POST", "/oauth/register", PUBLIC, registerClient);
  router.add("GET", "/oauth/client", PUBLIC, describeClient);
  router.add("POST", "/oauth/authorize", MEMBER, authorize);
  router.server().Post("/oauth/token", [&router](const httplib::Request& req, httplib::Response& res,
                                                 const httplib::ContentReader& reader) {
    serveToken(router, router.signer(), req, res, reader);
  });
  router.add("GET", "/oauth/connections", MEMBER, listConnections);
  router.add("DELETE", "/oauth/connections/([0-9a-fA-F-]{1,64})", MEMBER, revokeConnection);
}

}  // namespace lumbara::service
