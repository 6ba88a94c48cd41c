#pragma once
// An item's photos: checked, shrunk in the page by the plan below, staged one by one as uploads,
// then the item's whole list (kept photos by id, new ones by upload) saved in display order.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/error.hpp"
#include "base/records.hpp"
#include "base/task.hpp"
#include "net/api_client.hpp"
#include "net/picture_upload.hpp"
#include "sync/sync_engine.hpp"

namespace lumbara {

inline constexpr std::int64_t PHOTO_MAX_BYTES = 15728640;
inline constexpr std::string_view PHOTO_TOO_LARGE = "Foto terlalu besar (maksimal 15 MB).";
inline constexpr std::string_view PHOTO_EMPTY = "Berkas kosong.";
inline constexpr std::string_view PHOTO_BAD_FORMAT = "Format foto tidak didukung. Gunakan JPG, PNG, WebP, atau GIF.";
inline constexpr double PHOTOS_SAVE_TIMEOUT_MS = 60000;

// The first problem of a chosen file: its type, then empty, then its size.
std::optional<std::string> photoProblem(const std::string& contentType, std::int64_t size);

// How a photo is shrunk before upload. GIFs are left alone; a longer side past 2048 pixels is scaled
// to 2048 (each side rounded, at least 1); a picture within that size is re-encoded only when it is
// larger than 1,500,000 bytes.
struct PhotoShrinkPlan {
  bool reencode = false;
  std::int64_t width = 0, height = 0;
  static constexpr std::string_view kRecordName = "PhotoShrinkPlan";
  static constexpr auto fields() {
    return std::tuple{field("reencode", &PhotoShrinkPlan::reencode), field("width", &PhotoShrinkPlan::width),
                      field("height", &PhotoShrinkPlan::height)};
  }
};
PhotoShrinkPlan photoShrinkPlan(const std::string& contentType, std::int64_t width, std::int64_t height,
                                std::int64_t size);
// Which bytes are sent after re-encoding: "webp" (quality 0.9) when smaller than the source, else
// "jpeg" (quality 0.92) for a JPEG source when smaller, else "source". Absent sizes were not made.
std::string shrunkPhotoChoice(const std::string& contentType, std::int64_t sourceSize,
                              std::optional<std::int64_t> webpSize, std::optional<std::int64_t> jpegSize);

// "Barang tersimpan, tapi fotonya gagal disimpan{ — message}. Buka Edit untuk mencoba lagi."
std::string itemPhotosFailedText(const std::optional<std::string>& message);

// One entry of an item's photo list: `id` of a photo it keeps, or a new photo's type and bytes
// (Base64).
struct ItemPhotoInput {
  std::optional<std::string> id, contentType, data;
  static constexpr std::string_view kRecordName = "ItemPhotoInput";
  static constexpr auto fields() {
    return std::tuple{field("id", &ItemPhotoInput::id), field("contentType", &ItemPhotoInput::contentType),
                      field("data", &ItemPhotoInput::data)};
  }
};

// Every new photo is checked before anything is sent; then each is staged, the list saved with
// PUT /items/{id}/images and `items` pulled.
Task<Result<void>> saveItemPhotos(ApiClient& api, SyncEngine& sync, std::string itemId,
                                  std::vector<ItemPhotoInput> photos, UploadProgressListeners* progress = nullptr);

}  // namespace lumbara
