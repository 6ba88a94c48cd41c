#pragma once
// The store's staff ("Staf" in the settings): the list, adding someone, and the owner's changes to
// a person — name, role, password, active or not, removal. Each change answers the sentence the list
// shows; a name change also pulls the users table so records show the new name.
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/error.hpp"
#include "base/records.hpp"
#include "base/task.hpp"
#include "net/api_client.hpp"
#include "sync/sync_engine.hpp"

namespace lumbara {

struct StoreUser {
  std::string userId, name, email, roleId;
  std::optional<std::string> roleName;
  std::string status;  // "AKTIF", "NONAKTIF", "DIUNDANG"
  std::optional<std::string> lastLoginAt;
  bool isCurrent = false;
  static constexpr std::string_view kRecordName = "StoreUser";
  static constexpr auto fields() {
    return std::tuple{field("userId", &StoreUser::userId),           fieldOr("name", &StoreUser::name),
                      fieldOr("email", &StoreUser::email),           fieldOr("roleId", &StoreUser::roleId),
                      field("roleName", &StoreUser::roleName),       fieldOr("status", &StoreUser::status),
                      field("lastLoginAt", &StoreUser::lastLoginAt), fieldOr("isCurrent", &StoreUser::isCurrent)};
  }
};

struct AssignableRole {
  std::string id, name;
  std::optional<std::string> code;
  static constexpr std::string_view kRecordName = "AssignableRole";
  static constexpr auto fields() {
    return std::tuple{field("id", &AssignableRole::id), fieldOr("name", &AssignableRole::name),
                      field("code", &AssignableRole::code)};
  }
};

struct NewStoreUser {
  std::string name, email, roleId;
  std::optional<std::string> password;
  static constexpr std::string_view kRecordName = "NewStoreUser";
  static constexpr auto fields() {
    return std::tuple{fieldOr("name", &NewStoreUser::name), fieldOr("email", &NewStoreUser::email),
                      fieldOr("roleId", &NewStoreUser::roleId), field("password", &NewStoreUser::password)};
  }
};

// The list's filters: a search over name and e-mail, a role, a status, and those who never signed in.
struct StoreUserFilter {
  std::string query;
  std::optional<std::string> roleId, status;
  bool neverSignedIn = false;
  static constexpr std::string_view kRecordName = "StoreUserFilter";
  static constexpr auto fields() {
    return std::tuple{fieldOr("query", &StoreUserFilter::query), field("roleId", &StoreUserFilter::roleId),
                      field("status", &StoreUserFilter::status),
                      fieldOr("neverSignedIn", &StoreUserFilter::neverSignedIn)};
  }
};
std::vector<StoreUser> filterStoreUsers(const std::vector<StoreUser>& users, const StoreUserFilter& filter);

// "Belum bisa masuk" for DIUNDANG and the other status labels.
std::string userStatusLabel(std::string_view status);
// The first problem of the add form, if any.
std::optional<std::string> newUserProblem(const NewStoreUser& user);
// The role a new user starts with: the built-in cashier role, else the first that is not the owner's.
std::optional<std::string> defaultRoleId(const std::vector<AssignableRole>& roles);

Task<Result<std::vector<StoreUser>>> loadStoreUsers(ApiClient& api);
Task<Result<std::vector<AssignableRole>>> loadAssignableRoles(ApiClient& api);
Task<Result<std::string>> addStoreUser(ApiClient& api, NewStoreUser user);
Task<Result<std::string>> renameStoreUser(ApiClient& api, SyncEngine& sync, std::string id, std::string name);
Task<Result<std::string>> changeStoreUserRole(ApiClient& api, std::string id, std::string name, std::string roleId);
Task<Result<std::string>> setStoreUserPassword(ApiClient& api, std::string id, std::string name, std::string password,
                                               bool invited);
Task<Result<std::string>> setStoreUserActive(ApiClient& api, std::string id, std::string name, bool active);
Task<Result<std::string>> removeStoreUser(ApiClient& api, std::string id);

}  // namespace lumbara
