/*
 * Runs the store's user administration: loading users and roles, filtering and checking them, and
 * sending changes to the server. Input is checked locally where a rule exists, then sent, and a
 * failed answer goes through adminFailure with a sentence for that action. A successful change
 * returns the sentence to show. The changes to an existing user share the patch helper, except
 * removal, which sends a DELETE. Only renaming also triggers a sync pull.
 */
#include "team/users_admin.hpp"
#include "contract/service_contract.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/text.hpp"
#include "net/api_error.hpp"
#include "team/admin_request.hpp"

namespace lumbara {

namespace {

// Takes id and body by value because the coroutine outlives the call expression. The fallback is
// only a view and is read after the await, so it must point to text that lives that long; the
// callers here pass literals.
Task<Result<Json>> patch(ApiClient& api, std::string id, Json body, std::string_view fallback) {
  ApiResult answer = co_await api.apiResult("/users/" + id, adminRequest("PATCH", std::move(body)));
  if (!answer.ok) co_return std::unexpected(adminFailure(*answer.error, fallback));
  co_return answer.data;
}

// Shared by newUserProblem and setStoreUserPassword so both give the same sentence. The limit 8 is
// also written in each of their checks, so a new minimum means changing three places.
constexpr std::string_view PASSWORD_RULE = "Kata sandi minimal 8 karakter.";

}  // namespace

// A user must pass all the set filters, and the input order is kept. The query is trimmed and
// lowercased, then sought anywhere in the name or email: " ANI " becomes "ani" and finds both
// "Ani" and "Rani". A blank query matches everyone.
std::vector<StoreUser> filterStoreUsers(const std::vector<StoreUser>& users, const StoreUserFilter& filter) {
  const std::string wanted = asciiLowercase(trimmedText(filter.query));
  std::vector<StoreUser> shown;
  for (const auto& user : users) {
    if (!wanted.empty() && asciiLowercase(user.name).find(wanted) == std::string::npos &&
        asciiLowercase(user.email).find(wanted) == std::string::npos)
      continue;
    // An empty string counts as no filter, the same as an unset one; without that check it would
    // hide each user who has a role.
    if (filter.roleId && !filter.roleId->empty() && user.roleId != *filter.roleId) continue;
    if (filter.status && !filter.status->empty() && user.status != *filter.status) continue;
    if (filter.neverSignedIn && user.lastLoginAt) continue;
    shown.push_back(user);
  }
  return shown;
}

// An unknown status is shown as it came, so a new server value still gives readable output.
std::string userStatusLabel(std::string_view status) {
  if (status == "AKTIF") return "Aktif";
  if (status == "NONAKTIF") return "Nonaktif";
  if (status == "DIUNDANG") return "Belum bisa masuk";
  return std::string(status);
}

// Returns the first problem found, in the order name, email, role, password. A name of 100
// characters after trimming passes and 101 fails. A missing or empty password is allowed, but a
// given one of 7 characters is refused.
std::optional<std::string> newUserProblem(const NewStoreUser& user) {
  std::string name = trimmedText(user.name);
  if (name.empty() || characterCount(name) > 100) return "Nama wajib diisi (maks 100 karakter).";
  if (!looksLikeEmail(trimmedText(user.email))) return "Email tidak valid.";
  if (user.roleId.empty()) return "Pilih peran.";
  if (user.password && !user.password->empty() && characterCount(*user.password) < 8) return std::string(PASSWORD_RULE);
  return std::nullopt;
}

// Two passes, so a KASIR role wins even when it stands last. Otherwise the first role that is not
// OWNER is taken; an empty list, or one with just the owner, gives nullopt.
std::optional<std::string> defaultRoleId(const std::vector<AssignableRole>& roles) {
  for (const auto& role : roles)
    if (role.code == "KASIR") return role.id;
  for (const auto& role : roles)
    if (role.code != "OWNER") return role.id;
  return std::nullopt;
}

Task<Result<std::vector<StoreUser>>> loadStoreUsers(ApiClient& api) {
  ApiResult answer = co_await api.apiResult(std::string(contract::USERS));
  if (!answer.ok) co_return std::unexpected(adminFailure(*answer.error, "Gagal memuat daftar pengguna."));
  // A missing "users" key reads as an empty list, while entries of the wrong shape end in a
  // Rejected error.
  auto users = fromJson<std::vector<StoreUser>>(answer.data.value("users", Json::array()));
  if (!users) co_return fail(ErrorCategory::Rejected, "Gagal memuat daftar pengguna.");
  co_return std::move(*users);
}

Task<Result<std::vector<AssignableRole>>> loadAssignableRoles(ApiClient& api) {
  ApiResult answer = co_await api.apiResult(std::string(contract::ASSIGNABLE_ROLES));
  if (!answer.ok) co_return std::unexpected(adminFailure(*answer.error, "Gagal memuat daftar pengguna."));
  auto roles = fromJson<std::vector<AssignableRole>>(answer.data.value("roles", Json::array()));
  if (!roles) co_return fail(ErrorCategory::Rejected, "Gagal memuat daftar pengguna.");
  co_return std::move(*roles);
}

Task<Result<std::string>> addStoreUser(ApiClient& api, NewStoreUser user) {
  if (auto problem = newUserProblem(user)) co_return fail(ErrorCategory::Invalid, *problem);
  std::string email = asciiLowercase(trimmedText(user.email));
  // Decides both whether the password is sent and which sentence is returned, so the message
  // matches the request. The password itself is not trimmed.
  bool withPassword = user.password && !user.password->empty();
  Json body = {{"name", trimmedText(user.name)}, {"email", email}, {"roleId", user.roleId}};
  if (withPassword) body["password"] = *user.password;
  ApiResult answer = co_await api.apiResult(std::string(contract::USERS), adminRequest("POST", std::move(body)));
  if (!answer.ok) co_return std::unexpected(adminFailure(*answer.error, "Gagal menambahkan pengguna."));
  co_return withPassword ? fmt::format("{} ditambahkan dan bisa langsung masuk", email)
                         : fmt::format("{} ditambahkan — atur kata sandinya agar bisa masuk", email);
}

Task<Result<std::string>> renameStoreUser(ApiClient& api, SyncEngine& sync, std::string id, std::string name) {
  // Trimmed before the check, so a name of spaces counts as empty, and the stored name and the
  // message use the same text.
  name = trimmedText(name);
  if (name.empty() || characterCount(name) > 100)
    co_return fail(ErrorCategory::Invalid, "Nama wajib diisi (maks 100 karakter).");
  Json body = {{"name", name}};
  Result<Json> changed = co_await patch(api, id, std::move(body), "Gagal mengubah nama pengguna.");
  if (!changed) co_return std::unexpected(changed.error());
  std::vector<std::string> pulled = {"users"};
  // The server has already accepted the new name here, so a failed pull must not turn the rename
  // into an error; the outcome is dropped on purpose.
  CycleOutcome ignored = co_await sync.pullAfterWrite(std::move(pulled));
  (void)ignored;
  co_return fmt::format("Nama diubah menjadi {}", name);
}

// The name serves only the success sentence; the request carries just the role id.
Task<Result<std::string>> changeStoreUserRole(ApiClient& api, std::string id, std::string name, std::string roleId) {
  Json body = {{"roleId", roleId}};
  Result<Json> changed = co_await patch(api, id, std::move(body), "Gagal mengubah peran pengguna.");
  if (!changed) co_return std::unexpected(changed.error());
  co_return fmt::format("Peran {} diubah", name);
}

Task<Result<std::string>> setStoreUserPassword(ApiClient& api, std::string id, std::string name, std::string password,
                                               bool invited) {
  // Unlike in newUserProblem, an empty password is refused here, since setting one is the whole
  // point.
  if (characterCount(password) < 8) co_return fail(ErrorCategory::Invalid, std::string(PASSWORD_RULE));
  Json body = {{"password", password}};
  Result<Json> changed = co_await patch(api, id, std::move(body), "Gagal mengatur kata sandi.");
  if (!changed) co_return std::unexpected(changed.error());
  co_return invited ? fmt::format("{} sekarang bisa masuk", name) : fmt::format("Kata sandi {} diganti", name);
}

Task<Result<std::string>> setStoreUserActive(ApiClient& api, std::string id, std::string name, bool active) {
  Json body = {{"status", active ? "AKTIF" : "NONAKTIF"}};
  Result<Json> changed = co_await patch(api, id, std::move(body), "Gagal mengubah status pengguna.");
  if (!changed) co_return std::unexpected(changed.error());
  co_return active ? fmt::format("{} diaktifkan kembali", name) : fmt::format("{} dinonaktifkan", name);
}

// The answer's body is not read; success alone decides the result.
Task<Result<std::string>> removeStoreUser(ApiClient& api, std::string id) {
  ApiResult answer = co_await api.apiResult("/users/" + id, adminRequest("DELETE"));
  if (!answer.ok) co_return std::unexpected(adminFailure(*answer.error, "Gagal mengeluarkan pengguna."));
  co_return std::string("Pengguna dikeluarkan dari toko");
}

}  // namespace lumbara
