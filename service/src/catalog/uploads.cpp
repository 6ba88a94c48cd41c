/*
 * Holds the rules for picture uploads and the database steps that turn a finished upload into a
 * stored file. A kind sets the policy, size limit and messages; the type and signature checks
 * decide which bytes count as a picture. Bytes cross to and from the database as hex text.
 * claimUpload moves a filled row from uploads to stored_files under a new id, and that id then
 * travels inside a public address, which fileUrl builds and fileIdOf takes apart again.
 */
#include "catalog/uploads.hpp"
#include "contract/policies.hpp"

#include <array>

#include "base/id.hpp"

namespace lumbara::service {

std::optional<UploadKind> uploadKindOf(std::string_view name) {
  // Limits are in bytes: 15728640 is 15 * 1024 * 1024. The Indonesian messages repeat the limit in
  // MB, so change both together.
  static constexpr std::array KINDS = {
      UploadKind{"item-image", policy::ITEM_LIST_UPDATE, 15728640, "Foto terlalu besar (maksimal 15 MB).",
                 "Format foto tidak didukung. Gunakan JPG, PNG, WebP, atau GIF."},
      UploadKind{"logo", policy::SETTING_STORE_UPDATE, 10485760, "Berkas terlalu besar (maksimal 10 MB).",
                 "Format berkas tidak didukung. Gunakan PNG, JPG, WebP, atau GIF."},
  };
  for (const auto& kind : KINDS)
    if (kind.name == name) return kind;
  return std::nullopt;
}

// Exact, case-sensitive match. A type added here also needs its signature in looksLike, which
// refuses types it doesn't know.
bool pictureType(std::string_view contentType) {
  return contentType == "image/png" || contentType == "image/jpeg" || contentType == "image/webp" ||
         contentType == "image/gif";
}

bool looksLike(std::string_view contentType, std::string_view bytes) {
  using namespace std::string_view_literals;
  if (contentType == "image/png") return bytes.starts_with("\x89PNG\r\n\x1a\n"sv);
  if (contentType == "image/jpeg") return bytes.starts_with("\xff\xd8\xff"sv);
  if (contentType == "image/gif") return bytes.starts_with("GIF87a"sv) || bytes.starts_with("GIF89a"sv);
  // RIFF is a container shared with other formats, so the name at offset 8, after the four size
  // bytes, has to match too. The length test keeps substr within range.
  if (contentType == "image/webp")
    return bytes.size() >= 12 && bytes.starts_with("RIFF"sv) && bytes.substr(8, 4) == "WEBP";
  return false;
}

std::string toHex(std::string_view bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  // unsigned char matters: a negative char would index outside DIGITS. Byte 0x89 gives 8 and 9, so
  // "89".
  for (unsigned char byte : bytes) {
    hex.push_back(DIGITS[byte >> 4]);
    hex.push_back(DIGITS[byte & 15]);
  }
  return hex;
}

// Reverses toHex, with or without the prefix; an odd length or a character that isn't hex gives
// nullopt. "ff" gives 15 * 16 + 15 = 255, and empty input gives an empty string.
std::optional<std::string> fromHex(std::string_view hex) {
  if (hex.starts_with("\\x")) hex.remove_prefix(2);  // bytea's own text form
  if (hex.size() % 2) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int high = digit(hex[i]), low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return bytes;
}

// Tenant, kind, filled data and expiry are all tested in the one DELETE, so a logo upload can't be
// claimed as an item photo, nor by another tenant. Any mismatch fails as Invalid with the caller's
// text.
Result<std::string> claimUpload(pg::Connection& db, const std::string& tenantId, const std::string& uploadId,
                                std::string_view kind, std::string_view missing) {
  if (!isUuid(uploadId)) return fail(ErrorCategory::Invalid, std::string(missing));
  // Deleting the upload claims it: a second claim of the same id finds nothing.
  ASSIGN_OR_RETURN(auto claimed, db.exec("DELETE FROM uploads WHERE id = $1 AND tenant_id = $2 AND kind = $3 "
                                         "AND data IS NOT NULL AND expires_at > now() "
                                         "RETURNING content_type, data",
                                         {uploadId, tenantId, std::string(kind)}));
  if (claimed.empty()) return fail(ErrorCategory::Invalid, std::string(missing));
  std::string fileId = newId();
  RETURN_IF_ERROR(db.exec("INSERT INTO stored_files (id, tenant_id, content_type, data) VALUES ($1, $2, $3, $4::bytea)",
                          {fileId, tenantId, claimed.text(0, "content_type"), claimed.text(0, "data")}));
  return fileId;
}

std::string fileUrl(std::string_view publicUrl, std::string_view fileId) {
  return std::string(publicUrl) + "/files/" + std::string(fileId);
}

// Inverse of fileUrl: gives nullopt unless the address starts with this publicUrl and the rest is
// exactly a UUID.
std::optional<std::string> fileIdOf(std::string_view publicUrl, std::string_view url) {
  std::string prefix = std::string(publicUrl) + "/files/";
  if (!url.starts_with(prefix)) return std::nullopt;
  std::string id(url.substr(prefix.size()));
  if (!isUuid(id)) return std::nullopt;
  return id;
}

// The tenant condition keeps one store from deleting another's file. An id that matches nothing
// still counts as success.
Result<void> deleteStoredFile(pg::Connection& db, const std::string& tenantId, const std::string& fileId) {
  RETURN_IF_ERROR(db.exec("DELETE FROM stored_files WHERE id = $1 AND tenant_id = $2", {fileId, tenantId}));
  return {};
}

}  // namespace lumbara::service
