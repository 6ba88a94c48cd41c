#pragma once
// The store's logo: uploaded and removed through the service, and kept on the device (meta
// logoCache) so receipts and screens show it without a connection.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/error.hpp"
#include "base/json.hpp"
#include "base/records.hpp"
#include "base/task.hpp"
#include "net/api_client.hpp"
#include "net/picture_upload.hpp"
#include "printing/logo_cache.hpp"
#include "session/session.hpp"
#include "store/replica_store.hpp"
#include "sync/sync_engine.hpp"

namespace lumbara {

inline constexpr std::int64_t LOGO_MAX_BYTES = 10485760;
inline constexpr std::string_view LOGO_TOO_LARGE = "Berkas terlalu besar (maksimal 10 MB).";
inline constexpr std::string_view LOGO_EMPTY = "Berkas kosong.";
inline constexpr std::string_view LOGO_BAD_FORMAT = "Format berkas tidak didukung. Gunakan PNG, JPG, WebP, atau GIF.";
inline constexpr double LOGO_SAVE_TIMEOUT_MS = 60000;

// The first problem of a chosen logo file: its type, then empty, then its size.
std::optional<std::string> logoProblem(const std::string& contentType, std::int64_t size);

class TokoLogoService {
 public:
  TokoLogoService(ReplicaStore& store, ApiClient& api, SyncEngine& sync, SessionManager& session,
                  UploadProgressListeners& uploads)
      : store_(store), api_(api), sync_(sync), session_(session), uploads_(uploads) {}

  // Checked, staged as a "logo" upload, then POST /settings/logo and a pull of the settings row.
  Task<Result<void>> upload(std::string contentType, std::string dataBase64);
  // DELETE /settings/logo and a pull of the settings row.
  Task<Result<void>> remove();
  // Brings the device's copy in line with the current logo (cleared without one; fetched when it
  // is of another address) and answers what to show. A failed fetch leaves the copy as it was.
  Task<TokoLogo> use();

 private:
  Result<void> mayWrite() const;

  ReplicaStore& store_;
  ApiClient& api_;
  SyncEngine& sync_;
  SessionManager& session_;
  UploadProgressListeners& uploads_;
};

}  // namespace lumbara
