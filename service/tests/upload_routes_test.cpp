// Pictures: staged uploads with their one-time token and limits, stored files, item photos and the
// store's logo.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include "base/test_support.hpp"
#include "service_process.hpp"
#include "shop_client.hpp"

using namespace lumbara;
using lumbara::testing::ServiceProcess;
using lumbara::testing::Shop;

namespace {

// The first eight bytes are the PNG signature and the rest is plain text, so a put that succeeds
// with this value shows the service does not need a picture that decodes.
const std::string PNG = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of a small picture";

// What the staging answer hands out: the token goes with the put to the path, and the id is named
// later to claim the stored bytes.
struct Staged {
  std::string id, path, token;
};

// Asks for a place to upload to. It throws on a refusal because gtest's fatal asserts cannot be
// used in a function that returns a value; the exception still fails the running test.
Staged stage(Shop& shop, const std::string& kind, const std::string& type = "image/png") {
  auto answer = shop.call("POST", "/uploads", {{"kind", kind}, {"contentType", type}});
  if (answer.status != 201) throw std::runtime_error("stage: " + answer.body.dump());
  std::string url = answer.body["url"];
  return {answer.body["uploadId"], url.substr(url.find("/uploads/")), answer.body["headers"]["X-Upload-Token"]};
}

// Sends the bytes with the staged token unless another one is given. An empty token argument means
// the staged one, so this helper cannot send an empty token.
Shop::Answer put(Shop& shop, const Staged& staged, const std::string& bytes, const std::string& type = "image/png",
                 std::string token = "") {
  auto result = shop.http.Put(staged.path, {{"X-Upload-Token", token.empty() ? staged.token : token}}, bytes, type);
  if (!result) return {};
  // Parsing without exceptions turns a body that is not JSON into a discarded value, so a test can
  // still check the status.
  return {result->status, Json::parse(result->body, nullptr, false)};
}

// Only the head of a put: the service answers from the declared size, before any byte of the body.
std::string declaredPut(int port, const Staged& staged, std::size_t declared) {
  int fd = lumbara::testing::connectTo(port);
  if (fd < 0) return {};
  std::string head = "PUT " + staged.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Upload-Token: " + staged.token +
                     "\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(declared) + "\r\n\r\n";
  // With MSG_NOSIGNAL, a connection the service has already closed gives an error here instead of
  // a SIGPIPE that would end the test process.
  send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[4096];
  pollfd ready{fd, POLLIN, 0};
  // Each wait lasts at most five seconds, so a silent service ends the loop and the caller gets
  // whatever arrived, possibly an empty string.
  while (poll(&ready, 1, 5000) > 0) {
    ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(got));
    // An answer can come in several pieces, so the headers must be complete and the JSON body
    // closed. Without this stop, a connection kept open would cost the full five seconds.
    if (answer.find("\r\n\r\n") != std::string::npos && answer.ends_with("}")) break;  // the whole answer
  }
  close(fd);
  return answer;
}

// Builds the chain an item needs: the category's id goes into the brand, and the brand's id into
// the item.
std::string itemOf(Shop& shop) {
  std::string category = shop.call("POST", "/categories", {{"name", "Minuman"}}).body["id"];
  std::string brand = shop.call("POST", "/brands", {{"categoryId", category}, {"name", "Teh"}}).body["id"];
  Json item = {{"kind", "BARANG"},
               {"brandId", brand},
               {"name", "Teh Botol"},
               {"units", {{{"name", "pcs"}, {"packSize", 1}, {"sellPrice", 5000}}}}};
  return shop.call("POST", "/items", item).body["id"];
}

// The path of a stored file's address, and what the service answers there.
httplib::Result fetch(Shop& shop, const std::string& url) { return shop.http.Get(url.substr(url.find("/files/"))); }

}  // namespace

TEST(UploadRoutes, StagingChecksKindTypeTokenAndBytes) {
  ServiceProcess service;
  Shop shop(service, "unggah@contoh.id");

  auto answer = shop.call("POST", "/uploads", {{"kind", "item-image"}, {"contentType", "image/svg+xml"}});
  EXPECT_EQ(answer.body["error"], "Format foto tidak didukung. Gunakan JPG, PNG, WebP, atau GIF.");
  answer = shop.call("POST", "/uploads", {{"kind", "logo"}, {"contentType", "text/html"}});
  EXPECT_EQ(answer.body["error"], "Format berkas tidak didukung. Gunakan PNG, JPG, WebP, atau GIF.");
  EXPECT_EQ(shop.call("POST", "/uploads", {{"kind", "dokumen"}, {"contentType", "image/png"}}).status, 400);
  answer = shop.call("POST", "/uploads", {{"kind", "item-image"}, {"contentType", "image/png"}});
  ASSERT_EQ(answer.status, 201);
  // 15 * 1024 * 1024 = 15728640, the limit for item photos; the logo limit checked below is lower.
  EXPECT_EQ(answer.body["maxBytes"], 15728640);
  EXPECT_EQ(answer.body["headers"]["Content-Type"], "image/png");
  EXPECT_TRUE(answer.body["url"].get<std::string>().starts_with(service.url() + "/uploads/"));

  Staged photo = stage(shop, "item-image");
  // The order matters here: the wrong token, wrong type, wrong bytes and empty body are all tried
  // on one staged upload before the good put. That put succeeds only if none of the refusals spent
  // the token.
  EXPECT_EQ(put(shop, photo, PNG, "image/png", "bukan-token").status, 404);
  EXPECT_EQ(put(shop, photo, PNG, "image/jpeg").status, 400);
  // The declared type is the staged one, image/png, so this refusal comes from the bytes
  // themselves.
  EXPECT_EQ(put(shop, photo, "<html>bukan gambar</html>").body["error"],
            "Format foto tidak didukung. Gunakan JPG, PNG, WebP, atau GIF.");
  EXPECT_EQ(put(shop, photo, "").body["error"], "Berkas kosong.");
  EXPECT_EQ(put(shop, photo, PNG).status, 200);
  EXPECT_EQ(put(shop, photo, PNG).status, 404) << "a token puts its bytes once";

  Staged logo = stage(shop, "logo");
  // One byte over the logo limit: 10 * 1024 * 1024 = 10485760, plus 1. Only the head is sent, so
  // no large body has to be built.
  std::string tooLarge = declaredPut(service.port(), logo, 10485761);
  EXPECT_TRUE(tooLarge.starts_with("HTTP/1.1 413")) << tooLarge;
  EXPECT_NE(tooLarge.find("Berkas terlalu besar (maksimal 10 MB)."), std::string::npos) << tooLarge;
  EXPECT_EQ(put(shop, logo, PNG).status, 200) << "the refusal spent nothing";
}

// Follows one item's photo list through a first claim, a reorder with a new photo, and an empty
// list, fetching the files to see what is still stored.
TEST(UploadRoutes, ItemPhotosAreClaimedOnceKeptInOrderAndDroppedWhenRemoved) {
  ServiceProcess service;
  Shop shop(service, "foto@contoh.id");
  Shop other(service, "lain@contoh.id");
  std::string itemId = itemOf(shop);

  Staged first = stage(shop, "item-image");
  ASSERT_EQ(put(shop, first, PNG).status, 200);
  // Another store can neither claim it nor see the item.
  std::string otherItem = itemOf(other);
  // The other store uses its own item, so the upload's id is the only thing wrong with the
  // request. The claim by the first store below also shows that this attempt did not use the
  // upload up.
  auto stolen = other.call("PUT", "/items/" + otherItem + "/images", {{"photos", {{{"uploadId", first.id}}}}});
  EXPECT_EQ(stolen.status, 400);

  auto saved = shop.call("PUT", "/items/" + itemId + "/images", {{"photos", {{{"uploadId", first.id}}}}});
  ASSERT_EQ(saved.status, 200) << saved.body.dump();
  Json firstImage = saved.body["images"][0];
  auto served = fetch(shop, firstImage["url"]);
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200);
  EXPECT_EQ(served->body, PNG);
  EXPECT_EQ(served->get_header_value("Content-Type"), "image/png");
  // Tells browsers to keep to the declared type and not guess one from the bytes.
  EXPECT_EQ(served->get_header_value("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(shop.call("PUT", "/items/" + itemId + "/images", {{"photos", {{{"uploadId", first.id}}}}}).status, 400)
      << "an upload is claimed once";

  // A new photo in front of the kept one; the pull carries the list in that order.
  Staged second = stage(shop, "item-image", "image/gif");
  ASSERT_EQ(put(shop, second, "GIF89a....", "image/gif").status, 200);
  // A new photo is named by its uploadId and a kept one by the id it got when it was saved. The
  // order of the list is the order that is stored.
  saved = shop.call("PUT", "/items/" + itemId + "/images",
                    {{"photos", {{{"uploadId", second.id}}, {{"id", firstImage["id"]}}}}});
  ASSERT_EQ(saved.status, 200);
  Json images = shop.rows("items")[0]["images"];
  ASSERT_EQ(images.size(), 2u);
  // The whole entry is compared, so keeping a photo must change neither its id nor its address.
  EXPECT_EQ(images[1], firstImage);
  EXPECT_EQ(images[0]["thumbUrl"], images[0]["url"]);
  EXPECT_EQ(
      shop.call("PUT", "/items/" + itemId + "/images", {{"photos", {{{"id", "ffffffff-0000-4000-8000-000000000000"}}}}})
          .status,
      400);

  // Photos taken off the list are gone from the service.
  ASSERT_EQ(shop.call("PUT", "/items/" + itemId + "/images", {{"photos", Json::array()}}).status, 200);
  // The addresses come from the rows pulled before the list was emptied, since the item no longer
  // carries them.
  EXPECT_EQ(fetch(shop, images[0]["url"])->status, 404);
  EXPECT_EQ(fetch(shop, images[1]["url"])->status, 404);
}

// Sets a logo, replaces it and removes it, checking each time that the file behind the old address
// is gone.
TEST(UploadRoutes, LogoReplacesAndRemovesTheStoredFile) {
  ServiceProcess service;
  Shop shop(service, "logo@contoh.id");
  Staged first = stage(shop, "logo");
  ASSERT_EQ(put(shop, first, PNG).status, 200);
  EXPECT_EQ(shop.call("POST", "/settings/logo", {{"uploadId", "bukan-id"}}).status, 400);
  Staged photo = stage(shop, "item-image");
  ASSERT_EQ(put(shop, photo, PNG).status, 200);
  // The bytes are the same PNG the logo was given, so the kind chosen at staging is what makes the
  // difference.
  EXPECT_EQ(shop.call("POST", "/settings/logo", {{"uploadId", photo.id}}).status, 400) << "an item photo is no logo";

  auto saved = shop.call("POST", "/settings/logo", {{"uploadId", first.id}});
  ASSERT_EQ(saved.status, 200) << saved.body.dump();
  std::string firstUrl = saved.body["logoUrl"];
  EXPECT_EQ(shop.rows("tenantSettings")[0]["logoUrl"], firstUrl);
  EXPECT_EQ(fetch(shop, firstUrl)->status, 200);

  Staged second = stage(shop, "logo", "image/jpeg");
  // The first bytes are those of a JPEG file, to agree with the staged type; the space ends the
  // last hex escape.
  ASSERT_EQ(put(shop, second, "\xff\xd8\xff\xe0 jpeg", "image/jpeg").status, 200);
  saved = shop.call("POST", "/settings/logo", {{"uploadId", second.id}});
  ASSERT_EQ(saved.status, 200);
  // The old address must stop working as soon as the new logo is saved, with no separate delete.
  EXPECT_EQ(fetch(shop, firstUrl)->status, 404);
  std::string secondUrl = saved.body["logoUrl"];
  EXPECT_EQ(fetch(shop, secondUrl)->get_header_value("Content-Type"), "image/jpeg");

  ASSERT_EQ(shop.call("DELETE", "/settings/logo").status, 200);
  EXPECT_TRUE(shop.rows("tenantSettings")[0]["logoUrl"].is_null());
  EXPECT_EQ(fetch(shop, secondUrl)->status, 404);
}
