/*
 * Checks the settings view without a store or service: rows are built as JSON by hand and read
 * through tokoSettingsFromRow, then the formatters and form checks are called directly. Several
 * inputs are wrong in more than one way, to fix which problem is reported first.
 */
#include "shop/toko_settings.hpp"

#include <gtest/gtest.h>

using namespace lumbara;

TEST(TokoSettings, DefaultsBeforeTheRowAndRepairedStoredValues) {
  // A null Json stands for a row that is not on the device yet.
  TokoSettings fresh = tokoSettingsFromRow(Json(), "t1", "Toko Ani");
  EXPECT_FALSE(fresh.fromReplica);
  EXPECT_EQ(fresh.identity.tokoName, "Toko Ani");
  EXPECT_FALSE(fresh.identity.notaPrefix);
  EXPECT_EQ(fresh.label.paper, "40x30");
  EXPECT_EQ(fresh.kasir.ppnRate, 11);
  EXPECT_EQ(fresh.struk.paper, "80mm");

  // Mixes usable values with ones of the wrong case, type, range or choice, so one row exercises
  // each kind of repair.
  Json row = {{"tenantId", "t1"},
              {"tokoName", "Toko Ani Jaya"},
              {"notaPrefix", "la"},
              {"labelPaper", "99x99"},
              {"openDays", {"Min", "sen", "libur", "sen"}},
              {"minDpPercent", 150.4},
              {"ppnRate", "sebelas"},
              {"piutangAlertDays", 0},
              {"rounding", "RIBU"},
              {"receiptPaper", "A5"},
              {"commissionTiming", "APA"},
              {"labelShowToko", true}};
  TokoSettings stored = tokoSettingsFromRow(row, "t1", "Lama");
  EXPECT_TRUE(stored.fromReplica);
  // The row's name wins over the session's "Lama".
  EXPECT_EQ(stored.identity.tokoName, "Toko Ani Jaya");
  EXPECT_FALSE(stored.identity.notaPrefix) << "a prefix the numbering cannot use reads as none";
  EXPECT_EQ(stored.label.paper, "40x30");
  EXPECT_TRUE(stored.label.showToko);
  // "Min" is lower-cased, the second "sen" and the unknown "libur" are dropped, and week order
  // puts sen first.
  EXPECT_EQ(stored.profile.openDays, (std::vector<std::string>{"sen", "min"}));
  // 150.4 rounds to 150 and is held at 100, whereas the text given for ppnRate is no number and
  // yields the default 11.
  EXPECT_EQ(stored.kasir.minDpPercent, 100);
  EXPECT_EQ(stored.kasir.ppnRate, 11);
  // Zero is raised to the lower limit 1, not replaced by the default 30.
  EXPECT_EQ(stored.kasir.piutangAlertDays, 1);
  EXPECT_EQ(stored.kasir.rounding, "RIBU");
  EXPECT_EQ(stored.struk.paper, "A5");
  EXPECT_EQ(stored.commissionTiming, "NOTA");
}

TEST(TokoSettings, OpeningDaysCompactFiguresAndTheChecksInOrder) {
  // The cases cover a long run with a separate day, a pair too short to join, days given in
  // reverse, days with gaps between them, and an empty list.
  for (const auto& [days, text] :
       std::vector<std::pair<Json, std::string>>{{{"sen", "sel", "rab", "kam", "jum", "min"}, "Sen–Jum, Min"},
                                                 {{"sen", "sel"}, "Sen, Sel"},
                                                 {{"min", "sab", "jum"}, "Jum–Min"},
                                                 {{"sen", "rab", "jum"}, "Sen, Rab, Jum"},
                                                 {Json::array(), ""}})
    EXPECT_EQ(formatOpenDays(days), text) << days.dump();
  // The negative case shows that halves round away from zero here: 1.5 thousand becomes 2 before
  // the sign is put back.
  for (const auto& [n, text] : std::vector<std::pair<std::int64_t, std::string>>{
           {950, "950"}, {15'400, "15 rb"}, {1'250'000, "1,3 jt"}, {2'500'000'000, "2,5 M"}, {-1'500, "-2 rb"}})
    EXPECT_EQ(compactAngka(n), text) << n;

  TokoProfile profile;
  // The phone is one character over the limit and the email is malformed too, so the result
  // depends on the order of the checks.
  profile.phone = std::string(31, '0');
  profile.email = "ani contoh.id";
  EXPECT_EQ(profileProblem(profile), "Nomor telepon maksimal 30 karakter") << "the first problem wins";
  profile.phone.reset();
  EXPECT_EQ(profileProblem(profile), "Format email tidak valid");
  profile.email = "ani@contoh.id";
  // Opening and closing at the same time is refused, not read as a full day.
  profile.openTime = profile.closeTime = "08:00";
  EXPECT_EQ(profileProblem(profile), "Jam tutup harus lebih malam dari jam buka");
  profile.closeTime = "21:00";
  EXPECT_FALSE(profileProblem(profile));

  KasirPrefs kasir;
  // Both values are out of range; the tax rate is checked before the waiting days.
  kasir.ppnRate = 120;
  kasir.pesananTungguDays = 0;
  EXPECT_EQ(kasirProblem(kasir), "Tarif PPN harus bilangan bulat antara 0 dan 100 persen");
  EXPECT_EQ(identityProblem("", "LB"), "Nama toko wajib diisi (maks 80 karakter)");
  // The hyphen breaks the prefix pattern, while the name is valid and so does not hide the prefix
  // problem.
  EXPECT_EQ(identityProblem("Toko", "L-B"),
            "Awalan nota hanya huruf kapital dan angka, maksimal 8 karakter (contoh: LB)");
}
