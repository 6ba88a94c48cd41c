// The rules a photo and a logo pass before they are sent, and how a photo is shrunk.
#include <gtest/gtest.h>

#include "catalog/item_photos.hpp"
#include "printing/toko_logo.hpp"

using namespace lumbara;

// Runs each row through both the photo and the logo check, since they share the order of tests but
// not the size limit. The sizes sit on the edges: 10485760 passes both, one byte more fails only
// as a logo, and 15728641 is one byte over PHOTO_MAX_BYTES and fails both.
TEST(ItemPhotos, ProblemsInTheirOrder) {
  struct Case {
    std::string type;
    std::int64_t size;
    std::optional<std::string> photo, logo;
  };
  // Copied into std::string because the table's optional fields hold strings and a string_view
  // does not convert implicitly.
  const std::string photoFormat(PHOTO_BAD_FORMAT), logoFormat(LOGO_BAD_FORMAT);
  for (const auto& c : std::vector<Case>{
           {"image/png", 1000, std::nullopt, std::nullopt},
           {"image/svg+xml", 0, photoFormat, logoFormat},  // the type is named before the emptiness
           {"image/gif", 0, "Berkas kosong.", "Berkas kosong."},
           {"image/webp", 10485760, std::nullopt, std::nullopt},
           {"image/webp", 10485761, std::nullopt, "Berkas terlalu besar (maksimal 10 MB)."},
           {"image/jpeg", 15728641, "Foto terlalu besar (maksimal 15 MB).", "Berkas terlalu besar (maksimal 10 MB)."},
       }) {
    // The type and size are printed on failure, as all rows share this one line.
    EXPECT_EQ(photoProblem(c.type, c.size), c.photo) << c.type << " " << c.size;
    EXPECT_EQ(logoProblem(c.type, c.size), c.logo) << c.type << " " << c.size;
  }
}

// The expected sides are given even where reencode is false, because the plan then has to echo the
// source's own size. The two 2048x1024 rows differ by a single byte and pin the re-encoding limit
// as exclusive.
TEST(ItemPhotos, ShrinkPlanAndChoice) {
  struct Plan {
    std::string type;
    std::int64_t width, height, size;
    bool reencode;
    std::int64_t toWidth, toHeight;
  };
  for (const auto& c : std::vector<Plan>{
           {"image/jpeg", 4000, 3000, 900000, true, 2048, 1536},
           {"image/png", 3000, 4001, 100, true, 1536, 2048},  // 1535.6 rounds up
           {"image/png", 5000, 1, 100, true, 2048, 1},        // a side never drops to 0
           {"image/jpeg", 2048, 1024, 1500000, false, 2048, 1024},
           {"image/jpeg", 2048, 1024, 1500001, true, 2048, 1024},  // same size, re-encoded for its bytes
           {"image/gif", 5000, 5000, 9000000, false, 5000, 5000},  // GIFs are left alone
       }) {
    PhotoShrinkPlan plan = photoShrinkPlan(c.type, c.width, c.height, c.size);
    EXPECT_EQ(plan.reencode, c.reencode) << c.width << "x" << c.height;
    EXPECT_EQ(plan.width, c.toWidth) << c.width << "x" << c.height;
    EXPECT_EQ(plan.height, c.toHeight) << c.width << "x" << c.height;
  }
  EXPECT_EQ(shrunkPhotoChoice("image/png", 1000, 900, std::nullopt), "webp");
  // An equal size is not smaller, so the source is kept.
  EXPECT_EQ(shrunkPhotoChoice("image/png", 1000, 1000, std::nullopt), "source");
  // WebP came out larger than the source, so the choice falls through to the JPEG.
  EXPECT_EQ(shrunkPhotoChoice("image/jpeg", 1000, 1200, 800), "jpeg");
  EXPECT_EQ(shrunkPhotoChoice("image/jpeg", 1000, std::nullopt, 999), "jpeg");   // no WebP writer here
  EXPECT_EQ(shrunkPhotoChoice("image/png", 1000, std::nullopt, 800), "source");  // JPEG only for a JPEG
  // The server's message has no full stop of its own; the function adds the dash before it and the
  // stop after it.
  EXPECT_EQ(itemPhotosFailedText(std::string("Server tidak merespons")),
            "Barang tersimpan, tapi fotonya gagal disimpan — Server tidak merespons. Buka Edit untuk mencoba lagi.");
  EXPECT_EQ(itemPhotosFailedText(std::nullopt),
            "Barang tersimpan, tapi fotonya gagal disimpan. Buka Edit untuk mencoba lagi.");
}

// The cached copy is tied to the address it was made from. A match shows the stored data, while
// another address is shown directly, so a replaced logo never appears as the old picture.
TEST(TokoLogo, TheCopyIsShownOnlyWhileItIsOfTheCurrentLogo) {
  Json cache = {{"url", "https://cdn/logo.png"}, {"dataUrl", "data:image/png;base64,AA=="}};
  EXPECT_EQ(tokoLogoOf("https://cdn/logo.png", cache).src, "data:image/png;base64,AA==");
  EXPECT_EQ(tokoLogoOf("https://cdn/baru.png", cache).src, "https://cdn/baru.png");
  // Without a logo a filled cache must not bring the old one back; an empty address counts as no
  // logo too.
  EXPECT_FALSE(tokoLogoOf(std::nullopt, cache).src);
  EXPECT_FALSE(tokoLogoOf(std::string(), cache).url);
}
