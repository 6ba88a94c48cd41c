/*
 * Runs the view code on prepared data: tokens made by a fixture, lists of looks and databases, and
 * a SessionStorage in the place of local storage, which works because the registry functions
 * accept any KeyValueStorage. Instants are fixed or derived from a fixed day, so results do not
 * hang on when the tests run. Tables hold the cases for answers and page texts.
 */
#include "session/read_only_view.hpp"

#include <gtest/gtest.h>

#include "contract/token_fixture.hpp"
#include "device/device_storage.hpp"

using namespace lumbara;
using lumbara::testing::jwt;

TEST(ReadOnlyView, TheExchangeAnswerNamesTheViewOrFailsWithStatus500) {
  // Has `imp` but no `ro` and is accepted as read-only, while the token with `sub` in the table is
  // refused.
  const std::string viewToken = jwt({{"tid", "t1"}, {"imp", "v1"}, {"exp", 1796000000}});
  struct Case {
    const char* name;
    Json answer;
    std::optional<ReadOnlyView> want;  // nullopt: refused
  };
  // The first case sets "v9" and "t2" against the token's "v1" and "t1" to show that the answer
  // wins; the next two drop fields so the fallbacks come into play.
  const Case cases[] = {
      {"the answer's own fields",
       {{"token", viewToken},
        {"tenantId", "t2"},
        {"impersonation", {{"sessionId", "v9"}, {"by", "Rina"}, {"expiresAt", "2026-12-16T10:00:00.000Z"}}}},
       ReadOnlyView{"v9", "t2", "Rina", "2026-12-16T10:00:00.000Z"}},
      {"the token's claims when the answer is bare",
       {{"token", viewToken}},
       ReadOnlyView{"v1", "t1", "", isoInstant(Instant(std::chrono::seconds(1796000000)))}},
      {"expiresAt beside the token",
       {{"token", viewToken}, {"expiresAt", "2026-12-16T11:00:00.000Z"}},
       ReadOnlyView{"v1", "t1", "", "2026-12-16T11:00:00.000Z"}},
      {"a token that may write", {{"token", jwt({{"tid", "t1"}, {"sub", "u1"}})}, {"tenantId", "t1"}}, std::nullopt},
      {"no store anywhere", {{"token", jwt({{"ro", true}, {"imp", "v1"}})}}, std::nullopt},
      {"no token", {{"tenantId", "t1"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto read = readViewExchange(c.answer);
    if (!c.want) {
      ASSERT_FALSE(read) << c.name;
      EXPECT_EQ(read.error().message, "Server tidak memberi akses lihat-saja.") << c.name;
      EXPECT_EQ(read.error().detail["status"], 500) << c.name;
      // A refused answer holds no view to compare.
      continue;
    }
    ASSERT_TRUE(read) << c.name << ": " << read.error().message;
    // Comparing the JSON forms covers the listed fields at once and prints readable differences.
    EXPECT_EQ(toJson(read->view), toJson(*c.want)) << c.name;
  }
}

TEST(ReadOnlyView, TheSweepSparesThisWindowsViewAndViewsStillOpenElsewhere) {
  Instant now = *parseInstant("2026-12-16T10:00:00.000Z");
  // Against `now`, "lewat" ended a second ago and "masih" has half an hour left. "milik-sendiri"
  // is over as well but is this window's own, and "tanpa-batas" has no expiry to protect it.
  std::vector<ViewLook> looks = {{"lewat", "t1", "2026-12-16T09:59:59.000Z"},
                                 {"masih", "t1", "2026-12-16T10:30:00.000Z"},
                                 {"milik-sendiri", "t1", "2026-12-16T09:00:00.000Z"},
                                 {"tanpa-batas", "t1", ""}};
  // "imp-yatim" has no registry entry and is still swept, "cadangan" lacks the prefix and is
  // ignored, and "tanpa-batas" is swept though no database is listed for it.
  std::vector<std::string> databases = {"imp-lewat", "imp-masih", "imp-milik-sendiri", "imp-yatim", "cadangan"};
  // The expected order is alphabetical, not that of the inputs.
  EXPECT_EQ(viewsToSweep(looks, databases, std::string("milik-sendiri"), now),
            (std::vector<std::string>{"lewat", "tanpa-batas", "yatim"}));
}

TEST(ReadOnlyView, TheRegistryKeepsOneEntryPerViewAcrossWindows) {
  SessionStorage local;
  registerViewLook(local, {"v1", "t1", "", "2026-12-16T10:00:00.000Z"});
  registerViewLook(local, {"v2", "t1", "", "2026-12-16T10:00:00.000Z"});
  registerViewLook(local, {"v1", "t1", "", "2026-12-16T11:00:00.000Z"});
  auto looks = loadViewLooks(local);
  // Three registrations leave two entries: the second one for "v1" replaces the first and goes
  // behind "v2", hence index 1 below.
  ASSERT_EQ(looks.size(), 2u);
  EXPECT_EQ(looks[1].sessionId, "v1");
  EXPECT_EQ(looks[1].expiresAt, "2026-12-16T11:00:00.000Z");
  unregisterViewLook(local, "v1");
  unregisterViewLook(local, "v2");
  // Once the last entry is gone the key itself must be gone.
  EXPECT_FALSE(local.getItem(storage_keys::IMPERSONATION_LOOKS));
  (void)local.setItem(storage_keys::IMPERSONATION_LOOKS, R"([{"sessionId":"v3"},{"rusak":1},7])");
  // Of the three entries one has no sessionId and one is a plain number, which leaves "v3".
  EXPECT_EQ(loadViewLooks(local).size(), 1u) << "a damaged entry does not hide the others";
}

TEST(ReadOnlyView, PageAndBannerTexts) {
  struct Case {
    std::optional<std::string> ended;
    std::optional<int> status;
    std::string want;
  };
  const std::string gone = " Data toko yang dilihat sudah dihapus dari perangkat ini.";
  // "apa-saja" is no known reason and gets the text for leaving by choice; 500 covers statuses
  // without a text of their own.
  const Case cases[] = {
      {"keluar", std::nullopt, "Anda sudah keluar dari mode lihat saja." + gone},
      {"apa-saja", std::nullopt, "Anda sudah keluar dari mode lihat saja." + gone},
      {"berakhir", std::nullopt, "Waktu sesi lihat saja sudah habis, atau sesinya diakhiri dari Menara." + gone},
      {"ditolak", std::nullopt, "Server menolak sesi lihat saja ini." + gone},
      {std::nullopt, 0, "Tidak dapat menghubungi server. Periksa koneksi lalu buka tautannya lagi."},
      {std::nullopt, 401,
       "Tautan lihat saja tidak berlaku: sudah dipakai, sudah lewat 2 menit, atau sesinya sudah diakhiri. Minta tautan "
       "baru dari Menara."},
      {std::nullopt, 500, "Mode lihat saja tidak dapat dibuka. Minta tautan baru dari Menara."},
      {std::nullopt, std::nullopt, "Tautan lihat saja tidak lengkap. Buka lagi dari Menara."},
  };
  for (const auto& c : cases) EXPECT_EQ(viewPageText(c.ended, c.status), c.want);

  // Counted from the local start of the day because the banner shows local time: 545 minutes later
  // is 09:05.
  ReadOnlyView view{"v1", "t1", "Rina", isoInstant(*localDayStart("2026-12-16") + std::chrono::minutes(9 * 60 + 5))};
  EXPECT_EQ(viewBannerText(view), "Mode lihat saja · dibuka oleh Rina · berakhir 09:05");
  // Without an opener or expiry both additions are left out.
  EXPECT_EQ(viewBannerText({"v1", "t1", "", ""}), "Mode lihat saja");
}
