#pragma once
// The service's request pipeline. Every request: the client-version gate (426), a JSON body (400
// when unreadable), one database transaction, the caller's session (401, or 401 with code
// session_revoked for an ended one), the route's permission (403), the handler; the transaction
// commits only when the answer is a success. Handlers return a Reply; an Error converts into one
// (its category chooses the status), so RETURN_IF_ERROR and ASSIGN_OR_RETURN work in handlers.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"
#include "db/pg.hpp"
#include "platform/credentials.hpp"
#include "web/connection_guard.hpp"

namespace lumbara::service {

struct ServiceConfig;

struct Caller {
  std::string accountId, tenantId, sessionId, roleId, roleCode, email, name;
  std::optional<std::string> deviceId;
  // A support view: reads only; who opened it and when it ends.
  bool readOnly = false;
  std::string viewedBy, viewExpiresAt;
  std::set<std::string> policies;
  bool owner() const;
  bool can(std::string_view policy) const { return owner() || policies.contains(std::string(policy)); }
};

struct Reply {
  int status = 200;
  Json body;
  bool keepChanges = false;  // commit even though the answer is a refusal (failed sign-ins are counted)
  bool retryable = false;    // the database gave up on a deadlock or serialisation conflict: run it again

  Reply() = default;
  Reply(int replyStatus, Json replyBody) : status(replyStatus), body(std::move(replyBody)) {}
  // An error as the client sees it: the status its category calls for and its message. Failures of
  // the database are answered without their details (those go to the log).
  Reply(std::unexpected<Error> error);  // NOLINT: implicit, so handlers can return errors
};
Reply refuse(int status, std::string message, std::string code = {});
Reply noContent();

// Errors with the status a handler wants for them.
std::unexpected<Error> invalid(std::string message);
std::unexpected<Error> notFound(std::string message);
std::unexpected<Error> forbidden(std::string message);
std::unexpected<Error> conflict(std::string message, std::string code = {});

struct Context {
  const httplib::Request& http;
  Json body;
  pg::Connection& db;
  const ServiceConfig& config;
  const TokenSigner& signer;
  std::optional<Caller> caller;
  std::string clientAddress;
  std::string param(std::size_t index) const;  // a path capture
};

// Body fields: a text (Invalid with `missingMessage` when absent or null, and a type message when
// not a text), or an optional text.
Result<std::string> requiredText(const Json& body, std::string_view name, std::string_view missingMessage);
std::optional<std::string> optionalText(const Json& body, std::string_view name);

// Runs a query of the handler's transaction.
using Handler = std::function<Reply(Context&)>;

struct Access {
  bool signedIn = true;
  std::string policy;  // empty: any signed-in member
};
inline constexpr Access PUBLIC{false, {}};
inline constexpr Access MEMBER{true, {}};
inline Access needs(std::string_view policy) { return Access{true, std::string(policy)}; }

class DatabasePool {
 public:
  explicit DatabasePool(std::string conninfo) : conninfo_(std::move(conninfo)) {}
  Result<std::unique_ptr<pg::Connection>> take();
  void give(std::unique_ptr<pg::Connection> connection);
  const std::string& conninfo() const { return conninfo_; }

 private:
  std::string conninfo_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<pg::Connection>> idle_;
};

class Router {
 public:
  Router(httplib::Server& server, web::ConnectionGuard& guard, DatabasePool& pool, const ServiceConfig& config,
         const TokenSigner& signer);
  void add(const std::string& method, const std::string& pattern, Access access, Handler handler);

  // For the few routes that carry bytes instead of JSON and answer by themselves.
  httplib::Server& server() { return server_; }
  web::ConnectionGuard& guard() { return guard_; }
  DatabasePool& pool() { return pool_; }
  const ServiceConfig& config() const { return config_; }
  const TokenSigner& signer() const { return signer_; }

 private:
  void serve(const httplib::Request& req, httplib::Response& res, const Access& access, const Handler& handler,
             Result<std::string> body);

  httplib::Server& server_;
  web::ConnectionGuard& guard_;
  DatabasePool& pool_;
  const ServiceConfig& config_;
  const TokenSigner& signer_;
};

// Loads the session's caller: account, membership, role and policies. Nullopt for an ended
// session or an inactive member.
Result<std::optional<Caller>> loadCaller(pg::Connection& db, const std::string& sessionId);

// Numeric comparison of dotted versions ("0.2.32" < "0.10.0").
int compareVersions(std::string_view a, std::string_view b);

// An instant column as the client reads it: ISO-8601 UTC with milliseconds.
std::string isoColumn(std::string_view column);

}  // namespace lumbara::service
