/*
 * Follows the update gate from a configuration answer to the text a user reads. Answers are
 * parsed, folded into an AppGateState and turned into a view, with a too-old signal fed in
 * between. The first test carries one state through these steps, so its blocks depend on the order
 * they stand in. The second drives an AppGates object on an event loop, with storage in a
 * temporary directory, and records what it publishes.
 */
#include "shell/app_gates.hpp"

#include <gtest/gtest.h>

#include "base/test_support.hpp"
#include "device/device_storage.hpp"

using namespace lumbara;

namespace {

// `required` fills both updateRequired and gate.forceUpdate, so the two cannot disagree. A test
// that needs an unusual answer edits the returned Json.
Json configAnswer(bool required, bool available, std::string current = "0.9.0") {
  return Json{{"updateRequired", required},
              {"updateAvailable", available},
              {"gate",
               {{"forceUpdate", required},
                {"platform", "desktop-linux"},
                {"currentVersion", current},
                {"minVersion", "0.5.0"},
                {"releaseNotesUrl", "https://lumbara.example/rilis"},
                {"downloadUrl", "https://unduh.lumbara.example"},
                {"message", ""}}}};
}

}  // namespace

TEST(AppGates, AnswersSignalsAndWhatThePageShows) {
  // Text where a boolean belongs rejects the whole answer, while the unknown platform set below
  // still parses.
  EXPECT_FALSE(parseAppConfig(Json{{"updateRequired", "ya"}, {"updateAvailable", false}, {"gate", Json::object()}}));
  Json odd = configAnswer(false, false);
  odd["gate"]["platform"] = "playstation";
  auto parsed = parseAppConfig(odd);
  ASSERT_TRUE(parsed);

  AppGateState state = applyAppGate({}, *parsed, CLIENT_PLATFORM);
  EXPECT_FALSE(state.updateRequired);
  EXPECT_FALSE(blockingGate(state));

  // A 426 raises the sheet at once, even after the configuration said no update was needed.
  GateSignal tooOld{"update-required", std::string("0.8.0"), std::nullopt, std::string("Versi terlalu lama")};
  state = applyGateSignal(state, tooOld, CLIENT_PLATFORM);
  EXPECT_EQ(blockingGate(state), "update-required");
  // The last answer said "playstation", so this value cannot have been copied from it.
  EXPECT_EQ(state.updateRequired->platform, "desktop-linux");
  EXPECT_EQ(state.updateRequired->downloadUrl, "https://unduh.lumbara.example") << "the last gate's";
  // The version line joins the version passed here, 0.7.1, with the 0.8.0 from the signal, not the
  // 0.5.0 of the configuration.
  AppGateView sheet = appGateViewOf(state, "0.7.1", 3);
  ASSERT_TRUE(sheet.sheet);
  EXPECT_EQ(sheet.sheet->message, "Versi terlalu lama");
  EXPECT_EQ(sheet.sheet->versionLine, "Versi Anda 0.7.1 · minimal 0.8.0");
  EXPECT_EQ(sheet.sheet->outboxLine,
            "3 transaksi masih menunggu terkirim — tetap terkirim otomatis selama perangkat terhubung.");
  EXPECT_EQ(appGateViewOf(state, "0.7.1", 0).sheet->outboxLine, "Semua transaksi di perangkat ini sudah terkirim.");

  // Only a later answer that does not require one clears it; an offer shows the card.
  state = applyAppGate(state, *parseAppConfig(configAnswer(false, true, "1.2.0")), CLIENT_PLATFORM);
  EXPECT_FALSE(blockingGate(state));
  AppGateView card = appGateViewOf(state, "1.0.0", 0);
  ASSERT_TRUE(card.card);
  EXPECT_EQ(card.card->title, "Versi baru Lumbara tersedia (1.2.0)");
  // Set by hand to test the view alone; the next test gets there through dismissAvailable().
  state.availableDismissed = true;
  EXPECT_FALSE(appGateViewOf(state, "1.0.0", 0).card) << "put off with Nanti";

  // Starts from a state that still holds the 1.2.0 offer, so the next check shows that offer being
  // dropped.
  AppGateState required = applyAppGate(state, *parseAppConfig(configAnswer(true, true)), CLIENT_PLATFORM);
  EXPECT_FALSE(required.updateAvailable) << "a required update clears the offer";
  EXPECT_EQ(appGateViewOf(required, "0.4.0", 0).sheet->message,
            "Versi aplikasi ini sudah tidak didukung. Pasang versi terbaru untuk lanjut bekerja.");
  EXPECT_EQ(updaterResultText("none", true),
            "Pembaruan belum tersedia di server unduhan. Coba lagi beberapa saat lagi.");
  EXPECT_EQ(updaterResultText("failed", false), "Pembaruan otomatis belum berhasil — coba lagi nanti.");
}

TEST(AppGates, ACardPutOffStaysHiddenUntilAnotherVersionIsOffered) {
  lumbara::testing::TempDir dir;
  EventLoop loop(1);
  auto local = LocalStorage::open(dir.path());
  ASSERT_TRUE(local);
  ApiClient api(loop, "http://127.0.0.1:9");
  // Declared outside the lambda because the callback fills it and the last check reads it after
  // `gates` is gone.
  std::vector<AppGateState> published;
  auto shown =
      loop.invoke([&] {
            AppGates gates(loop, api, **local, nullptr, [&](const AppGateState& s) { published.push_back(s); });
            gates.apply(*parseAppConfig(configAnswer(false, true, "1.2.0")));
            gates.dismissAvailable();
            bool hidden = gates.state().availableDismissed;
            // The same version offered again must keep the dismissal; 1.3.0 below must lift it.
            gates.apply(*parseAppConfig(configAnswer(false, true, "1.2.0")));
            bool stillHidden = gates.state().availableDismissed;
            gates.apply(*parseAppConfig(configAnswer(false, true, "1.3.0")));
            bool newVersionShown = !gates.state().availableDismissed;
            return std::vector<bool>{hidden, stillHidden, newVersionShown};
          })
          .get();
  EXPECT_EQ(shown, (std::vector<bool>{true, true, true}));
  // Three apply() calls and one dismissAvailable() make four, so the repeated 1.2.0 answer is
  // published too.
  EXPECT_EQ(published.size(), 4u) << "every change is published";
}
