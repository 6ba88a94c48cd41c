/*
 * Turns HTTP requests into handler calls inside a database transaction and turns the outcome back
 * into JSON. `Router::add` registers a route whose callback reads the body and calls `serve`; that
 * checks the client version, parses the body, borrows a connection from the pool and runs
 * authentication and the handler together, up to three times when the database asks for a retry.
 * Failures travel as `Error` values and become a status and body in the `Reply` constructor, which
 * also decides whether another attempt is worthwhile. The pool's idle list is shared between
 * threads under its mutex, while the context and its caller belong to a single request.
 */
#include "platform/router.hpp"

#include <httplib.h>

#include <charconv>
#include <chrono>

#include <fmt/format.h>

#include "base/diagnostics.hpp"
#include "contract/service_contract.hpp"
#include "contract/wire.hpp"
#include "platform/service_config.hpp"
#include "web/client_address.hpp"
#include "web/request_body.hpp"

namespace lumbara::service {

namespace {
constexpr const char* DATABASE_TROUBLE = "Layanan sedang tidak dapat menyimpan data. Coba lagi sebentar lagi.";

// Maps an error's category to its HTTP status. Three categories share 503, and a category without
// a case of its own falls to 500.
int statusFor(ErrorCategory category) {
  switch (category) {
    case ErrorCategory::Invalid:
      return 400;
    case ErrorCategory::Unauthorized:
      return 401;
    case ErrorCategory::Forbidden:
      return 403;
    case ErrorCategory::NotFound:
      return 404;
    case ErrorCategory::Conflict:
      return 409;
    case ErrorCategory::TooLarge:
      return 413;
    case ErrorCategory::Rejected:
      return 422;
    case ErrorCategory::RateLimited:
      return 429;
    case ErrorCategory::Busy:
    case ErrorCategory::Unavailable:
    case ErrorCategory::Storage:
      return 503;
    default:
      return 500;
  }
}

// The body of a refusal: the sentence, and the `code` and `reason` of the detail when present.
Json errorBody(const std::string& message, const Json& detail) {
  // Only these fields and `retryAfter` are copied out of the detail; anything else it holds stays
  // on the server.
  Json body = {{contract::FIELD_ERROR, message}};
  for (auto field : {contract::FIELD_CODE, contract::FIELD_REASON})
    if (auto value = textField(detail, field)) body[std::string(field)] = *value;
  if (auto retry = integerField(detail, "retryAfter")) body["retryAfter"] = *retry;
  return body;
}

}  // namespace

bool Caller::owner() const { return roleCode == contract::ROLE_OWNER; }

// Builds the answer to a failure. A `sqlState` in the detail marks an error from the database,
// whose wording is replaced by a general sentence; other errors were worded for the client and
// pass through with their message. Only the database branch can set `retryable`, which
// `Router::serve` reads to decide on another attempt.
Reply::Reply(std::unexpected<Error> failure) {
  Error& error = failure.error();
  if (textField(error.detail, "sqlState")) {
    // A failure of the database itself: its text stays in the log.
    diag::error("[service]", "database: {}", error.message);
    // Busy answers 503 like other database trouble but is also retryable, so the client sees that
    // 503 only once the attempts in `serve` are used up. A conflict is final and answers 409 at
    // once.
    status = error.category == ErrorCategory::Conflict ? 409 : 503;
    retryable = error.category == ErrorCategory::Busy;
    body = errorBody(status == 409 ? "Data ini bentrok dengan perubahan lain. Coba lagi." : DATABASE_TROUBLE, Json());
    return;
  }
  status = statusFor(error.category);
  body = errorBody(error.message, error.detail);
}

Reply refuse(int status, std::string message, std::string code) {
  Json body = {{contract::FIELD_ERROR, std::move(message)}};
  if (!code.empty()) body[contract::FIELD_CODE] = std::move(code);
  return Reply{status, std::move(body)};
}

// The null body is never sent: `serve` returns on status 204 before it writes any content.
Reply noContent() { return Reply{204, nullptr}; }

std::unexpected<Error> invalid(std::string message) { return fail(ErrorCategory::Invalid, std::move(message)); }
std::unexpected<Error> notFound(std::string message) { return fail(ErrorCategory::NotFound, std::move(message)); }
std::unexpected<Error> forbidden(std::string message) { return fail(ErrorCategory::Forbidden, std::move(message)); }
// Without a code the detail is null, so the answer carries the message alone.
std::unexpected<Error> conflict(std::string message, std::string code) {
  return fail(ErrorCategory::Conflict, std::move(message), code.empty() ? Json() : Json{{"code", code}});
}

// Index 0 is the whole matched path and the pattern's groups start at 1. An index beyond the
// groups gives an empty string instead of reading out of range.
std::string Context::param(std::size_t index) const {
  return index < http.matches.size() ? std::string(http.matches[index]) : std::string();
}

// A missing field and an explicit null both count as missing, while another JSON type gets its own
// message. An empty string is accepted, so a caller that needs content must check for it.
Result<std::string> requiredText(const Json& body, std::string_view name, std::string_view missingMessage) {
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) return invalid(std::string(missingMessage));
  if (!it->is_string()) return invalid(fmt::format("Kolom {} harus berupa teks", name));
  return it->get<std::string>();
}

std::optional<std::string> optionalText(const Json& body, std::string_view name) { return textField(body, name); }

// Compares part by part as numbers, not as text: "1.10" against "1.9" finds 1 = 1, then 10 > 9,
// and answers 1. The loop runs until both are used up and a missing part counts as 0, so "1.2"
// equals "1.2.0".
int compareVersions(std::string_view a, std::string_view b) {
  while (!a.empty() || !b.empty()) {
    auto part = [](std::string_view& text) {
      auto dot = text.find('.');
      std::string_view head = text.substr(0, dot);
      // Cuts the part just read off the caller's view, which is what lets the outer loop end.
      // Without a further dot the view becomes empty.
      text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
      long value = 0;
      // Reads leading digits only: "3-beta" counts as 3, and a part that starts with no digit
      // stays 0.
      std::from_chars(head.data(), head.data() + head.size(), value);
      return value;
    };
    long x = part(a), y = part(b);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// Builds an SQL expression that renders a timestamp in UTC with milliseconds, such as
// 2024-05-01T10:00:00.000Z. The column text goes into the statement unquoted, so it must be an SQL
// expression from the program itself, not a value from a request.
std::string isoColumn(std::string_view column) {
  return fmt::format("to_char({} AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')", column);
}

// Reuses the connection given back last. Unhealthy ones met on the way are closed as they leave
// scope. The lock ends before a new connection is opened, so a slow connect doesn't hold up other
// threads; the number of open connections has no limit here.
Result<std::unique_ptr<pg::Connection>> DatabasePool::take() {
  {
    std::lock_guard lock(mutex_);
    while (!idle_.empty()) {
      auto connection = std::move(idle_.back());
      idle_.pop_back();
      if (connection->healthy()) return connection;
    }
  }
  return pg::Connection::open(conninfo_);
}

// A broken connection is dropped here, and the next `take` that finds nothing idle opens a fresh
// one.
void DatabasePool::give(std::unique_ptr<pg::Connection> connection) {
  if (!connection->healthy()) return;
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(connection));
}

// Reads the session with its account, membership, role and policies from the database on each
// call, so a changed role or an ended session counts from the next request. An empty optional
// means the session can't be used; an error means the query failed. The inner joins also make a
// session without a membership or role yield no row.
Result<std::optional<Caller>> loadCaller(pg::Connection& db, const std::string& sessionId) {
  ASSIGN_OR_RETURN(auto rows, db.exec("SELECT s.account_id, s.tenant_id, s.device_id, a.email, a.name, m.role_id, "
                                      "r.code, (s.ended_at IS NOT NULL OR s.expires_at <= now()) AS ended,"
                                      "       m.status, s.read_only, coalesce(s.viewed_by, '') AS viewed_by,"
                                      "       coalesce(to_char(s.expires_at AT TIME ZONE 'UTC', "
                                      "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), '') AS view_expires "
                                      "FROM sessions s JOIN accounts a ON a.id = s.account_id "
                                      "JOIN memberships m ON m.tenant_id = s.tenant_id AND m.account_id = s.account_id "
                                      "JOIN roles r ON r.tenant_id = m.tenant_id AND r.id = m.role_id WHERE s.id = $1",
                                      {sessionId}));
  if (rows.empty() || rows.boolean(0, "ended") || rows.text(0, "status") != "AKTIF") return std::optional<Caller>();
  Caller caller;
  caller.sessionId = sessionId;
  caller.accountId = rows.text(0, "account_id");
  caller.tenantId = rows.text(0, "tenant_id");
  caller.deviceId = rows.at(0, "device_id");
  caller.email = rows.text(0, "email");
  caller.name = rows.text(0, "name");
  caller.roleId = rows.text(0, "role_id");
  caller.roleCode = rows.text(0, "code");
  caller.readOnly = rows.boolean(0, "read_only");
  caller.viewedBy = rows.text(0, "viewed_by");
  caller.viewExpiresAt = rows.text(0, "view_expires");
  ASSIGN_OR_RETURN(auto policies, db.exec("SELECT policy FROM role_policies WHERE tenant_id = $1 AND role_id = $2",
                                          {caller.tenantId, caller.roleId}));
  for (std::size_t i = 0; i < policies.size(); ++i) caller.policies.insert(policies.text(i, "policy"));
  return std::optional<Caller>(std::move(caller));
}

Router::Router(httplib::Server& server, web::ConnectionGuard& guard, DatabasePool& pool, const ServiceConfig& config,
               const TokenSigner& signer)
    : server_(server), guard_(guard), pool_(pool), config_(config), signer_(signer) {}

namespace {
// The caller of a signed-in route, or the refusal to answer.
Result<Caller> authenticate(Context& context, const Access& access, const TokenSigner& signer) {
  // The token proves only which session is meant; rights come from `loadCaller`. A missing header,
  // another scheme, a failed verification and an absent session claim all end in the same 401.
  std::string auth = context.http.get_header_value(std::string(contract::HEADER_AUTHORIZATION));
  auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::optional<Json> claims;
  if (auth.starts_with("Bearer ")) claims = signer.verify(std::string_view(auth).substr(7), now);
  auto sessionId = claims ? textField(*claims, contract::CLAIM_SESSION) : std::nullopt;
  if (!sessionId) return fail(ErrorCategory::Unauthorized, "Sesi tidak berlaku — silakan masuk lagi.");
  ASSIGN_OR_RETURN(auto caller, loadCaller(context.db, *sessionId));
  // This 401 carries a code, unlike the one above, so a client can tell an ended session from an
  // unusable token.
  if (!caller)
    return fail(ErrorCategory::Unauthorized, "Sesi ini sudah berakhir — silakan masuk lagi.",
                Json{{"code", contract::CODE_SESSION_REVOKED}});
  // A support view reads; it may only end itself.
  if (caller->readOnly && context.http.method != "GET" && context.http.path != contract::AUTH_LOGOUT)
    return fail(ErrorCategory::Forbidden, "Mode lihat saja", Json{{"code", contract::CODE_READ_ONLY}});
  // An empty policy admits any signed-in caller.
  if (!access.policy.empty() && !caller->can(access.policy))
    return fail(ErrorCategory::Forbidden, "Peran Anda tidak punya izin untuk ini.");
  return std::move(*caller);
}

// The client-version gate: 426 for a client below its platform's minimum.
std::optional<Reply> versionGate(const httplib::Request& req, const ServiceConfig& config) {
  // A client that sends no version, or a platform with no configured minimum, passes. The minimum
  // itself is enough: with a minimum of 2.1, version 2.1.0 passes and 2.0.9 is refused.
  std::string version = req.get_header_value(std::string(contract::HEADER_APP_VERSION));
  std::string platform = req.get_header_value(std::string(contract::HEADER_APP_PLATFORM));
  if (version.empty()) return std::nullopt;
  auto minimum = config.minVersions.find(platform);
  if (minimum == config.minVersions.end() || compareVersions(version, minimum->second) >= 0) return std::nullopt;
  return Reply{contract::STATUS_UPDATE_REQUIRED,
               Json{{"minVersion", minimum->second},
                    {"downloadUrl", config.downloadUrl.empty() ? Json() : Json(config.downloadUrl)},
                    {contract::FIELD_MESSAGE, config.updateMessage}}};
}
}  // namespace

// Carries a request from its body text to the answer. Checks that need no database come first, so
// a refused version or malformed body never takes a connection.
void Router::serve(const httplib::Request& req, httplib::Response& res, const Access& access, const Handler& handler,
                   Result<std::string> bodyText) {
  guard_.handling(req);
  auto answer = [&](const Reply& reply) {
    res.status = reply.status;
    if (reply.status == 204) return;
    // With the charset named, cpp-httplib leaves the body uncompressed: its Brotli runs at the
    // slowest quality and took half the service's time on a large pull.
    res.set_content(reply.body.is_null() ? "null" : reply.body.dump(), "application/json; charset=utf-8");
    // A body left unread (refused as too large) must not be taken for the next request.
    if (reply.status == 413 || reply.status == 400) res.set_header("Connection", "close");
  };
  // The app configuration stays open to old clients: it is how they learn what to update to.
  if (req.path != contract::APP_CONFIG)
    if (auto gate = versionGate(req, config_)) return answer(*gate);
  // A body that could not be read arrives as an error and is answered here, after the version
  // gate, so an outdated client still hears about the update first.
  if (!bodyText) return answer(Reply(std::unexpected(std::move(bodyText).error())));

  // A request without a body gets an empty object, so handlers can look up fields without checking
  // for null. Other JSON, such as an array, is refused.
  Json body = Json::object();
  if (!bodyText->empty()) {
    auto parsed = parseJson(*bodyText, JsonLimits{config_.bodyLimit, 64});
    if (!parsed || !parsed->is_object()) return answer(refuse(400, "Data permintaan bukan JSON yang sah"));
    body = std::move(*parsed);
  }
  web::releaseFreedMemory(bodyText->size());
  bodyText->clear();

  auto connection = pool_.take();
  if (!connection) {
    diag::error("[service]", "{}", connection.error().message);
    return answer(refuse(503, DATABASE_TROUBLE));
  }
  pg::Connection& db = **connection;
  // Built once, before the loop: the body is moved in and can't be parsed again, so each attempt
  // works from this same context.
  Context context{
      req, std::move(body), db, config_, signer_, std::nullopt, web::clientAddress(req, config_.trustedProxies)};

  Reply reply;
  // Two pushes may meet on the same goods in opposite order; the database then cancels one of them,
  // which is simply run again.
  constexpr int ATTEMPTS = 3;
  for (int attempt = 1; attempt <= ATTEMPTS; ++attempt) {
    // Declared inside the loop, so each attempt has a transaction of its own on the same
    // connection, and the previous one is gone before the next begins.
    auto transaction = pg::Transaction::begin(db);
    if (!transaction) {
      reply = refuse(503, DATABASE_TROUBLE);
    } else {
      try {
        // Authentication runs inside the handler's transaction and is repeated on each attempt.
        if (access.signedIn) {
          auto caller = authenticate(context, access, signer_);
          if (caller)
            context.caller = std::move(*caller);
          else
            reply = Reply(std::unexpected(std::move(caller).error()));
        }
        // With a refused caller the handler is skipped and the refusal set above remains the
        // reply.
        if (!access.signedIn || context.caller) reply = handler(context);
      } catch (const std::exception& e) {
        diag::error("[service]", "{} {} failed: {}", req.method, req.path, e.what());
        reply = refuse(500, "Terjadi kesalahan di server. Coba lagi.");
      }
      // Refusals roll back what the handler wrote, unless it set `keepChanges` to have its writes
      // outlast the refusal.
      if (reply.status < 400 || reply.keepChanges) {
        auto ended = transaction->commit();
        // A success must not be reported when the commit failed, so the error replaces it and may
        // itself be retryable. A refusal stands whatever the commit does.
        if (!ended && reply.status < 400) reply = Reply(std::unexpected(std::move(ended).error()));
      } else {
        transaction->rollback();
      }
    }
    if (!reply.retryable) break;
    // A leftover caller would let the next attempt reach the handler even if authentication then
    // failed.
    context.caller.reset();
  }
  // The connection goes back before the response is filled in, so turning a large reply into text
  // doesn't keep it from other requests.
  pool_.give(std::move(*connection));
  answer(reply);
}

// Registers a route for one method and pattern. The callbacks copy `access` and `handler` but hold
// a plain pointer to this router, which must therefore outlive the server's handling of requests.
void Router::add(const std::string& method, const std::string& pattern, Access access, Handler handler) {
  if (method == "GET") {
    // A GET is served with an empty body text, which `serve` turns into an empty object.
    server_.Get(pattern, [this, access, handler](const httplib::Request& req, httplib::Response& res) {
      serve(req, res, access, handler, std::string());
    });
    return;
  }
  // Bodies are read here, within the limit, whether sized or chunked.
  auto withBody = [this, access, handler](const httplib::Request& req, httplib::Response& res,
                                          const httplib::ContentReader& reader) {
    serve(req, res, access, handler, web::readBody(req, reader, config_.bodyLimit));
  };
  // An unsupported method throws while routes are being registered, so the mistake stops the
  // start-up instead of leaving a route silently absent.
  if (method == "POST")
    server_.Post(pattern, withBody);
  else if (method == "PUT")
    server_.Put(pattern, withBody);
  else if (method == "PATCH")
    server_.Patch(pattern, withBody);
  else if (method == "DELETE")
    server_.Delete(pattern, withBody);
  else
    throw std::invalid_argument(method);
}

}  // namespace lumbara::service
