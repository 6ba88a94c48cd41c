#pragma once
// The service's domain operations shared by several routes: accounts, stores, devices, sessions,
// roles and members.
#include <optional>
#include <string>

#include "base/error.hpp"
#include "base/json.hpp"
#include "contract/wire.hpp"
#include "db/pg.hpp"
#include "platform/credentials.hpp"
#include "platform/router.hpp"
#include "platform/service_config.hpp"

namespace lumbara::service {

// Creates a store with its owner and built-in roles, its settings row and the owner's membership.
Result<std::string> createTenant(pg::Connection& db, const std::string& name, const std::string& ownerId,
                                 bool demo = false);
// `createdBy` names the store that added the account (none for a self-registered one).
Result<std::string> createAccount(pg::Connection& db, const std::string& email, const std::string& name,
                                  const std::optional<std::string>& password,
                                  const std::optional<std::string>& phone = std::nullopt,
                                  const std::optional<std::string>& createdBy = std::nullopt);
// A fresh one-time link secret of `kind` ("verify", "password") for the account; only its digest is kept.
Result<std::string> oneTimeLink(pg::Connection& db, const std::string& accountId, const std::string& kind, int hours);
// Sets an account's password and ends every session and every device sign-in it has.
Result<void> setAccountPassword(pg::Connection& db, const std::string& accountId, const std::string& password);
// Replaces a role's policies with a template's.
Result<void> applyTemplate(pg::Connection& db, const std::string& tenantId, const std::string& roleId,
                           std::string_view code, const std::optional<std::string>& grantedBy);

// The device answer of a sign-in: the presented credential when it is valid for this store (same
// id and slot, no secret), else a new one in the next free slot (with its secret, once).
Result<wire::DeviceAnswer> issueDevice(pg::Connection& db, const ServiceConfig& config, const std::string& tenantId,
                                       const std::string& accountId, const Json& presented);

// A new session and its token.
Result<std::string> issueSession(pg::Connection& db, const TokenSigner& signer, const ServiceConfig& config,
                                 const std::string& tenantId, const std::string& accountId,
                                 const std::optional<std::string>& deviceId);

// A sign-in's answer for the account in the store: its device and a fresh session.
Result<wire::SignInAnswer> signInto(Context& c, const std::string& tenantId, const std::string& accountId);

Result<wire::Me> meBody(pg::Connection& db, const Caller& caller);
Result<std::optional<wire::Role>> roleBody(pg::Connection& db, const std::string& tenantId, const std::string& roleId);
Result<std::optional<std::string>> roleIdByCode(pg::Connection& db, const std::string& tenantId, std::string_view code);

// The store's settings row (null when it has none), and writing it back with a fresh updatedAt.
Result<Json> settingsRow(pg::Connection& db, const std::string& tenantId, bool forUpdate = false);
Result<Json> saveSettingsRow(pg::Connection& db, const std::string& tenantId, Json row);

// Trimmed and case-folded (Unicode), so one address is one account however it is typed.
std::string normaliseEmail(std::string_view email);
bool looksLikeEmail(std::string_view email);
// Length as a person counts it: characters, not bytes.
std::size_t characters(std::string_view text);
// The first `count` characters of a text (never cut inside a character).
std::string firstCharacters(std::string_view text, std::size_t count);
// Names and other one-line texts: no control characters ("{label} berisi karakter yang tidak diizinkan").
Result<void> plainText(std::string_view text, std::string_view label);

}  // namespace lumbara::service
