/*
 * Writes payment accounts and a cached logo through the replica fixture, then checks the shop
 * record built from them. The accounts differ in one respect at a time, so each exclusion from the
 * transfer list has its own row, and the logo is read once with a matching cache and once without.
 */
#include "printing/invoice_shop.hpp"

#include "contract/tables.hpp"
#include "printing/logo_cache.hpp"
#include "store/replica_fixture.hpp"

using namespace lumbara;

class InvoiceShopTest : public lumbara::testing::ReplicaFixture {};

TEST_F(InvoiceShopTest, AccountsAndTheLogoAsReceiptsNeedThem) {
  auto done = write([](ReplicaTx& tx) {
    auto account = [&](const char* id, const char* method, const char* name, Json detail, Json deleted, bool active) {
      tx.put(tables::PAYMENT_ACCOUNTS, Json{{"id", id},
                                            {"method", method},
                                            {"name", name},
                                            {"detail", detail},
                                            {"deletedAt", deleted},
                                            {"active", active}});
    };
    account("a1", "TRANSFER", "Mandiri", "123-456", nullptr, true);
    account("a2", "TRANSFER", "BCA", "987", nullptr, true);
    // Deleted but still active: it must leave the transfer list and keep its name in accountNames.
    account("a3", "TRANSFER", "Lama", "555", "2026-01-01T00:00:00.000Z", true);
    account("a4", "QRIS", "QRIS Toko", "-", nullptr, true);
    // A transfer account with no account number to print, so it is not offered.
    account("a5", "TRANSFER", "Tanpa rekening", nullptr, nullptr, true);
    account("a6", "TRANSFER", "Nonaktif", "777", nullptr, false);
    setLogoCache(tx, Json{{"url", "https://cdn/logo.png"}, {"dataUrl", "data:image/png;base64,AA=="}});
  });
  ASSERT_TRUE(done);
  TokoSettings settings = tokoSettingsFromRow(Json(), "t1", "Toko Sari");
  settings.profile.logoUrl = "https://cdn/logo.png";
  read([&](ReplicaTx& tx) {
    InvoiceShop shop = invoiceShopOf(settings, tx);
    EXPECT_EQ(shop.name, "Toko Sari");
    ASSERT_EQ(shop.transferAccounts.size(), 2u) << "live, active transfer accounts with a detail";
    // BCA was stored after Mandiri, so its first place shows the sorting.
    EXPECT_EQ(shop.transferAccounts[0].name, "BCA");
    EXPECT_EQ(shop.accountNames.at("a3"), "Lama") << "old payments keep a deleted account's name";
    EXPECT_EQ(shop.logoSrc, "data:image/png;base64,AA==");
  });
  // The cache still holds the earlier address, so the shop gets the new address itself instead of
  // the cached image.
  settings.profile.logoUrl = "https://cdn/baru.png";
  read([&](ReplicaTx& tx) { EXPECT_EQ(invoiceShopOf(settings, tx).logoSrc, "https://cdn/baru.png"); });
}
