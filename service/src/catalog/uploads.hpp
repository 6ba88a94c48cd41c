#pragma once
// Pictures put by clients: an upload is staged with a one-time token, the client puts its bytes to
// the address it was given, and a later request (an item's photos, the store's logo) claims it as a
// stored file served publicly under an unguessable id.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "db/pg.hpp"

namespace lumbara::service {

inline constexpr std::size_t MAX_UPLOAD_BYTES = 15728640;
inline constexpr std::string_view UPLOAD_TOKEN_HEADER = "X-Upload-Token";

struct UploadKind {
  std::string_view name;
  std::string_view policy;  // who may stage one
  std::size_t maxBytes;
  std::string_view tooLarge, badFormat;
};
// "item-image" or "logo"; nullopt for anything else.
std::optional<UploadKind> uploadKindOf(std::string_view name);

// The picture types clients may put.
bool pictureType(std::string_view contentType);
// Whether the bytes begin as a picture of that type does, so nothing else is ever served as one.
bool looksLike(std::string_view contentType, std::string_view bytes);

std::string toHex(std::string_view bytes);
std::optional<std::string> fromHex(std::string_view hex);

// The staged upload of this store with that id, put and not claimed yet, becomes a stored file:
// answers the file's id, or Invalid with `missing` when there is no such upload.
Result<std::string> claimUpload(pg::Connection& db, const std::string& tenantId, const std::string& uploadId,
                                std::string_view kind, std::string_view missing);
// A stored file's address; and the id back from an address of this service (nullopt otherwise).
std::string fileUrl(std::string_view publicUrl, std::string_view fileId);
std::optional<std::string> fileIdOf(std::string_view publicUrl, std::string_view url);
Result<void> deleteStoredFile(pg::Connection& db, const std::string& tenantId, const std::string& fileId);

}  // namespace lumbara::service
