/*
 * Checks how receipt numbers are taken, rolled back and formatted, and how celebration preferences
 * are merged. The numbering test is one sequence on one replica, where each expected number
 * depends on the writes before it that were committed. The format checks work on plain strings.
 */
#include <gtest/gtest.h>

#include "device/credential.hpp"
#include "selling/nota.hpp"
#include "shop/celebration_prefs.hpp"
#include "shop/nota_format.hpp"
#include "store/replica_fixture.hpp"
#include "store/replica_meta.hpp"

using namespace lumbara;
using Nota = lumbara::testing::ReplicaFixture;

TEST_F(Nota, NumberNeedsASlotAndIsTakenInsideTheSaleTransaction) {
  // No slot has been stored yet, so the call is refused.
  auto noSlot = write([](ReplicaTx& tx) { return nextNotaNumber(tx, "LB"); });
  ASSERT_FALSE(noSlot);
  EXPECT_EQ(noSlot.error().message, "nota: this device has no slot — it must log in online once before it can sell");
  read([](ReplicaTx& tx) {
    EXPECT_FALSE(readRaw(tx, "notaCounter")) << "the counter did not move";
    EXPECT_EQ(getNotaCounter(tx), 0);
  });

  ASSERT_TRUE(write([](ReplicaTx& tx) { setDeviceCredential(tx, {"dev-1", "secret", 3, ""}); }));
  auto first = write([](ReplicaTx& tx) { return nextNotaNumber(tx, "LB"); });
  ASSERT_TRUE(first);
  // An absent counter reads as 0, so the first number is 1.
  EXPECT_EQ(first->nota, "LB-3-00001");
  EXPECT_EQ(first->counter, 1);
  EXPECT_EQ(first->slot, 3);

  // A sale that fails gives its number back.
  auto failedSale = write([](ReplicaTx& tx) -> Result<void> {
    auto nota = nextNotaNumber(tx, "LB");
    // The number is taken here, but the failure returned below rolls the counter back to 1.
    EXPECT_EQ(nota->nota, "LB-3-00002");
    return fail(ErrorCategory::Invalid, "Pembayaran kurang");
  });
  ASSERT_FALSE(failedSale);

  auto custom = write([](ReplicaTx& tx) {
    return nextNotaNumber(tx, "LB", [](std::string_view prefix, std::int64_t slot, std::int64_t counter) {
      return fmt::format("{}/{}/{}", prefix, slot, counter);
    });
  });
  // Number 2 again, after the rollback, and unpadded because the composer decides the layout.
  EXPECT_EQ(custom->nota, "LB/3/2");
  EXPECT_EQ(composeNota("TOKO", 12, 123456), "TOKO-12-123456");

  ASSERT_TRUE(write([](ReplicaTx& tx) { resetNotaCounter(tx); }));
  read([](ReplicaTx& tx) { EXPECT_EQ(getNotaCounter(tx), 0); });
}

TEST_F(Nota, CelebrationPrefsMergeOverTheDefaults) {
  ASSERT_TRUE(write([](ReplicaTx& tx) {
    auto prefs = getRayakanPrefs(tx);
    EXPECT_TRUE(prefs.animasi);
    EXPECT_FALSE(prefs.suara);
    // Only suara is given, so animasi keeps its default of true.
    setRayakanPrefs(tx, Json{{"suara", true}});
    // The text value is not a boolean, so suara keeps the true set just before.
    prefs = setRayakanPrefs(tx, Json{{"animasi", false}, {"suara", "ya"}});
    EXPECT_FALSE(prefs.animasi);
    EXPECT_TRUE(prefs.suara) << "earlier changes are kept, non-booleans ignored";
  }));
}

TEST(NotaFormat, ChecksInOrderNormalisesAndRenders) {
  struct Case {
    std::string format;
    std::optional<std::string> problem;
  };
  // The first failed check decides the message: 81 letters also lack both codes, yet the length is
  // reported. The row with 40 Q's is under 80 characters but can render past 60. A separator is
  // required because slot 1 with 123456 and slot 11 with 23456 would both read 1123456.
  for (const Case& c : std::vector<Case>{
           {"{awalan}-{perangkat}-{urut}", std::nullopt},
           {"{awalan}-{tahun}{bulan}{tgl}-{perangkat}-{urut}", std::nullopt},
           {"{awalan}/{thn}{bulan}/{perangkat}-{urut}", std::nullopt},
           {std::string(81, 'A'), "Format nota maksimal 80 karakter"},
           {"{awalan}-{perangkat}-{urut", "Kurung kurawal format nota tidak ditutup"},
           {"{nomor}-{perangkat}-{urut}", "Kode {nomor} tidak dikenal"},
           {"}{perangkat}-{urut}", "Kurung kurawal format nota tidak dibuka"},
           {"{perangkat}-{urut}#", "Format nota hanya boleh huruf besar, tanda - / . _, dan kode dalam kurung kurawal"},
           {"{perangkat}-{urut}-{urut}", "Kode {urut} dipakai lebih dari sekali"},
           {"{awalan}-" + std::string(40, 'Q') + "-{perangkat}-{urut}",
            "Nomor nota dari format ini bisa lebih dari 60 karakter"},
           {"{awalan}{urut}",
            "Format nota harus memuat {perangkat} dan {urut} — keduanya yang membuat nomor tidak pernah kembar, juga "
            "saat "
            "offline"},
           {"{awalan}-{perangkat}{urut}", "Beri tanda pisah (- / . _) di antara {perangkat} dan {urut}"},
           {"LB{perangkat}-{urut}", "Beri tanda pisah (- / . _) di antara \"LB\" dan {perangkat}"},
       })
    EXPECT_EQ(notaFormatProblem(c.format), c.problem) << c.format;
  // Outer spaces go, codes become lower case and other text upper case; a blank format becomes no
  // format at all.
  EXPECT_EQ(normalizeNotaFormat(" {AWALAN}-lb/{Urut} "), "{awalan}-LB/{urut}");
  EXPECT_EQ(normalizeNotaFormat("   "), std::nullopt);
  // 2026-12-31 gives 26 and 12, and the six-digit counter is not cut.
  EXPECT_EQ(formatNota("{awalan}/{thn}{bulan}/{perangkat}-{urut}", "LB", 3, 123456, "2026-12-31"), "LB/2612/3-123456");
  // The default layout gives the same form as composeNota.
  EXPECT_EQ(formatNota(DEFAULT_NOTA_FORMAT, "LB", 3, 8, "2026-12-31"), "LB-3-00008");
}
