/*
 * Moves the signed-in session from one store to another, and also lists, creates and samples
 * stores. Switching, opening a sample store and adding a store each send a POST that describes
 * this device, then hand the answer to one shared landing step, which checks the new token, swaps
 * it in and opens the matching replica. Nothing here replaces the stored token until the new one
 * has been accepted. Switching and opening a sample store share one busy flag, held across their
 * network waits. Failures come back as results that carry text for the user.
 */
#include "session/store_switch.hpp"

#include <fmt/format.h>

#include "base/diagnostics.hpp"
#include "base/text.hpp"
#include "contract/service_contract.hpp"
#include "device/credential.hpp"
#include "net/api_error.hpp"
#include "session/device_adoption.hpp"

namespace lumbara {

namespace {
// Dereferencing the answer's error is left to the callers, who do it only after seeing ok false.
Error failureOf(const ApiError& error, std::string_view fallback) {
  return Error(categoryForKind(error.kind), messageForUser(error, fallback));
}
}  // namespace

Task<Result<std::vector<StoreMembership>>> StoreSwitcher::loadMyStores() {
  ApiResult answer = co_await api_.apiResult(std::string(contract::MEMBERSHIPS));
  if (!answer.ok) co_return std::unexpected(failureOf(*answer.error, "Gagal memuat daftar toko."));
  std::vector<StoreMembership> stores;
  // A missing or non-array memberships field yields an empty list, not an error.
  const Json& list = answer.data.value("memberships", Json());
  if (list.is_array())
    for (const auto& row : list) {
      StoreMembership store;
      store.tenantId = row.value("tenantId", "");
      store.name = row.value("name", "");
      store.role = row.value("role", "");
      store.active = row.value("active", false);
      store.demo = row.value("demo", false);
      // Any role other than ROLE_OWNER is labelled Kasir: an owner's store named Melati reads
      // "Melati · Pemilik", and the same store with an unknown role reads "Melati · Kasir".
      store.label = store.name + " · " + (store.role == ROLE_OWNER ? "Pemilik" : "Kasir");
      stores.push_back(std::move(store));
    }
  co_return stores;
}

// tenantId is taken by value so that the coroutine owns it across its suspensions.
Task<Result<void>> StoreSwitcher::switchStore(std::string tenantId) {
  if (switching_) co_return fail(ErrorCategory::Busy, "Tidak bisa berpindah toko sekarang.");
  // Set before the first co_await, so a second call that arrives while this one is suspended gets
  // Busy. Success and failure of the request both run on to the line that clears it.
  switching_ = true;
  wire::PresentedDevice device;
  device.name = deviceKindName().substr(0, 40);
  // With no local replica for the store, the device is presented by name alone, without an id or
  // secret.
  if (replicas_.hasReplicaFor(tenantId)) {
    auto credential =
        replicas_.withReplica<DeviceCredential>(tenantId, [](Replica& replica) -> Result<DeviceCredential> {
          auto read = replica.read([](ReplicaTx& tx) { return getDeviceCredential(tx); });
          if (!read) return std::unexpected(read.error());
          // NotFound marks a replica that simply holds no credential, so the check below stays
          // quiet about it and warns only about real read failures. Either way the switch goes on
          // without a credential.
          if (!*read) return fail(ErrorCategory::NotFound, "no credential");
          return **read;
        });
    if (!credential && credential.error().category != ErrorCategory::NotFound)
      diag::warn("[session]", "the replica of store {} could not be read: {}", tenantId, credential.error().message);
    if (credential) {
      device.deviceId = credential->deviceId;
      device.secret = credential->secret;
      if (!credential->name.empty()) device.name = credential->name;
    }
  }
  Json body = Json::object();
  body["tenantId"] = tenantId;
  body["device"] = toJson(device);
  ApiOptions options;
  options.method = "POST";
  options.body = std::move(body);
  ApiResult answer = co_await api_.apiResult(std::string(contract::TENANTS_SWITCH), std::move(options));
  // A sample store whose time ran out is made anew instead of entered.
  bool lapsedSample = !answer.ok && apiErrorCode(*answer.error) == "demo_gagal";
  // Replaces the failed answer, so the code below lands in the new sample store, or reports that
  // request's failure, just as for a plain switch.
  if (lapsedSample) answer = co_await requestSampleStore();
  Result<void> landed;
  if (!answer.ok) {
    landed = std::unexpected(failureOf(*answer.error, "Tidak bisa berpindah toko sekarang."));
  } else {
    landed = co_await land(answer.data);
  }
  switching_ = false;
  co_return landed;
}

// Leaves switching_ alone, because both callers already hold it when they get here.
Task<ApiResult> StoreSwitcher::requestSampleStore() {
  Json device = Json::object();
  device["name"] = deviceKindName().substr(0, 40);
  Json body = Json::object();
  body["device"] = std::move(device);
  ApiOptions options;
  options.method = "POST";
  options.body = std::move(body);
  options.timeoutMs = SAMPLE_STORE_TIMEOUT_MS;
  co_return co_await api_.apiResult(std::string(contract::TENANTS_DEMO), std::move(options));
}

Task<Result<std::string>> StoreSwitcher::openSampleStore() {
  if (switching_) co_return fail(ErrorCategory::Busy, "Tidak bisa berpindah toko sekarang.");
  switching_ = true;
  ApiResult answer = co_await requestSampleStore();
  Result<void> landed;
  if (!answer.ok) {
    landed = std::unexpected(failureOf(*answer.error, "Toko contoh gagal dibuat."));
  } else {
    landed = co_await land(answer.data);
  }
  switching_ = false;
  if (!landed) co_return std::unexpected(landed.error());
  co_return std::string("Toko contoh siap — coba apa saja, toko Anda sendiri tidak ikut berubah.");
}

Task<Result<std::string>> StoreSwitcher::addStore(std::string name) {
  name = trimmedText(name);
  // Checked after trimming, so a name made only of spaces counts as empty; 80 characters pass and
  // 81 do not.
  if (name.empty() || characterCount(name) > 80) co_return fail(ErrorCategory::Invalid, "Nama toko wajib diisi.");
  Json device = Json::object();
  device["name"] = deviceKindName().substr(0, 40);
  Json body = Json::object();
  // Copied, not moved, because the closing sentence still needs the name.
  body["name"] = name;
  body["device"] = std::move(device);
  ApiOptions options;
  options.method = "POST";
  options.body = std::move(body);
  ApiResult answer = co_await api_.apiResult(std::string(contract::TENANTS), std::move(options));
  if (!answer.ok) co_return std::unexpected(failureOf(*answer.error, "Toko gagal dibuat."));
  Result<void> landed = co_await land(answer.data);
  if (!landed) co_return std::unexpected(landed.error());
  co_return fmt::format("Toko {} dibuat — Anda sekarang ada di dalamnya.", name);
}

// The answer's token is proven with /me before anything changes; then sync stops, the token is
// kept, the target's replica opens with the answer's device adopted, and the session re-resolves.
Task<Result<void>> StoreSwitcher::land(const Json& answer) {
  auto decoded = fromJson<wire::SignInAnswer>(answer);
  if (!decoded) co_return fail(ErrorCategory::Rejected, "Jawaban server tidak terbaca");
  ApiOptions proof;
  // Passed explicitly, since the new token is not put in tokens_ until this proof succeeds.
  proof.token = decoded->token;
  ApiResult me = co_await api_.apiResult(std::string(contract::ME), std::move(proof));
  if (!me.ok) co_return std::unexpected(failureOf(*me.error, "Tidak bisa berpindah toko sekarang."));
  // From here on nothing is rolled back: a replica that does not open is only logged, and land
  // still reports success.
  if (hooks_.stopSync) hooks_.stopSync();
  tokens_.set(decoded->token);
  auto opened = replicas_.openReplica(decoded->tenantId);
  if (opened) {
    // An email that is missing or not a string becomes empty text instead of failing the switch.
    std::string email = me.data.value("email", Json()).is_string() ? me.data["email"].get<std::string>() : "";
    adoptDeviceAnswer(**opened, local_, email, decoded->tenantId, decoded->device, hooks_.credentialMinted);
  } else {
    diag::warn("[toko]", "switched tenant without a replica — running online-only");
  }
  SessionState resolved = co_await session_.refresh();
  (void)resolved;
  co_return Result<void>();
}

Task<Result<std::string>> StoreSwitcher::sendPasswordLink() {
  ApiOptions options;
  options.method = "POST";
  options.body = Json::object();
  ApiResult answer = co_await api_.apiResult(std::string(contract::ME_PASSWORD_LINK), std::move(options));
  if (!answer.ok) co_return std::unexpected(failureOf(*answer.error, "Tidak dapat menghubungi server."));
  std::string email = answer.data.value("email", Json()).is_string() ? answer.data["email"].get<std::string>() : "";
  // A missing mailed field counts as false, so the user is told of a sent mail only when the
  // server says so.
  if (answer.data.value("mailed", false)) co_return fmt::format("Tautan dikirim ke {}. Berlaku 1 jam.", email);
  co_return std::string("Tautan dibuat (server ini belum mengirim email).");
}

}  // namespace lumbara
