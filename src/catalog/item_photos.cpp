/*
 * Judges and plans an item's photos and saves its photo list. The planning functions only compute
 * from types and sizes and never touch picture bytes. saveItemPhotos decodes and checks the new
 * photos, stages them as uploads, then sends the complete list and pulls items. It returns at the
 * first failure, and the item's list is written only by the final PUT.
 */
#include "catalog/item_photos.hpp"

#include <algorithm>
#include <cmath>

#include "base/base64.hpp"
#include "net/api_error.hpp"
#include "net/picture_upload.hpp"
#include "sync/service_write.hpp"

namespace lumbara {

namespace {
constexpr std::int64_t LONGEST_SIDE = 2048;
constexpr std::int64_t REENCODE_ABOVE_BYTES = 1500000;
}  // namespace

std::optional<std::string> photoProblem(const std::string& contentType, std::int64_t size) {
  if (!acceptedPictureType(contentType)) return std::string(PHOTO_BAD_FORMAT);
  if (size <= 0) return std::string(PHOTO_EMPTY);
  if (size > PHOTO_MAX_BYTES) return std::string(PHOTO_TOO_LARGE);
  return std::nullopt;
}

PhotoShrinkPlan photoShrinkPlan(const std::string& contentType, std::int64_t width, std::int64_t height,
                                std::int64_t size) {
  // Starts as "leave it alone", which is what a GIF or a picture with an unknown (zero or
  // negative) side gets back.
  PhotoShrinkPlan plan{false, width, height};
  if (contentType == "image/gif" || width <= 0 || height <= 0) return plan;
  std::int64_t longer = std::max(width, height);
  if (longer > LONGEST_SIDE) {
    // One factor for both sides keeps the proportions: 4096x1000 gives 0.5 and so 2048x500.
    double scale = static_cast<double>(LONGEST_SIDE) / static_cast<double>(longer);
    plan.width = std::max<std::int64_t>(1, std::llround(static_cast<double>(width) * scale));
    plan.height = std::max<std::int64_t>(1, std::llround(static_cast<double>(height) * scale));
    plan.reencode = true;
  } else {
    plan.reencode = size > REENCODE_ABOVE_BYTES;
  }
  return plan;
}

std::string shrunkPhotoChoice(const std::string& contentType, std::int64_t sourceSize,
                              std::optional<std::int64_t> webpSize, std::optional<std::int64_t> jpegSize) {
  // WebP is tried first and wins even over a smaller JPEG: source 1000, WebP 900, JPEG 800 gives
  // "webp". An equal size is no gain and does not count.
  if (webpSize && *webpSize > 0 && *webpSize < sourceSize) return "webp";
  if (contentType == "image/jpeg" && jpegSize && *jpegSize > 0 && *jpegSize < sourceSize) return "jpeg";
  return "source";
}

std::string itemPhotosFailedText(const std::optional<std::string>& message) {
  std::string detail = message && !message->empty() ? " — " + *message : std::string();
  return "Barang tersimpan, tapi fotonya gagal disimpan" + detail + ". Buka Edit untuk mencoba lagi.";
}

Task<Result<void>> saveItemPhotos(ApiClient& api, SyncEngine& sync, std::string itemId,
                                  std::vector<ItemPhotoInput> photos, UploadProgressListeners* progress) {
  std::string path = "/items/" + itemId + "/images";
  // The path is checked with the id already in it, before any decoding or upload.
  if (itemId.empty() || !safeServicePath(path)) co_return fail(ErrorCategory::NotFound, "Barang tidak ditemukan.");
  // Read and check every new photo first: a bad one sends nothing.
  std::vector<std::string> bytesOf(photos.size());
  for (std::size_t i = 0; i < photos.size(); ++i) {
    const ItemPhotoInput& photo = photos[i];
    // A kept photo leaves its slot in bytesOf empty, so the indexes of bytesOf and photos still
    // match in the second loop.
    if (photo.id) continue;
    if (!photo.data || !photo.contentType) co_return fail(ErrorCategory::Invalid, std::string(PHOTO_BAD_FORMAT));
    Result<std::string> bytes = decodeBase64(*photo.data);
    if (!bytes) co_return fail(ErrorCategory::Invalid, "Berkas foto rusak.");
    // The limit applies to the decoded bytes, not to the Base64 text, which is about a third
    // longer.
    if (auto problem = photoProblem(*photo.contentType, static_cast<std::int64_t>(bytes->size())))
      co_return fail(ErrorCategory::Invalid, *problem);
    bytesOf[i] = std::move(*bytes);
  }
  Json list = Json::array();
  for (std::size_t i = 0; i < photos.size(); ++i) {
    if (photos[i].id) {
      list.push_back(Json{{"id", *photos[i].id}});
      continue;
    }
    // Uploads are awaited one after another and appended in input order, so a kept photo between
    // two new ones holds its place. The bytes are moved out, so each slot can be used once.
    Result<std::string> uploadId = co_await stageUpload(api, "item-image", *photos[i].contentType,
                                                        std::move(bytesOf[i]), std::string(PHOTO_TOO_LARGE), progress);
    // Returning here skips the PUT, so the item keeps its former list even if earlier photos were
    // staged.
    if (!uploadId) co_return std::unexpected(uploadId.error());
    list.push_back(Json{{"uploadId", *uploadId}});
  }
  ApiOptions options;
  options.method = "PUT";
  options.body = Json{{"photos", std::move(list)}};
  options.timeoutMs = PHOTOS_SAVE_TIMEOUT_MS;
  ApiResult answer = co_await api.apiResult(std::move(path), std::move(options));
  if (!answer.ok) co_return std::unexpected(toError(*answer.error));
  std::vector<std::string> pulled = {"items"};
  co_await pullTables(sync, std::move(pulled));
  co_return Result<void>();
}

}  // namespace lumbara
