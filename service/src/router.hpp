#pragma once
// The service's request pipeline. Every request: the client-version gate (426), a JSON body
// (400 when unreadable), one database transaction, the caller's session (401, or 401 with code
// session_revoked for an ended one), the route's permission (403), the handler; the transaction
// commits only when the answer is a success.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "credentials.hpp"
#include "lib/json.hpp"
#include "lib/pg.hpp"

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

namespace lumbara::service {

struct ServiceConfig;

struct Caller {
  std::string accountId, tenantId, sessionId, roleId, roleCode, email, name;
  std::optional<std::string> deviceId;
  std::set<std::string> policies;
  bool owner() const { return roleCode == "OWNER"; }
  bool can(std::string_view policy) const { return owner() || policies.contains(std::string(policy)); }
};

struct Reply {
  int status = 200;
  Json body;
  bool keepChanges = false;  // commit even though the answer is a refusal (failed sign-ins are counted)
};
Reply refuse(int status, std::string message, std::string code = {});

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

// A field read from the body, or the 400 answer to give.
std::expected<std::string, Reply> textField(const Json& body, std::string_view name, std::string_view missingMessage);
std::optional<std::string> optionalText(const Json& body, std::string_view name);

using Handler = std::function<Reply(Context&)>;

struct Access {
  bool signedIn = true;
  std::string policy;  // empty: any signed-in member
};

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
  Router(httplib::Server& server, DatabasePool& pool, const ServiceConfig& config, const TokenSigner& signer);
  void add(const std::string& method, const std::string& pattern, Access access, Handler handler);

 private:
  httplib::Server& server_;
  DatabasePool& pool_;
  const ServiceConfig& config_;
  const TokenSigner& signer_;
};

// Loads the session's caller: account, membership, role and policies. Shared with sign-in answers.
std::optional<Caller> loadCaller(pg::Connection& db, const std::string& sessionId);

// Numeric comparison of dotted versions ("0.2.32" < "0.10.0").
int compareVersions(std::string_view a, std::string_view b);

}  // namespace lumbara::service
