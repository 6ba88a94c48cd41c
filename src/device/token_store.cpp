/*
 * Reads and writes two tokens over the storages passed in: the session token in the local one, the
 * read-only view token in the session one. Reading prefers the view token, and an empty string
 * counts as no token in either place.
 */
#include "device/token_store.hpp"

#include "contract/token_claims.hpp"

namespace lumbara {

std::optional<std::string> TokenStore::get() const {
  if (auto view = session_.getItem(storage_keys::IMPERSONATION_TOKEN); view && !view->empty()) return view;
  auto token = local_.getItem(storage_keys::TOKEN);
  if (token && token->empty()) return std::nullopt;
  return token;
}

// Writes the session token only; while a view token is present, `get()` keeps returning that one.
void TokenStore::set(std::string_view token) { (void)local_.setItem(storage_keys::TOKEN, token); }
void TokenStore::clear() { local_.removeItem(storage_keys::TOKEN); }

std::optional<std::string> ImpersonationTokenStore::get() const {
  auto token = session_.getItem(storage_keys::IMPERSONATION_TOKEN);
  if (token && token->empty()) return std::nullopt;
  return token;
}
void ImpersonationTokenStore::set(std::string_view token) {
  (void)session_.setItem(storage_keys::IMPERSONATION_TOKEN, token);
}
void ImpersonationTokenStore::clear() { session_.removeItem(storage_keys::IMPERSONATION_TOKEN); }

bool isImpersonating(const TokenStore& tokens) {
  auto token = tokens.get();
  // No token at all counts as not impersonating.
  return token && isReadOnlyToken(*token);
}

}  // namespace lumbara
