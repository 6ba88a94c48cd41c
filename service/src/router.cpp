/*
 * Wraps each route handler in the steps requests share: version gate, body parsing, a pooled
 * connection, a transaction, sign-in and policy checks, then commit or rollback. A handler gets a
 * Context holding the parsed body, the open transaction and, on signed-in routes, the caller. Its
 * Reply decides the outcome, since the status chooses whether the changes are kept. The remaining
 * functions serve this path or help handlers read fields and refuse requests.
 */
#include "router.hpp"

#include <httplib.h>

#include <charconv>
#include <chrono>

#include <fmt/format.h>

#include "lib/diagnostics.hpp"
#include "service_config.hpp"

namespace lumbara::service {

Reply refuse(int status, std::string message, std::string code) {
  Json body = {{"error", std::move(message)}};
  if (!code.empty()) body["code"] = std::move(code);
  return Reply{status, std::move(body)};
}

// An index beyond the captured groups gives an empty string instead of reading out of range.
std::string Context::param(std::size_t index) const {
  return index < http.matches.size() ? std::string(http.matches[index]) : std::string();
}

// Missing and null share `missingMessage`, while a value of another type gets a message naming the
// field; both are ready-made 400 replies.
std::expected<std::string, Reply> textField(const Json& body, std::string_view name, std::string_view missingMessage) {
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) return std::unexpected(refuse(400, std::string(missingMessage)));
  if (!it->is_string()) return std::unexpected(refuse(400, fmt::format("Kolom {} harus berupa teks", name)));
  return it->get<std::string>();
}

// Unlike textField, this treats a value of the wrong type as absent.
std::optional<std::string> optionalText(const Json& body, std::string_view name) {
  auto it = body.find(name);
  if (it == body.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Compares part by part as numbers, so 2.10 is newer than 2.9. A side that has run out counts as
// 0, which makes 1.2 equal to 1.2.0.
int compareVersions(std::string_view a, std::string_view b) {
  while (!a.empty() || !b.empty()) {
    auto part = [](std::string_view& text) {
      auto dot = text.find('.');
      std::string_view head = text.substr(0, dot);
      text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
      // from_chars leaves this 0 when the part does not start with a digit or minus sign, and
      // stops at the first other character, so "3-beta" counts as 3.
      long value = 0;
      std::from_chars(head.data(), head.data() + head.size(), value);
      return value;
    };
    long x = part(a), y = part(b);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

Result<std::unique_ptr<pg::Connection>> DatabasePool::take() {
  {
    // The lock covers only the idle list. It is released before a new connection is opened, so a
    // slow connect does not hold up other requests.
    std::lock_guard lock(mutex_);
    while (!idle_.empty()) {
      auto connection = std::move(idle_.back());
      idle_.pop_back();
      // Connections found broken are destroyed as the loop moves on; the most recently returned
      // healthy one is used first.
      if (connection->healthy()) return connection;
    }
  }
  return pg::Connection::open(conninfo_);
}

void DatabasePool::give(std::unique_ptr<pg::Connection> connection) {
  // A broken connection is dropped here, and take opens another when the list runs out.
  if (!connection->healthy()) return;
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(connection));
}

std::optional<Caller> loadCaller(pg::Connection& db, const std::string& sessionId) {
  // The inner joins make a session without a membership or role in its store return no row, so it
  // is treated like an unknown session.
  auto rows = db.exec(
      "SELECT s.account_id, s.tenant_id, s.device_id, a.email, a.name, m.role_id, r.code, s.ended_at IS NOT NULL AS ended,"
      "       m.status "
      "FROM sessions s JOIN accounts a ON a.id = s.account_id "
      "JOIN memberships m ON m.tenant_id = s.tenant_id AND m.account_id = s.account_id "
      "JOIN roles r ON r.tenant_id = m.tenant_id AND r.id = m.role_id WHERE s.id = $1",
      {sessionId});
  if (!rows || rows->empty()) return std::nullopt;
  if (rows->text(0, "ended") == "t" || rows->text(0, "status") != "AKTIF") return std::nullopt;
  Caller caller;
  caller.sessionId = sessionId;
  caller.accountId = rows->text(0, "account_id");
  caller.tenantId = rows->text(0, "tenant_id");
  caller.deviceId = rows->at(0, "device_id");
  caller.email = rows->text(0, "email");
  caller.name = rows->text(0, "name");
  caller.roleId = rows->text(0, "role_id");
  caller.roleCode = rows->text(0, "code");
  // Policies are read afresh for each signed-in request, so a changed role applies from the next
  // one without a new sign-in. If this query fails the set stays empty.
  auto policies = db.exec("SELECT policy FROM role_policies WHERE tenant_id = $1 AND role_id = $2",
                          {caller.tenantId, caller.roleId});
  if (policies)
    for (std::size_t i = 0; i < policies->size(); ++i) caller.policies.insert(policies->text(i, "policy"));
  return caller;
}

Router::Router(httplib::Server& server, DatabasePool& pool, const ServiceConfig& config, const TokenSigner& signer)
    : server_(server), pool_(pool), config_(config), signer_(signer) {}

void Router::add(const std::string& method, const std::string& pattern, Access access, Handler handler) {
  // The closure keeps `this`, so the Router, and the pool, config and signer it refers to, must
  // outlive the server's use of the route.
  auto run = [this, access, handler](const httplib::Request& req, httplib::Response& res) {
    auto answer = [&](const Reply& reply) {
      res.status = reply.status;
      if (reply.status == 204) return;
      res.set_content(reply.body.is_null() ? "null" : reply.body.dump(), "application/json");
    };

    // The client-version gate comes before anything else.
    std::string version = req.get_header_value("X-App-Version");
    std::string platform = req.get_header_value("X-App-Platform");
    // Requests without a version header, or from a platform with no configured minimum, pass. With
    // a minimum of 1.2.0, version 1.1.9 gets 426 before its body is parsed or a connection is
    // taken.
    if (!version.empty()) {
      auto minimum = config_.minVersions.find(platform);
      if (minimum != config_.minVersions.end() && compareVersions(version, minimum->second) < 0)
        return answer(Reply{426, Json{{"minVersion", minimum->second},
                                      {"downloadUrl", config_.downloadUrl.empty() ? Json() : Json(config_.downloadUrl)},
                                      {"message", config_.updateMessage}}});
    }

    // An empty request body becomes an empty object, so handlers can look up fields without
    // testing for it.
    Json body = Json::object();
    if (!req.body.empty()) {
      auto parsed = parseJson(req.body);
      if (!parsed || !parsed->is_object()) return answer(refuse(400, "Data permintaan bukan JSON yang sah"));
      body = std::move(*parsed);
    }

    auto connection = pool_.take();
    if (!connection) {
      diag::error("[service]", "{}", connection.error().message);
      return answer(refuse(503, "Layanan sedang tidak dapat menyimpan data. Coba lagi sebentar lagi."));
    }
    pg::Connection& db = **connection;
    Context context{req, std::move(body), db, config_, signer_, std::nullopt, req.remote_addr};

    Reply reply;
    bool began = static_cast<bool>(db.exec("BEGIN"));
    if (!began) {
      reply = refuse(503, "Layanan sedang tidak dapat menyimpan data. Coba lagi sebentar lagi.");
    } else {
      try {
        std::optional<Reply> denied;
        if (access.signedIn) {
          std::string auth = req.get_header_value("Authorization");
          auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
          std::optional<Json> claims;
          // 7 is the length of "Bearer ". Any other scheme leaves `claims` empty and ends in the
          // 401 below.
          if (auth.starts_with("Bearer ")) claims = signer_.verify(std::string_view(auth).substr(7), now);
          if (!claims || !(*claims)["sid"].is_string()) {
            denied = refuse(401, "Sesi tidak berlaku — silakan masuk lagi.");
          } else {
            // A valid token is not enough: the session is looked up as well, so ending it or
            // deactivating the membership takes effect while the token still verifies.
            context.caller = loadCaller(db, (*claims)["sid"].get<std::string>());
            if (!context.caller)
              denied = refuse(401, "Sesi ini sudah berakhir — silakan masuk lagi.", "session_revoked");
            else if (!access.policy.empty() && !context.caller->can(access.policy))
              denied = refuse(403, "Peran Anda tidak punya izin untuk ini.");
          }
        }
        reply = denied ? *denied : handler(context);
      } catch (const std::exception& e) {
        diag::error("[service]", "{} {} failed: {}", req.method, req.path, e.what());
        reply = refuse(500, "Terjadi kesalahan di server. Coba lagi.");
      }
      // An error reply undoes what the handler wrote unless it sets keepChanges. A handler can
      // therefore return an error halfway without cleaning up its earlier writes.
      bool keep = reply.status < 400 || reply.keepChanges;
      auto ended = db.exec(keep ? "COMMIT" : "ROLLBACK");
      // A failed commit must not be reported as success. A reply that was already an error keeps
      // its own message.
      if (!ended && reply.status < 400) reply = refuse(500, "Perubahan gagal disimpan. Coba lagi.");
    }
    // The transaction has ended by now, so the next request to take this connection can begin its
    // own.
    pool_.give(std::move(*connection));
    answer(reply);
  };
  // An unsupported method throws while routes are being registered, not when a request arrives.
  if (method == "GET") server_.Get(pattern, run);
  else if (method == "POST") server_.Post(pattern, run);
  else if (method == "PUT") server_.Put(pattern, run);
  else if (method == "PATCH") server_.Patch(pattern, run);
  else if (method == "DELETE") server_.Delete(pattern, run);
  else throw std::invalid_argument(method);
}

}  // namespace lumbara::service
