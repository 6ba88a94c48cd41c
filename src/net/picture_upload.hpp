#pragma once
// Pictures sent to the service: staged with POST /uploads, which answers an address, the headers to
// send and the largest size it takes; the bytes are then put straight to that address.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/task.hpp"
#include "net/api_client.hpp"

namespace lumbara {

inline constexpr double UPLOAD_PUT_TIMEOUT_MS = 120000;
inline constexpr std::string_view UPLOAD_TIMED_OUT = "Unggahan terlalu lama. Coba lagi dengan koneksi yang lebih stabil.";
inline constexpr std::string_view UPLOAD_FAILED = "Gagal mengunggah berkas. Periksa koneksi internet Anda.";
// "Penyimpanan menolak unggahan ({status}). Coba lagi."
std::string uploadRefusedMessage(int status);

// The content type of a picture the program accepts (PNG, JPEG, WebP, GIF), by its MIME type.
bool acceptedPictureType(std::string_view contentType);

// Stages the bytes as an upload of `kind` ("item-image", "logo") and answers its uploadId.
// `tooLarge` is the message when the bytes exceed what the service takes.
Task<Result<std::string>> stageUpload(ApiClient& api, std::string kind, std::string contentType, std::string bytes,
                                      std::string tooLarge);

}  // namespace lumbara
