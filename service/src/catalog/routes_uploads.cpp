// Pictures: staging an upload, putting its bytes, serving stored files, an item's photos and the
// store's logo.
#include <httplib.h>

#include <set>

#include <fmt/format.h>

#include "base/clock.hpp"
#include "base/diagnostics.hpp"
#include "base/id.hpp"
#include "catalog/uploads.hpp"
#include "contract/policies.hpp"
#include "platform/credentials.hpp"
#include "platform/routes.hpp"
#include "platform/service_config.hpp"
#include "platform/store_model.hpp"
#include "sync/replicated_rows.hpp"
#include "web/request_body.hpp"

namespace lumbara::service {

namespace {

// Passed to make_interval when staging, so expiry is set and later compared by the database clock
// alone.
constexpr int UPLOAD_MINUTES = 30;
// One wording for a malformed id, a missing or wrong token, an expired upload and one already
// filled or claimed, so the reply doesn't tell which it was.
constexpr const char* UPLOAD_GONE = "Unggahan tidak ditemukan atau sudah kedaluwarsa. Coba unggah lagi.";

// The permission needed depends on the kind in the body, so the route admits a MEMBER and the
// policy check happens here, once the kind is known. A missing contentType becomes "" and is
// refused by pictureType.
Reply stageUpload(Context& c) {
  ASSIGN_OR_RETURN(std::string kindName, requiredText(c.body, "kind", "Jenis unggahan wajib diisi."));
  auto kind = uploadKindOf(kindName);
  if (!kind) return invalid("Jenis unggahan tidak dikenal.");
  if (!c.caller->can(kind->policy)) return forbidden("Peran Anda tidak punya izin untuk ini.");
  std::string contentType = optionalText(c.body, "contentType").value_or("");
  if (!pictureType(contentType)) return invalid(std::string(kind->badFormat));
  // Stagings nobody finished are dropped as new ones come.
  RETURN_IF_ERROR(c.db.exec("DELETE FROM uploads WHERE expires_at < now() - interval '1 hour'"));
  // The plain token leaves only in this reply. The row keeps its digest, and putUpload digests the
  // token it is sent to compare the two.
  std::string id = newId(), token = newSecret();
  // The kind's size limit is copied into the row, and putUpload enforces that copy: an upload
  // staged at 15728640 bytes keeps that limit even if the table of kinds changes meanwhile.
  RETURN_IF_ERROR(
      c.db.exec("INSERT INTO uploads (id, tenant_id, kind, content_type, token_digest, max_bytes, "
                "expires_at) VALUES ($1, $2, $3, $4, $5, $6, now() + make_interval(mins => $7))",
                {id, c.caller->tenantId, std::string(kind->name), contentType, secretDigest(token),
                 std::to_string(kind->maxBytes), std::to_string(UPLOAD_MINUTES)}));
  // The client must repeat these headers on its PUT: putUpload looks the row up by the token and
  // compares the Content-Type with the staged one.
  return Reply{201, Json{{"uploadId", id},
                         {"url", c.config.publicUrl + "/uploads/" + id},
                         {"headers", {{"Content-Type", contentType}, {std::string(UPLOAD_TOKEN_HEADER), token}}},
                         {"maxBytes", kind->maxBytes}}};
}

void answerJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json; charset=utf-8");
}
void answerError(httplib::Response& res, int status, std::string_view message) {
  answerJson(res, status, Json{{"error", message}});
  // A body left unread must not be taken for the next request.
  res.set_header("Connection", "close");
}

// The bytes of a staged upload. The one-time token is checked before any byte is read; only then
// does the request lose its read deadline, since a large picture on a slow line takes a while.
void putUpload(Router& router, const httplib::Request& req, httplib::Response& res,
               const httplib::ContentReader& reader) {
  // The route pattern only limits characters and length, so isUuid makes the exact check before
  // the id reaches SQL.
  std::string id = req.matches.size() > 1 ? std::string(req.matches[1]) : std::string();
  std::string token = req.get_header_value(std::string(UPLOAD_TOKEN_HEADER));
  if (!isUuid(id) || token.empty()) return answerError(res, 404, UPLOAD_GONE);
  auto connection = router.pool().take();
  if (!connection) return answerError(res, 503, "Layanan sedang sibuk. Coba lagi sebentar lagi.");
  pg::Connection& db = **connection;
  // Every return from here on must call give() first, and exactly once. It moves the connection
  // out, so db must not be used afterwards.
  auto give = [&] { router.pool().give(std::move(*connection)); };
  // "data IS NULL" is what makes the token one-time: once the bytes are stored, the same id and
  // token match no row.
  auto staged = db.exec(
      "SELECT kind, content_type, max_bytes FROM uploads WHERE id = $1 AND token_digest = $2 "
      "AND data IS NULL AND expires_at > now()",
      {id, secretDigest(token)});
  // A failed query answers 503, so the client may retry; a query that worked but found nothing
  // answers 404.
  if (!staged || staged->empty()) {
    give();
    return answerError(res, staged ? 404 : 503, staged ? UPLOAD_GONE : "Layanan sedang sibuk. Coba lagi.");
  }
  auto kind = uploadKindOf(staged->text(0, "kind"));
  std::string contentType = staged->text(0, "content_type");
  auto maxBytes = static_cast<std::size_t>(staged->integer(0, "max_bytes"));
  std::string sent = req.get_header_value("Content-Type");
  // Parameters are cut off before comparing: "image/png; q=1" becomes "image/png". Without a ';'
  // find gives npos and the whole value stays.
  sent = sent.substr(0, sent.find(';'));
  if (!kind || sent != contentType) {
    give();
    return answerError(res, 400, "Jenis berkas tidak sesuai dengan unggahan yang disiapkan.");
  }
  // Refuses a declared oversize before reading anything. A missing header parses as 0 and passes,
  // so readBody gets the same limit for the bytes that really arrive. A length equal to the limit
  // is accepted.
  if (std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10) > maxBytes) {
    give();
    return answerError(res, 413, kind->tooLarge);
  }
  router.guard().handling(req);
  auto body = web::readBody(req, reader, maxBytes);
  if (!body) {
    give();
    return answerError(res, body.error().category == ErrorCategory::TooLarge ? 413 : 400,
                       body.error().category == ErrorCategory::TooLarge ? kind->tooLarge : body.error().message);
  }
  if (body->empty()) {
    give();
    return answerError(res, 400, "Berkas kosong.");
  }
  // The content type so far is only the client's word. It is later sent out with the file by
  // serveFile, so the leading bytes have to agree with it.
  if (!looksLike(contentType, *body)) {
    give();
    return answerError(res, 400, kind->badFormat);
  }
  // Two PUTs with the same token can both pass the SELECT above, so the condition is repeated
  // here: the first to write wins, and the other changes no row and gets the 409 below. Hex
  // doubles the size, so 15728640 bytes travel as 31457282 characters with the "\x" prefix.
  auto stored =
      db.exec("UPDATE uploads SET data = $2::bytea WHERE id = $1 AND data IS NULL", {id, "\\x" + toHex(*body)});
  web::releaseFreedMemory(body->size());
  give();
  if (!stored) {
    diag::error("[service]", "upload {}: {}", id, stored.error().message);
    return answerError(res, 503, "Layanan sedang tidak dapat menyimpan data. Coba lagi sebentar lagi.");
  }
  if (stored->affected == 0) return answerError(res, 409, "Unggahan ini sudah diisi.");
  answerJson(res, 200, Json{{"uploadId", id}, {"size", body->size()}});
}

// A stored file, to anyone holding its address (ids are random), as the picture it was checked to be.
void serveFile(Router& router, const httplib::Request& req, httplib::Response& res) {
  std::string id = req.matches.size() > 1 ? std::string(req.matches[1]) : std::string();
  if (!isUuid(id)) return answerJson(res, 404, Json{{"error", "Berkas tidak ditemukan."}});
  auto connection = router.pool().take();
  if (!connection) return answerJson(res, 503, Json{{"error", "Layanan sedang sibuk. Coba lagi."}});
  auto rows = (*connection)->exec("SELECT content_type, data FROM stored_files WHERE id = $1", {id});
  // The rows are already fetched, so the connection goes back before the decoding and other
  // requests needn't wait for it.
  router.pool().give(std::move(*connection));
  if (!rows) return answerJson(res, 503, Json{{"error", "Layanan sedang sibuk. Coba lagi."}});
  if (rows->empty()) return answerJson(res, 404, Json{{"error", "Berkas tidak ditemukan."}});
  auto bytes = fromHex(rows->text(0, "data"));
  if (!bytes) return answerJson(res, 500, Json{{"error", "Berkas rusak."}});
  // A year of caching fits because claimUpload gives each stored file a new id: a replaced picture
  // gets a new address, and the bytes behind an old one don't change.
  res.set_header("Cache-Control", "public, max-age=31536000, immutable");
  // nosniff keeps browsers to the checked picture type, and the policy below lets the file load
  // nothing if it is opened as a page of its own.
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Content-Security-Policy", "default-src 'none'");
  res.set_content(std::move(*bytes), rows->text(0, "content_type"));
}

// The body gives the complete list in its new order. An entry with "id" keeps a photo, one with
// "uploadId" claims a new one, and photos left out are deleted. With A and B stored, [{id: B},
// {uploadId: U}] saves B then the new photo, and A's file goes.
Reply saveItemImages(Context& c) {
  ASSIGN_OR_RETURN(auto row, rowOf(c, "items", c.param(1)));
  if (!live(row)) return notFound("Barang tidak ditemukan.");
  // A missing key becomes null and is refused below, while an empty array is accepted and removes
  // all photos.
  const Json& photos = c.body.contains("photos") ? c.body["photos"] : Json();
  if (!photos.is_array()) return invalid("Daftar foto wajib diisi.");
  Json current = row->value("images", Json::array());
  // value() falls back only when the key is absent, so a stored null or other shape is turned into
  // an empty list here.
  if (!current.is_array()) current = Json::array();
  Json images = Json::array();
  std::set<std::string> kept;
  for (const auto& photo : photos) {
    if (!photo.is_object()) return invalid("Isi daftar foto tidak sesuai.");
    if (auto id = textField(photo, "id")) {
      // The stored entry is copied, not the client's, so a request can reorder photos but not
      // change their addresses. An id listed twice is refused.
      auto found = std::find_if(current.begin(), current.end(),
                                [&](const Json& image) { return image.is_object() && image.value("id", "") == *id; });
      if (found == current.end() || kept.contains(*id)) return invalid("Foto tidak ditemukan pada barang ini.");
      kept.insert(*id);
      images.push_back(*found);
    } else if (auto uploadId = textField(photo, "uploadId")) {
      // An uploadId listed twice fails at its second entry, since the first claim deleted the
      // upload.
      ASSIGN_OR_RETURN(std::string fileId, claimUpload(c.db, c.caller->tenantId, *uploadId, "item-image", UPLOAD_GONE));
      std::string url = fileUrl(c.config.publicUrl, fileId);
      // No separate thumbnail is made; both addresses lead to the same file.
      images.push_back(Json{{"id", fileId}, {"url", url}, {"thumbUrl", url}});
    } else {
      return invalid("Setiap foto perlu id atau uploadId.");
    }
  }
  // Runs only after the whole list was accepted. Ids that aren't UUIDs can't name a stored file,
  // so those entries just drop out of the row.
  for (const auto& image : current)
    if (auto id = image.is_object() ? textField(image, "id") : std::nullopt; id && !kept.contains(*id) && isUuid(*id))
      RETURN_IF_ERROR(deleteStoredFile(c.db, c.caller->tenantId, *id));
  (*row)["images"] = images;
  (*row)["updatedAt"] = nowIso();
  RETURN_IF_ERROR(saveRow(c, "items", *row));
  return Reply{200, Json{{"id", c.param(1)}, {"images", images}}};
}

// The previous logo's file goes once another takes its place (or none does).
Result<void> dropOldLogo(Context& c, const Json& row) {
  // fileIdOf yields an id only for an address under this service's own publicUrl, so a logo hosted
  // elsewhere is left alone.
  if (auto old = textField(row, "logoUrl"))
    if (auto fileId = fileIdOf(c.config.publicUrl, *old))
      RETURN_IF_ERROR(deleteStoredFile(c.db, c.caller->tenantId, *fileId));
  return {};
}

Reply setLogo(Context& c) {
  ASSIGN_OR_RETURN(std::string uploadId, requiredText(c.body, "uploadId", "Unggahan logo wajib diisi."));
  // Claimed before the settings are touched, so an unusable upload leaves the present logo as it
  // is.
  ASSIGN_OR_RETURN(std::string fileId, claimUpload(c.db, c.caller->tenantId, uploadId, "logo", UPLOAD_GONE));
  ASSIGN_OR_RETURN(Json row, settingsRow(c.db, c.caller->tenantId, /*forUpdate=*/true));
  if (row.is_null()) row = Json::object();
  // Must come before logoUrl is overwritten, because the old file is found through the old
  // address.
  RETURN_IF_ERROR(dropOldLogo(c, row));
  row["logoUrl"] = fileUrl(c.config.publicUrl, fileId);
  ASSIGN_OR_RETURN(Json saved, saveSettingsRow(c.db, c.caller->tenantId, std::move(row)));
  return Reply{200, saved};
}

Reply removeLogo(Context& c) {
  ASSIGN_OR_RETURN(Json row, settingsRow(c.db, c.caller->tenantId, /*forUpdate=*/true));
  // A store without a settings row gets one here, so removing a logo that was never set still
  // succeeds.
  if (row.is_null()) row = Json::object();
  RETURN_IF_ERROR(dropOldLogo(c, row));
  row["logoUrl"] = nullptr;
  ASSIGN_OR_RETURN(Json saved, saveSettingsRow(c.db, c.caller->tenantId, std::move(row)));
  return Reply{200, saved};
}

}  // namespace

void addUploadRoutes(Router& router) {
  // The parentheses capture the id, which handlers read as matches[1] or param(1).
  const std::string id = "/([0-9a-fA-F-]{1,64})";
  router.add("POST", "/uploads", MEMBER, stageUpload);
  // Registered on the server itself, since putUpload needs the ContentReader to check the token
  // before the body is read, and that token stands in for a signed-in caller. The lambdas hold
  // router by reference, so it must outlive the server's handling of requests.
  router.server().Put("/uploads" + id,
                      [&router](const httplib::Request& req, httplib::Response& res,
                                const httplib::ContentReader& reader) { putUpload(router, req, res, reader); });
  router.server().Get("/files" + id, [&router](const httplib::Request& req, httplib::Response& res) {
    router.guard().handling(req);
    serveFile(router, req, res);
  });
  router.add("PUT", "/items" + id + "/images", needs(policy::ITEM_LIST_UPDATE), saveItemImages);
  router.add("POST", "/settings/logo", needs(policy::SETTING_STORE_UPDATE), setLogo);
  router.add("DELETE", "/settings/logo", needs(policy::SETTING_STORE_UPDATE), removeLogo);
}

}  // namespace lumbara::service
