/*
 * Changes the store's logo on the server and keeps a local copy of the picture for display. Upload
 * and removal check the permission first, send their request, and then pull the settings table so
 * that the replica learns the new logo address. Reading the logo compares that address with the
 * one saved beside the cached picture and fetches again only when they differ. The address is thus
 * the sole link between the two sides: neither upload nor removal touches the cached copy itself.
 */
#include "printing/toko_logo.hpp"
#include "contract/policies.hpp"

#include "base/base64.hpp"
#include "contract/tables.hpp"
#include "net/api_error.hpp"
#include "net/picture_upload.hpp"
#include "net/remote_image.hpp"
#include "printing/invoice_shop.hpp"
#include "printing/logo_cache.hpp"
#include "session/permissions.hpp"
#include "sync/service_write.hpp"

namespace lumbara {

namespace {
std::vector<std::string> settingsTables() { return {std::string(tables::TENANT_SETTINGS)}; }
}  // namespace

// An empty file of a wrong type is reported as a wrong type. A file of exactly LOGO_MAX_BYTES is
// still accepted.
std::optional<std::string> logoProblem(const std::string& contentType, std::int64_t size) {
  if (!acceptedPictureType(contentType)) return std::string(LOGO_BAD_FORMAT);
  if (size <= 0) return std::string(LOGO_EMPTY);
  if (size > LOGO_MAX_BYTES) return std::string(LOGO_TOO_LARGE);
  return std::nullopt;
}

Result<void> TokoLogoService::mayWrite() const {
  if (!can(session_.state(), PolicyGateSpec{std::nullopt, std::string(policy::SETTING_STORE_UPDATE)}))
    return fail(ErrorCategory::Forbidden, std::string(NO_SETTINGS_PERMISSION));
  return {};
}

Task<Result<void>> TokoLogoService::upload(std::string contentType, std::string dataBase64) {
  if (auto allowed = mayWrite(); !allowed) co_return std::unexpected(allowed.error());
  // Decoded before the check because the limit counts picture bytes, and base64 text is about a
  // third longer than those.
  Result<std::string> bytes = decodeBase64(dataBase64);
  if (!bytes) co_return fail(ErrorCategory::Invalid, "Berkas logo rusak.");
  if (auto problem = logoProblem(contentType, static_cast<std::int64_t>(bytes->size())))
    co_return fail(ErrorCategory::Invalid, *problem);
  // The picture travels in this step, and the request below only names it by its upload id. The
  // bytes are moved away here, so their size has to be checked before.
  Result<std::string> uploadId =
      co_await stageUpload(api_, "logo", contentType, std::move(*bytes), std::string(LOGO_TOO_LARGE), &uploads_);
  if (!uploadId) co_return std::unexpected(uploadId.error());
  ApiOptions options;
  options.method = "POST";
  options.body = Json{{"uploadId", *uploadId}};
  options.timeoutMs = LOGO_SAVE_TIMEOUT_MS;
  ApiResult answer = co_await api_.apiResult("/settings/logo", std::move(options));
  if (!answer.ok) co_return std::unexpected(toError(*answer.error));
  co_await pullTables(sync_, settingsTables());
  co_return Result<void>();
}

Task<Result<void>> TokoLogoService::remove() {
  if (auto allowed = mayWrite(); !allowed) co_return std::unexpected(allowed.error());
  ApiOptions options;
  options.method = "DELETE";
  ApiResult answer = co_await api_.apiResult("/settings/logo", std::move(options));
  if (!answer.ok) co_return std::unexpected(toError(*answer.error));
  co_await pullTables(sync_, settingsTables());
  co_return Result<void>();
}

Task<TokoLogo> TokoLogoService::use() {
  // The copy belongs to the store open now: a switch while the logo is fetched must not put it
  // into another store's copy.
  ReplicaHandle replica = store_.getOpenReplica();
  if (!replica) co_return TokoLogo{};
  SessionState state = session_.state();
  auto read = replica->read([&](ReplicaTx& tx) {
    return std::pair{sessionTokoSettings(tx, state).profile.logoUrl, getLogoCache(tx)};
  });
  if (!read) co_return TokoLogo{};
  std::optional<std::string> logoUrl = std::move(read->first);
  Json cache = std::move(read->second);
  // A missing and an empty address both mean no logo. The write is made only when there is a copy
  // to clear, so repeated calls do not touch the replica.
  if (!logoUrl || logoUrl->empty()) {
    if (!cache.is_null()) {
      auto cleared = replica->write([](ReplicaTx& tx) { clearLogoCache(tx); });
      (void)cleared;
    }
    co_return TokoLogo{};
  }
  // The object check comes first because a cache that was never stored is null and has no url to
  // look up.
  if (!(cache.is_object() && cache.value("url", Json()) == *logoUrl)) {
    Result<std::string> fetched = co_await fetchPictureDataUrl(api_, *logoUrl, LOGO_CACHE_MAX_BYTES);
    if (fetched) {
      Json fresh = Json{{"url", *logoUrl}, {"dataUrl", *fetched}};
      auto stored = replica->write([&fresh](ReplicaTx& tx) { setLogoCache(tx, fresh); });
      // The new picture is used only once it is stored. If that write fails, the answer is built
      // from the current address and the earlier copy.
      if (stored) cache = std::move(fresh);
    }
  }
  co_return tokoLogoOf(logoUrl, cache);
}

}  // namespace lumbara
