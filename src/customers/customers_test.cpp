/*
 * Checks the customer list, search and page filters, the form's rules, the receivable and pickup
 * alerts, and the payment accounts on offer. The replica-backed tests put JSON records in one
 * transaction and read them back through the loaders in another, so the figures come from what the
 * replica holds. Form and account checks and the page filters are called directly on plain values.
 * Where an age or a limit depends on the day, a fixed today of 2026-12-16 is passed in, which
 * keeps the results the same whenever the tests run.
 */
#include <gtest/gtest.h>

#include <functional>

#include "contract/tables.hpp"
#include "customers/customer_writes.hpp"
#include "customers/customers.hpp"
#include "shop/payment_accounts.hpp"
#include "store/replica_fixture.hpp"

using namespace lumbara;
using Customers = lumbara::testing::ReplicaFixture;

namespace {

// The null deletedAt marks the record as live. A null phone is a customer without one.
Json customer(const std::string& id, const std::string& name, Json phone = nullptr, bool active = true) {
  return {{"id", id}, {"name", name}, {"phone", phone}, {"active", active}, {"deletedAt", nullptr}};
}

// One item of quantity 1 and one payment, so the total is the price and the debt is price minus
// paid. The pickup date equals the order date: the goods count as handed over unless a test clears
// that field.
Json sale(const std::string& id, const std::string& customerId, Rupiah price, Rupiah paid, const std::string& day,
          bool canceled = false) {
  return {{"id", id},
          {"nota", "N-" + id},
          {"customerId", customerId},
          {"items", Json::array({Json{{"id", id + "-1"}, {"qty", 1}, {"price", price}}})},
          {"payments", Json::array({Json{{"id", id + "-p"}, {"kind", "PAYMENT"}, {"amount", paid}}})},
          {"orderDate", day},
          {"pickedUpDate", day},
          {"canceledAt", canceled ? Json("2026-12-01T00:00:00.000Z") : Json()}};
}

}  // namespace

TEST_F(Customers, RowsCarryWhatTheDevicesSalesSayAboutThem) {
  ASSERT_TRUE(write([](ReplicaTx& tx) {
    tx.put(tables::CUSTOMERS, customer("c1", "Sari", "+62 812-3456-7890"));
    // The local spelling of the number above: the leading 0 stands in place of the country code
    // +62.
    tx.put(tables::CUSTOMERS, customer("c2", "Budi", "0812 3456 7890"));
    tx.put(tables::CUSTOMERS, customer("c3", "Ahmad", nullptr, false));
    // 100,000 paid 40,000 and one canceled sale: 60,000 owed over one sale.
    tx.put(tables::SALES, sale("s1", "c1", 100000, 40000, "2026-11-20"));
    // This canceled sale is the later of the two, so counting it would give two orders, 150,000
    // spent and a last visit of 2026-12-10.
    tx.put(tables::SALES, sale("s2", "c1", 50000, 50000, "2026-12-10", true));
  }));
  // The default query leaves includeInactive unset, which drops c3; name order then puts Budi at 0
  // and Sari at 1.
  auto rows = *replica->read([](ReplicaTx& tx) { return loadCustomers(tx, CustomersQuery()); });
  ASSERT_EQ(rows.size(), 2u) << "the switched-off customer is hidden";
  EXPECT_EQ(rows[0].name, "Budi");
  const CustomerRow& sari = rows[1];
  EXPECT_EQ(sari.outstanding, 60000);
  EXPECT_EQ(sari.orderCount, 1);
  EXPECT_EQ(sari.totalSpend, 100000);
  EXPECT_EQ(sari.lastVisit, "2026-11-20");
  EXPECT_TRUE(sari.duplicatePhone && rows[0].duplicatePhone) << "the same digits in two spellings";

  ASSERT_TRUE(write([](ReplicaTx& tx) {
    tx.put(tables::AGENT_TIERS, Json{{"id", "t1"}, {"name", "Perak"}, {"percent", 3}, {"active", true}});
    tx.put(tables::AGENT_TIERS, Json{{"id", "t2"}, {"name", "Emas"}, {"percent", 5}, {"active", true}});
    // The inactive tier must drop out. Of the other two, Emas comes before Perak by name although
    // it was written second.
    tx.put(tables::AGENT_TIERS, Json{{"id", "t3"}, {"name", "Lama"}, {"percent", 1}, {"active", false}});
  }));
  auto tiers = *replica->read([](ReplicaTx& tx) { return loadAgentTierChoices(tx); });
  ASSERT_EQ(tiers.size(), 2u);
  EXPECT_EQ(tiers[0].label, "Emas · 5%");

  // Inactive customers are let in here, so the single row left is the work of owingOnly: c1 owes
  // 60,000, while c2 and c3 have no sales.
  auto owing = *replica->read([](ReplicaTx& tx) {
    return loadCustomers(tx, CustomersQuery{true, true, std::nullopt});
  });
  ASSERT_EQ(owing.size(), 1u);
  auto query = [&](const std::string& text) {
    return replica->read([&](ReplicaTx& tx) { return loadCustomers(tx, CustomersQuery{true, false, text}); })->size();
  };
  EXPECT_EQ(query("62 812 3456 7890"), 2u) << "phone digits match in either spelling";
  // Turning the leading 62 into 0 would give 081234, which both numbers start with, and so two
  // hits. No hit shows that a query this short is not converted.
  EXPECT_EQ(query("6281234"), 0u) << "seven digits stay as typed";
  EXPECT_TRUE(replica->read([](ReplicaTx& tx) { return loadCustomer(tx, "c3"); }).value().has_value());
}

TEST_F(Customers, OfflineCreationAndTheFormsRules) {
  CustomerInput input;
  input.name = "  Ibu Rina ";
  input.phone = "0813-1111-2222";
  input.email = " ";
  auto stored = write([&](ReplicaTx& tx) { return enqueueCustomer(tx, input); });
  ASSERT_TRUE(stored) << stored.error().message;
  // The returned record is already cleaned: outer spaces are cut from the name, and a blank email
  // and an unset tier become explicit nulls.
  EXPECT_EQ((*stored)["name"], "Ibu Rina");
  EXPECT_TRUE((*stored)["email"].is_null());
  EXPECT_TRUE((*stored)["agentTierId"].is_null());
  read([](ReplicaTx& tx) {
    auto queued = tx.all(tables::OUTBOX);
    // The same write must leave its creation event in the outbox, and just one.
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0]["event"]["kind"], "customer.create");
  });

  struct Case {
    CustomerForm form;
    std::map<std::string, std::string> problems;
  };
  // A plus sign, spaces, brackets and hyphens are accepted in a phone, and 16 digits lie within
  // the 6 to 20 allowed for an identity number.
  CustomerForm fine{"Rina", "+62 (813) 1111-2222", "rina@contoh.id", "3171234567890001", "P", "1990-05-01"};
  // Each field breaks its own rule: a blank name, letters in the phone, an email domain without a
  // dot, five digits where six are the least, an unknown gender and a birthday after today.
  CustomerForm wrong{" ", "0813abc", "rina@contoh", "12345", "X", "2027-01-01"};
  // Whole maps are compared, so an extra problem fails the test as much as a missing one, and the
  // valid form must give an empty map.
  for (const Case& c : {Case{fine, {}}, Case{wrong,
                                             {{"name", "Nama tidak boleh kosong"},
                                              {"phone", "No. WhatsApp hanya boleh berisi angka"},
                                              {"email", "Format email tidak valid"},
                                              {"identityNumber", "No. identitas hanya boleh angka (6–20 digit)"},
                                              {"gender", "Jenis kelamin tidak dikenal"},
                                              {"birthday", "Tanggal lahir tidak boleh melebihi hari ini"}}}})
    EXPECT_EQ(customerFormProblems(c.form, "2026-12-16"), c.problems);
}

TEST_F(Customers, OverdueReceivablesCountFromThePromiseElseTheOrderDate) {
  ASSERT_TRUE(write([](ReplicaTx& tx) {
    tx.put(tables::CUSTOMERS, customer("c1", "Sari", "0812"));
    // By its order date this sale would be 76 days old and overdue. The promise date set next must
    // take precedence and keep it out, although 80,000 is still owed.
    Json promised = sale("s1", "c1", 90000, 10000, "2026-10-01");
    promised["promiseDate"] = "2026-12-06";  // 10 days ago: not yet
    tx.put(tables::SALES, promised);
    tx.put(tables::SALES, sale("s2", "c1", 50000, 0, "2026-11-15"));  // 31 days ago
    // 45 days old with nothing paid, but canceled, so it must add neither to the count nor to the
    // amount.
    tx.put(tables::SALES, sale("s3", "c1", 70000, 0, "2026-11-01", true));
  }));
  auto alert = *replica->read([](ReplicaTx& tx) { return overdueReceivables(tx, 30, "2026-12-16"); });
  ASSERT_EQ(alert.count, 1);
  EXPECT_EQ(alert.title, "1 piutang lewat 30 hari");
  EXPECT_EQ(alert.body, "Rp 50.000 belum tertagih dari nota yang sudah lewat 30 hari");
  EXPECT_EQ(alert.rows[0].nota, "N-s2");
  EXPECT_EQ(alert.rows[0].age, 31);
  EXPECT_EQ(alert.rows[0].customerPhone, "0812");
  // 31 is the lowest age of its band, so this checks the boundary with the band before it.
  EXPECT_EQ(receivableAgeBand(31), "31–60 hari");

  // Paid in full and promised more than a week ago, still on the shelf.
  ASSERT_TRUE(write([](ReplicaTx& tx) {
    Json waiting = sale("s4", "c1", 20000, 20000, "2026-11-20");
    // sale() fills in a pickup date, which has to be cleared for the order to count as waiting.
    waiting["pickedUpDate"] = nullptr;
    waiting["promiseDate"] = "2026-12-01";
    tx.put(tables::SALES, waiting);
  }));
  // The promise of 2026-12-01 is 15 days back, past the limit of 7. The sales written earlier are
  // unpaid or canceled and carry a pickup date, so s4 is the one counted.
  auto waiting = *replica->read([](ReplicaTx& tx) { return waitingPaidOrders(tx, 7, "2026-12-16"); });
  EXPECT_EQ(waiting.count, 1);
  EXPECT_EQ(waiting.title, "1 pesanan lunas menunggu lebih dari 7 hari");
  // 7 still belongs to the first band: its upper end is inclusive.
  EXPECT_EQ(receivableAgeBand(7), "0–7 hari");
}

TEST_F(Customers, PaymentAccountsOfferedPerMethodByName) {
  ASSERT_TRUE(write([](ReplicaTx& tx) {
    tx.put(tables::PAYMENT_ACCOUNTS, Json{{"id", "a1"}, {"method", "TRANSFER"}, {"name", "Mandiri"}, {"active", true}});
    tx.put(tables::PAYMENT_ACCOUNTS, Json{{"id", "a2"}, {"method", "TRANSFER"}, {"name", "BCA"}, {"active", true}});
    tx.put(tables::PAYMENT_ACCOUNTS, Json{{"id", "a3"}, {"method", "TRANSFER"}, {"name", "BRI"}, {"active", false}});
    // Deleted, so it must be missing from both lists below, unlike the inactive BRI, which the
    // list without a method still shows.
    tx.put(tables::PAYMENT_ACCOUNTS,
           Json{{"id", "a4"}, {"method", "TRANSFER"}, {"name", "BNI"}, {"deletedAt", "2026-12-01T00:00:00.000Z"}});
    tx.put(tables::PAYMENT_ACCOUNTS, Json{{"id", "a5"}, {"method", "QRIS"}, {"name", "QRIS"}, {"active", true}});
  }));
  auto names = [&](std::optional<std::string> method) {
    std::vector<std::string> out;
    auto accounts = replica->read([&](ReplicaTx& tx) { return loadPaymentAccounts(tx, method); });
    for (const auto& account : *accounts) out.push_back(account.name);
    return out;
  };
  // Asking for a method gives what can be chosen at payment: active accounts of that method, by
  // name rather than in the order written.
  EXPECT_EQ(names("TRANSFER"), (std::vector<std::string>{"BCA", "Mandiri"}));
  EXPECT_EQ(names(std::nullopt), (std::vector<std::string>{"BCA", "BRI", "Mandiri", "QRIS"}))
      << "settings list all live";
  EXPECT_EQ(paymentAccountProblem({"CASH", "Laci", std::nullopt, true}), "Pilih metode pembayaran");
  // 61 characters is one more than the limit.
  EXPECT_EQ(paymentAccountProblem({"TRANSFER", std::string(61, 'x'), std::nullopt, true}),
            "Nama rekening maksimal 60 karakter");
  EXPECT_FALSE(paymentAccountProblem({"EDC", "EDC BRI", std::nullopt, true}));
}

TEST(CustomerFilters, TheCustomerPagesFiltersAndSorts) {
  auto row = [](std::string id, std::string name, Rupiah spend, std::optional<std::string> lastVisit) {
    CustomerRow r;
    r.id = std::move(id);
    r.name = std::move(name);
    r.totalSpend = spend;
    // The order count follows from the spend, so a customer with no spend also has no orders.
    r.orderCount = spend > 0 ? 1 : 0;
    r.lastVisit = std::move(lastVisit);
    r.createdAt = "2026-12-01T00:00:00.000Z";
    return r;
  };
  std::vector<CustomerRow> rows = {row("a", "Ani", 50000, "2026-12-10"), row("b", "Budi", 0, std::nullopt),
                                   row("c", "Citra", 200000, "2025-10-01")};
  rows[0].phone = "+62 812-1111-2222";
  rows[0].birthday = "1990-12-05";
  rows[0].gender = "P";
  rows[2].openOrders = 1;
  // Joins the ids of the resulting rows into one string, so a single comparison checks both which
  // rows are left and their order.
  auto ids = [&](CustomersFilter filter, std::optional<std::vector<CustomerLifetime>> lifetime = std::nullopt) {
    std::string out;
    for (const auto& r : filterCustomerRows(rows, filter, lifetime, "2026-12-16")) out += r.id;
    return out;
  };
  CustomersFilter f;
  // An empty filter keeps all rows and sorts them by name: Ani, Budi, Citra.
  EXPECT_EQ(ids(f), "abc");
  struct Case {
    std::function<void(CustomersFilter&)> set;
    std::string want;
  };
  // Today is 2026-12-16, so Ani's visit is 6 days old, Citra's 441 days, and Budi has none; the
  // visit sort puts him last. All rows were created on 2026-12-01, so an end date of 2026-11-30
  // leaves nothing.
  for (const auto& [set, want] : std::vector<Case>{
           {[](CustomersFilter& q) { q.name = "CIT"; }, "c"},
           {[](CustomersFilter& q) { q.phone = "0812111"; }, "a"},
           {[](CustomersFilter& q) { q.gender = "P"; }, "a"},
           {[](CustomersFilter& q) { q.birthdayMonth = 12; }, "a"},
           {[](CustomersFilter& q) { q.lastVisit = "30"; }, "a"},
           {[](CustomersFilter& q) { q.lastVisit = "OVER_YEAR"; }, "c"},
           {[](CustomersFilter& q) { q.lastVisit = "NEVER"; }, "b"},
           {[](CustomersFilter& q) {
              // Both bounds apply together: 50,000 is inside, 0 and 200,000 are outside.
              q.spendMin = 40000;
              q.spendMax = 100000;
            },
            "a"},
           {[](CustomersFilter& q) { q.openOrder = true; }, "c"},
           {[](CustomersFilter& q) { q.createdTo = "2026-11-30"; }, ""},
           {[](CustomersFilter& q) { q.sort = "SPEND"; }, "cab"},
           {[](CustomersFilter& q) { q.sort = "VISIT"; }, "acb"},
       }) {
    CustomersFilter filter;
    set(filter);
    EXPECT_EQ(ids(filter), want) << toJson(filter).dump();
  }
  // The service's lifetime figures win over the device's when given: Budi bought long ago.
  CustomersFilter spent;
  spent.sort = "SPEND";
  // With a lifetime list given, customers missing from it count as zero instead of falling back to
  // their rows. Ani and Citra therefore tie and go by name; with their own 50,000 and 200,000 the
  // order would be bca.
  EXPECT_EQ(ids(spent, std::vector<CustomerLifetime>{{"b", 3, 900000, "2025-01-01", "2025-06-01"}}), "bac");
}
