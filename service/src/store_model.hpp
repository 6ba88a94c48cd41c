#pragma once
// The service's domain operations shared by several routes: accounts, stores, devices, sessions.
#include <optional>
#include <string>

#include "credentials.hpp"
#include "lib/json.hpp"
#include "lib/pg.hpp"
#include "router.hpp"
#include "service_config.hpp"

namespace lumbara::service {

// Creates a store with its owner and built-in roles, its settings row and the owner's membership.
std::string createTenant(pg::Connection& db, const std::string& name, const std::string& ownerId, bool demo = false);
std::string createAccount(pg::Connection& db, const std::string& email, const std::string& name,
                          const std::optional<std::string>& password, const std::optional<std::string>& phone = {});
// A fresh one-time link secret of `kind` ("verify", "password") for the account; only its digest is kept.
std::string oneTimeLink(pg::Connection& db, const std::string& accountId, const std::string& kind, int hours);
// Sets an account's password and ends every session it has (the old password's sign-ins).
void setAccountPassword(pg::Connection& db, const std::string& accountId, const std::string& password);
// Replaces a role's policies with a template's.
void applyTemplate(pg::Connection& db, const std::string& tenantId, const std::string& roleId, std::string_view code,
                   const std::optional<std::string>& grantedBy);

// The device answer of a sign-in: the presented credential when it is valid for this store (same
// id and slot, no secret), else a new one in the next free slot (with its secret, once).
Json issueDevice(pg::Connection& db, const ServiceConfig& config, const std::string& tenantId,
                 const std::string& accountId, const Json& presented);

// A new session and its token.
std::string issueSession(pg::Connection& db, const TokenSigner& signer, const ServiceConfig& config,
                         const std::string& tenantId, const std::string& accountId,
                         const std::optional<std::string>& deviceId);

Json meBody(pg::Connection& db, const Caller& caller);
Json roleBody(pg::Connection& db, const std::string& tenantId, const std::string& roleId);
std::optional<std::string> roleIdByCode(pg::Connection& db, const std::string& tenantId, std::string_view code);

std::string normaliseEmail(std::string_view email);
bool looksLikeEmail(std::string_view email);
std::string newUuid();

}  // namespace lumbara::service
