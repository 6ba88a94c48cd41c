#pragma once
// The account's stores: listing them, switching to one with the credential this device holds there
// (it keeps its slot and receipt counter per store), and adding a store. One switch at a time.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/error.hpp"
#include "base/records.hpp"
#include "base/task.hpp"
#include "device/device_storage.hpp"
#include "net/api_client.hpp"
#include "session/session.hpp"
#include "store/replica_store.hpp"

namespace lumbara {

struct StoreMembership {
  std::string tenantId;
  std::string name;
  std::string role;
  std::string label;  // "{name} · Pemilik" / "{name} · Kasir"
  bool active = false;
  bool demo = false;
  static constexpr std::string_view kRecordName = "StoreMembership";
  static constexpr auto fields() {
    return std::tuple{
        lumbara::field("tenantId", &StoreMembership::tenantId), lumbara::field("name", &StoreMembership::name),
        lumbara::field("role", &StoreMembership::role),         lumbara::field("label", &StoreMembership::label),
        lumbara::field("active", &StoreMembership::active),     lumbara::field("demo", &StoreMembership::demo)};
  }
};

class StoreSwitcher {
 public:
  StoreSwitcher(ApiClient& api, TokenStore& tokens, ReplicaStore& replicas, KeyValueStorage& local,
                SessionManager& session, SessionHooks hooks)
      : api_(api), tokens_(tokens), replicas_(replicas), local_(local), session_(session), hooks_(std::move(hooks)) {}

  Task<Result<std::vector<StoreMembership>>> loadMyStores();
  Task<Result<void>> switchStore(std::string tenantId);
  // Answers the toast: "Toko {name} dibuat — Anda sekarang ada di dalamnya."
  Task<Result<std::string>> addStore(std::string name);
  // "Kirim tautan ganti kata sandi": the sentence the section shows.
  Task<Result<std::string>> sendPasswordLink();
  // A fresh sample store beside the owner's store, filled with sample goods, and the switch into it.
  // Answers the toast.
  Task<Result<std::string>> openSampleStore();

 private:
  static constexpr double SAMPLE_STORE_TIMEOUT_MS = 45000;  // the service fills a whole catalog
  Task<Result<void>> land(const Json& answer);
  Task<ApiResult> requestSampleStore();

  ApiClient& api_;
  TokenStore& tokens_;
  ReplicaStore& replicas_;
  KeyValueStorage& local_;
  SessionManager& session_;
  SessionHooks hooks_;
  bool switching_ = false;
};

}  // namespace lumbara
