#pragma once
// Pictures sent to the service: staged with POST /uploads, which answers an address, the headers to
// send and the largest size it takes; the bytes are then put straight to that address.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/error.hpp"
#include "base/listeners.hpp"
#include "base/records.hpp"
#include "base/task.hpp"
#include "net/api_client.hpp"

namespace lumbara {

inline constexpr double UPLOAD_PUT_TIMEOUT_MS = 120000;
inline constexpr std::string_view UPLOAD_TIMED_OUT =
    "Unggahan terlalu lama. Coba lagi dengan koneksi yang lebih stabil.";
inline constexpr std::string_view UPLOAD_FAILED = "Gagal mengunggah berkas. Periksa koneksi internet Anda.";
// "Penyimpanan menolak unggahan ({status}). Coba lagi."
std::string uploadRefusedMessage(int status);

// The content type of a picture the program accepts (PNG, JPEG, WebP, GIF), by its MIME type.
bool acceptedPictureType(std::string_view contentType);

// How far a put has come, for the page's progress bar (event "upload-progress").
struct UploadProgress {
  std::string kind;
  std::int64_t sent = 0, total = 0;
  static constexpr std::string_view kRecordName = "UploadProgress";
  static constexpr auto fields() {
    return std::tuple{field("kind", &UploadProgress::kind), field("sent", &UploadProgress::sent),
                      field("total", &UploadProgress::total)};
  }
};
using UploadProgressListeners = Listeners<UploadProgress>;

// Stages the bytes as an upload of `kind` ("item-image", "logo") and answers its uploadId.
// `tooLarge` is the message when the bytes exceed what the service takes. While the bytes go,
// `progress` hears each whole percent (on the loop).
Task<Result<std::string>> stageUpload(ApiClient& api, std::string kind, std::string contentType, std::string bytes,
                                      std::string tooLarge, UploadProgressListeners* progress = nullptr);

}  // namespace lumbara
