// Pictures to and from the service: the staged upload and its put, and pictures fetched for the page.
#include <gtest/gtest.h>

#include <httplib.h>

#include "base/test_support.hpp"
#include "net/api_fixture.hpp"
#include "net/picture_upload.hpp"
#include "net/remote_image.hpp"

using namespace lumbara;
using lumbara::testing::FakeService;

namespace {

struct UploadClient : lumbara::testing::ApiTestClient {
  std::unique_ptr<PictureCache> pictures;
  UploadProgressListeners progress;
  explicit UploadClient(const std::string& base) : ApiTestClient(base) {
    on([&] {
      tokens->set("token-pemilik");
      // Large enough for the GIF used below, whose data URL has 30 characters.
      pictures = std::make_unique<PictureCache>(*api, 64);
    });
  }
  // The base destructor also shuts the loop down, but it runs only after the members of this class
  // are destroyed, which would be too late for tasks that use them.
  ~UploadClient() { loop.shutdown(); }  // before the cache and the listeners go
  Result<std::string> stage(std::string bytes) {
    return runOnLoop(loop,
                     stageUpload(*api, "item-image", "image/png", std::move(bytes), "Foto terlalu besar.", &progress));
  }
};

// A staging answer pointing at `path` on the same fake service.
void ticket(FakeService& service, httplib::Response& res, const std::string& path, Json headers, int maxBytes = 16) {
  Json body = {{"uploadId", "u-1"}, {"url", service.baseUrl() + path}, {"headers", headers}, {"maxBytes", maxBytes}};
  res.status = 201;
  res.set_content(body.dump(), "application/json");
}

}  // namespace

// Walks one client through an accepted upload, an oversized picture, a storage refusal and an
// unusable ticket. The request counts carry over from step to step, so the order of the steps
// matters.
TEST(PictureUpload, StagesThenPutsTheBytesWithTheGivenHeadersOnly) {
  FakeService service;
  std::string address = "/simpan";
  Json headers = {{"Content-Type", "image/png"}, {"X-Upload-Token", "rahasia-sekali"}};
  // Captures address and headers by reference, so assigning to them later changes what the next
  // staging answer says.
  service.route("POST", "/uploads", [&](auto&, auto& res) { ticket(service, res, address, headers); });
  service.route("PUT", "/simpan", [](auto&, auto& res) { res.status = 200; });
  service.route("PUT", "/ditolak", [](auto&, auto& res) { res.status = 403; });
  service.start();
  UploadClient client(service.baseUrl());

  std::vector<UploadProgress> steps;
  Subscription listening = client.progress.add([&](const UploadProgress& step) { steps.push_back(step); });
  ASSERT_EQ(client.stage("\x89PNG-bytes"), "u-1");
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.back().kind, "item-image");
  // The text is one byte for \x89 and nine for "PNG-bytes", ten in all.
  EXPECT_EQ(steps.back().sent, 10);
  EXPECT_EQ(steps.back().total, 10);
  auto seen = service.requests();
  // The staging request comes first and the put second; the indexes below rely on that.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(Json::parse(seen[0].body), (Json{{"kind", "item-image"}, {"contentType", "image/png"}}));
  EXPECT_EQ(seen[0].header("authorization"), "Bearer token-pemilik");
  EXPECT_EQ(seen[1].body, "\x89PNG-bytes");
  EXPECT_EQ(seen[1].header("x-upload-token"), "rahasia-sekali");
  EXPECT_EQ(seen[1].header("content-type"), "image/png");
  EXPECT_FALSE(seen[1].has("authorization")) << "the session token never goes to the storage address";

  // Past the size the service takes: nothing is put.
  auto tooLarge = client.stage(std::string(17, 'x'));
  ASSERT_FALSE(tooLarge);
  EXPECT_EQ(tooLarge.error().message, "Foto terlalu besar.");
  // Still the one put from the first upload: 17 bytes exceed the ticket's default limit of 16, so
  // stageUpload stops after staging.
  EXPECT_EQ(service.count("/simpan"), 1u);

  address = "/ditolak";
  // A 403 is an answer, not a connection failure, so the message carries the status.
  EXPECT_EQ(client.stage("x").error().message, "Penyimpanan menolak unggahan (403). Coba lagi.");

  // An answer that could split the put or send it elsewhere is not followed.
  headers = {{"X-Upload-Token", "a\r\nAuthorization: curi"}};
  address = "/simpan";
  // The address is valid again, which leaves the line break in the header value as the only reason
  // for the refusal.
  EXPECT_EQ(client.stage("x").error().category, ErrorCategory::Invalid);
  EXPECT_EQ(service.count("/simpan"), 1u);
}

TEST(PictureUpload, NoAnswerFromTheStorageAddress) {
  FakeService service;
  service.route("POST", "/uploads", [&](auto&, auto& res) {
    Json body = {
        {"uploadId", "u-1"}, {"url", "http://127.0.0.1:9/simpan"}, {"headers", Json::object()}, {"maxBytes", 99}};
    res.status = 201;
    res.set_content(body.dump(), "application/json");
  });
  service.start();
  UploadClient client(service.baseUrl());
  EXPECT_EQ(client.stage("x").error().message, UPLOAD_FAILED);
}

TEST(RemotePicture, DataUrlsOnlyForPicturesWithinTheLimitAndKeptInMemory) {
  FakeService service;
  service.route("GET", "/files/a", [](auto&, auto& res) { res.set_content("GIF89a", "image/gif"); });
  service.route("GET", "/files/page", [](auto&, auto& res) { res.set_content("<script>", "text/html"); });
  service.route("GET", "/files/besar", [](auto&, auto& res) { res.set_content(std::string(100, 'x'), "image/png"); });
  service.route("GET", "/files/hilang", [](auto&, auto& res) { res.status = 404; });
  service.start();
  UploadClient client(service.baseUrl());
  // The default limit of 50 lets the six-byte GIF through and refuses the 100-byte picture.
  auto fetch = [&](const std::string& path, std::size_t max = 50) {
    return runOnLoop(client.loop, fetchPictureDataUrl(*client.api, service.baseUrl() + path, max));
  };
  // Six bytes encode to eight Base64 characters without padding.
  EXPECT_EQ(fetch("/files/a"), "data:image/gif;base64,R0lGODlh");
  EXPECT_FALSE(fetch("/files/page"));
  EXPECT_EQ(fetch("/files/besar").error().category, ErrorCategory::TooLarge);
  EXPECT_FALSE(fetch("/files/hilang"));
  EXPECT_FALSE(runOnLoop(client.loop, fetchPictureDataUrl(*client.api, "file:///etc/passwd", 50)));
  // The file address was refused before any exchange, so the last request seen is the one for
  // /files/hilang. The client holds a token, yet that request carried none.
  EXPECT_FALSE(service.requests().back().has("authorization"));

  std::string url = service.baseUrl() + "/files/a";
  EXPECT_EQ(runOnLoop(client.loop, client.pictures->dataUrl(url)), "data:image/gif;base64,R0lGODlh");
  EXPECT_EQ(runOnLoop(client.loop, client.pictures->dataUrl(url)), "data:image/gif;base64,R0lGODlh");
  // One request came from the direct fetch above, which bypasses the cache, and one from the first
  // dataUrl call.
  EXPECT_EQ(service.count("/files/a"), 2u) << "the second showing comes from memory";
}
