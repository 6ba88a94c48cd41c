// Sales, cash entries and customers in their own tables: a sale comes back exactly as it was written,
// and the database itself refuses a ledger that does not add up, whoever writes it.
#include <gtest/gtest.h>

#include <functional>

#include "ledger_fixture.hpp"
#include "selling/sale_records.hpp"
#include "service_process.hpp"
#include "shop_client.hpp"
#include "sync/replicated_rows.hpp"

using namespace lumbara;
using namespace lumbara::service;
using lumbara::testing::Ledger;
using lumbara::testing::ServiceProcess;
using lumbara::testing::Shop;

namespace {

// Builds one valid sale and uses it both as the input and as the expected result of the reads. The
// test stores it, reads it back directly and through a pull, then writes damaged copies under the
// same id, so that a refused write would show as a change to the stored sale. The sale links its
// parts by id: the refund p2 names the return r1, whose line names the sale line l1. Cash entries
// and customers get a shorter check at the end, one accepted row and one refused row for each.
Json storedSale() {
  return {
      {"id", "s1"},
      {"nota", "N-1"},
      {"status", "DIAMBIL"},
      {"customerId", nullptr},
      {"orderDate", "2026-12-15"},
      {"canceledAt", nullptr},
      {"deletedAt", nullptr},
      {"promos", Json::array({{{"id", "pr1"}, {"promoId", "p"}, {"amount", 500}}})},
      {"items", Json::array({{{"id", "l1"}, {"itemId", "kopi"}, {"qty", 2}, {"price", 5000}},
                             {{"id", "l2"}, {"itemId", nullptr}, {"name", "Ongkir"}, {"qty", 1}, {"price", 3000}}})},
      {"payments",
       Json::array({{{"id", "p1"}, {"kind", "PAYMENT"}, {"method", "CASH"}, {"amount", 13000}},
                    {{"id", "p2"}, {"kind", "REFUND"}, {"method", "CASH"}, {"amount", -5000}, {"returnId", "r1"}}})},
      {"returns", Json::array({{{"id", "r1"},
                                {"returnDate", "2026-12-16"},
                                {"lines", Json::array({{{"saleItemId", "l1"}, {"qty", 1}, {"amount", 5000}}})}}})}};
}

// Writes the sale in a transaction of its own; false when the database refused it (at the write or
// at commit), leaving what was stored before.
bool committed(pg::Connection& db, const std::string& tenantId, const Json& sale) {
  if (!db.exec("BEGIN")) return false;
  // The result of storeSale has to be tested before the commit: in PostgreSQL a COMMIT after a
  // failed statement ends as a rollback without reporting an error, and the refused sale would
  // count as written. The ROLLBACK below frees the shared connection for the next BEGIN.
  if (storeSale(db, tenantId, sale) && db.exec("COMMIT")) return true;
  (void)db.exec("ROLLBACK");
  return false;
}

}  // namespace

TEST(SaleRecords, ASaleComesBackAsWrittenAndTheLedgerRefusesWhatDoesNotAddUp) {
  ServiceProcess service;
  Shop shop(service, "ani@contoh.id");
  Ledger ledger(service, shop.tenantId);
  pg::Connection& db = *ledger.db;

  ASSERT_TRUE(committed(db, shop.tenantId, storedSale()));
  auto back = lockedSale(db, shop.tenantId, "s1");
  // Two checks: the read itself worked, and it found a sale.
  ASSERT_TRUE(back && *back);
  EXPECT_EQ(**back, storedSale()) << "lines, payments and returns in their order, the rest of the record as sent";
  auto pulled = shop.rows("sales");
  ASSERT_EQ(pulled.size(), 1u);
  EXPECT_EQ(pulled[0], storedSale());

  struct Case {
    const char* what;
    std::function<void(Json&)> change;
  };
  // Each change breaks one rule of a sale that is otherwise valid. The numbers sit just past the
  // limit: a refund of 13001 against 13000 paid, and 3 units returned of a line that sold 2.
  const Case refused[] = {
      {"a line of nothing", [](Json& s) { s["items"][1]["qty"] = 0; }},
      {"a refund taking money in", [](Json& s) { s["payments"][1]["amount"] = 5000; }},
      {"a payment of an unknown kind", [](Json& s) { s["payments"][0]["kind"] = "TIP"; }},
      {"refunds beyond what was paid", [](Json& s) { s["payments"][1]["amount"] = -13001; }},
      {"a return of a line the sale does not have", [](Json& s) { s["returns"][0]["lines"][0]["saleItemId"] = "l9"; }},
      {"a return of more than was sold", [](Json& s) { s["returns"][0]["lines"][0]["qty"] = 3; }},
      {"a sale without a number", [](Json& s) { s["nota"] = ""; }},
      {"a status the ledger does not know", [](Json& s) { s["status"] = "HILANG"; }},
  };
  for (const auto& c : refused) {
    Json sale = storedSale();
    c.change(sale);
    EXPECT_FALSE(committed(db, shop.tenantId, sale)) << c.what;
    auto kept = lockedSale(db, shop.tenantId, "s1");
    ASSERT_TRUE(kept && *kept);
    EXPECT_EQ(**kept, storedSale()) << c.what << ": the stored sale is untouched";
  }

  EXPECT_TRUE(storeCashEntry(db, shop.tenantId, {{"id", "k1"}, {"amount", 20000}, {"kind", "MASUK"}}));
  // An amount of zero is refused, and the count below stays at the one entry stored before.
  EXPECT_FALSE(storeCashEntry(db, shop.tenantId, {{"id", "k2"}, {"amount", 0}, {"kind", "MASUK"}}));
  EXPECT_EQ(shop.rows("cashEntries").size(), 1u);
  EXPECT_TRUE(saveRow(db, shop.tenantId, "customers", {{"id", "c1"}, {"name", "Bu Sari"}, {"deletedAt", nullptr}}));
  EXPECT_FALSE(saveRow(db, shop.tenantId, "customers", {{"id", "c2"}, {"name", ""}, {"deletedAt", nullptr}}));
  EXPECT_EQ(shop.rows("customers").size(), 1u);
}
