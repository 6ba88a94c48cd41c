/*
 * Checks path lookup, decompression, content types and the policy string against exact expected
 * values. TestFiles compresses fixtures in memory and EmbeddedFiles reads them back, so a round
 * trip is compared byte for byte. The TestFiles has to stay alive as long as the EmbeddedFiles
 * made from it, which points into its table.
 */
#include <gtest/gtest.h>

#include "app_config.hpp"
#include "host_test_support.hpp"

using namespace lumbara::host;

TEST(EmbeddedFiles, ServesDecompressedFilesByPathAndAnswersNothingForOthers) {
  lumbara::host::testing::TestFiles table;
  std::string big(200000, 'a');
  // Every seventh byte becomes 'a' + i % 26, so offsets 0, 7 and 14 give a, h and o. At 200,000
  // bytes the output exceeds the decoder's 64 KiB buffer, so decompress() has to go round at least
  // four times and join the pieces.
  for (std::size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
  table.add("/index.html", "<!doctype html><title>Lumbara</title>");
  table.add("/assets/index-DqOR1ioC.js", big);
  EmbeddedFiles files = table.files();

  EXPECT_EQ(files.get("/")->bytes, "<!doctype html><title>Lumbara</title>");
  EXPECT_EQ(files.get("/index.html?x=1#y")->contentType, "text/html; charset=utf-8");
  EXPECT_EQ(files.get("/assets/index-DqOR1ioC.js")->bytes, big) << "hashed names are served as they are";
  // Lookup is by exact key: "/../index.html" isn't resolved, "index.html" lacks its leading slash,
  // and "/dashboard" is a route, which plain get() doesn't turn into the page.
  for (const char* missing : {"/assets/index.js", "/index.htm", "/../index.html", "/dashboard", "index.html"})
    EXPECT_FALSE(files.get(missing)) << missing;

  // Reloading a page of the program serves the program; a missing file stays missing.
  for (const char* page : {"/dashboard", "/pembelian/abc", "/laporan/laba-rugi?x=1"})
    EXPECT_EQ(files.getPageOrAsset(page)->bytes, "<!doctype html><title>Lumbara</title>") << page;
  // "/assets/chunk" has no extension, so only the "/assets/" prefix rule keeps it from getting the
  // page.
  for (const char* missing : {"/assets/index.js", "/assets/chunk", "/favicon.ico", "/index.htm"})
    EXPECT_FALSE(files.getPageOrAsset(missing)) << missing;
}

TEST(EmbeddedFiles, ContentTypeFollowsTheExtension) {
  struct Case {
    const char* path;
    const char* type;
  };
  // "/assets/a.CSS" covers lower-casing; the last two rows cover a missing extension and a dot
  // that belongs to a directory.
  for (auto [path, type] : std::initializer_list<Case>{{"/index.html", "text/html; charset=utf-8"},
                                                       {"/assets/a-1.js", "text/javascript; charset=utf-8"},
                                                       {"/assets/a.CSS", "text/css; charset=utf-8"},
                                                       {"/manifest.webmanifest", "application/manifest+json"},
                                                       {"/version.json", "application/json"},
                                                       {"/icon.svg", "image/svg+xml"},
                                                       {"/icon-192.png", "image/png"},
                                                       {"/favicon.ico", "image/x-icon"},
                                                       {"/assets/font.woff2", "font/woff2"},
                                                       {"/assets/pglite.wasm", "application/wasm"},
                                                       {"/robots.txt", "text/plain; charset=utf-8"},
                                                       {"/sitemap.xml", "application/xml"},
                                                       {"/assets/no-extension", "application/octet-stream"},
                                                       {"/dir.v2/file", "application/octet-stream"}})
    EXPECT_EQ(contentTypeFor(path), type) << path;
}

TEST(ContentSecurityPolicy, DirectivesInOrderWithTheBuildsEndpoints) {
  BuildSettings settings;
  settings.cspServiceEndpoint = "https://api.toko.example";
  settings.cspStorageEndpoint = "https://*.s3.region.example";
  settings.cspAssetEndpoint = "https://aset.toko.example";
  // The whole string is compared, so order and spacing count: directives run alphabetically, and
  // the three endpoints go into connect-src in the order service, storage, asset.
  EXPECT_EQ(contentSecurityPolicy(settings),
            "base-uri 'self'; connect-src 'self' https://api.toko.example https://*.s3.region.example "
            "https://aset.toko.example ipc: http://ipc.localhost; default-src 'self'; font-src 'self' data:; "
            "frame-ancestors 'none'; img-src 'self' data: blob: https:; object-src 'none'; script-src 'self'; "
            "style-src 'self' 'unsafe-inline'");
}
