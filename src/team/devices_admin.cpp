/*
 * Loads the store's devices and sends the owner's changes to them, one request per call. The
 * changes return only a sentence and no updated device, so a caller that wants the new state has
 * to load the list again.
 */
#include "team/devices_admin.hpp"

#include <fmt/format.h>

#include "base/text.hpp"
#include "contract/service_contract.hpp"
#include "net/api_error.hpp"
#include "team/admin_request.hpp"

namespace lumbara {

Task<Result<std::vector<StoreDevice>>> loadDevices(ApiClient& api) {
  ApiResult answer = co_await api.apiResult(std::string(contract::DEVICES));
  if (!answer.ok) co_return std::unexpected(adminFailure(*answer.error, "Gagal memuat daftar perangkat."));
  // An answer without `devices` is an empty list, not a failure.
  auto devices = fromJson<std::vector<StoreDevice>>(answer.data.value("devices", Json::array()));
  if (!devices) co_return fail(ErrorCategory::Rejected, "Gagal memuat daftar perangkat.");
  co_return std::move(*devices);
}

// The service is addressed by `id` alone; `name` serves only the sentence.
Task<Result<std::string>> revokeDevice(ApiClient& api, std::string id, std::string name) {
  ApiResult answer =
      co_await api.apiResult(fmt::format("/devices/{}/revoke", id), adminRequest("POST", Json::object()));
  if (!answer.ok) co_return std::unexpected(adminFailure(*answer.error, "Gagal mencabut akses perangkat."));
  co_return fmt::format("Akses {} dicabut", name);
}

Task<Result<std::string>> restoreDevice(ApiClient& api, std::string id, std::string name) {
  ApiResult answer =
      co_await api.apiResult(fmt::format("/devices/{}/restore", id), adminRequest("POST", Json::object()));
  if (!answer.ok) co_return std::unexpected(adminFailure(*answer.error, "Gagal memulihkan perangkat."));
  co_return fmt::format("{} dipulihkan", name);
}

Task<Result<std::string>> renameDevice(ApiClient& api, std::string id, std::string name) {
  // Trimming comes before counting, so a name of blanks has length 0 and is refused without a
  // request. Forty characters pass and 41 don't, and the trimmed text is what gets sent.
  name = trimmedText(name);
  std::size_t length = characterCount(name);
  if (length == 0 || length > 40) co_return fail(ErrorCategory::Invalid, "Nama perangkat 1 sampai 40 karakter");
  Json body = Json::object();
  body["name"] = name;
  ApiResult answer = co_await api.apiResult(fmt::format("/devices/{}", id), adminRequest("PATCH", std::move(body)));
  if (!answer.ok) co_return std::unexpected(adminFailure(*answer.error, "Gagal mengubah nama perangkat."));
  co_return std::string("Nama perangkat diubah");
}

}  // namespace lumbara
