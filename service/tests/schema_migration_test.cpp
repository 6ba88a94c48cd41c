// Moving a running store's data to a new schema: sales, cash entries and customers kept as JSON rows
// move to their own tables whole, with the change numbers devices hold cursors over.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "base/test_support.hpp"
#include "db/pg.hpp"
#include "db/postgres_cluster.hpp"
#include "platform/schema.hpp"
#include "platform/schema_files.hpp"
#include "platform/store_model.hpp"
#include "selling/sale_records.hpp"
#include "sync/replicated_rows.hpp"

using namespace lumbara;
using namespace lumbara::service;

namespace {
// Runs the schema steps against a PostgreSQL cluster started in a temporary directory for each
// test. The first test stops at this step, inserts rows in the old form, runs the remaining steps
// and compares both content and change numbers. The second test migrates fully, damages a stored
// function and migrates again, which must repair the function without recording a step twice. The
// number has to stay at the last step before the move; with a higher one the rows would be
// inserted after the move had already run.
constexpr std::size_t BEFORE_LEDGER_TABLES = 11;  // the last step that kept sales as JSON rows
}  // namespace

TEST(SchemaMigration, SalesCashEntriesAndCustomersMoveToTheirTablesKeepingTheirChangeNumbers) {
  lumbara::testing::TempDir dir;
  // 0711 lets other accounts pass through the directory without listing it.
  chmod(dir.path().c_str(), 0711);  // the cluster's account must be able to pass through
  auto cluster = PostgresCluster::start(ClusterOptions{dir.path() / "cluster", /*durable=*/false});
  ASSERT_TRUE(cluster) << cluster.error().message;
  ASSERT_TRUE((*cluster)->createDatabase("lumbara"));
  auto opened = pg::Connection::open((*cluster)->conninfo("lumbara"));
  ASSERT_TRUE(opened) << opened.error().message;
  pg::Connection& db = **opened;
  ASSERT_TRUE(migrate(db, BEFORE_LEDGER_TABLES));

  auto owner = createAccount(db, "ani@contoh.id", "Ani", "rahasia123");
  ASSERT_TRUE(owner);
  auto tenant = createTenant(db, "Toko Ani", *owner);
  ASSERT_TRUE(tenant);
  // The second payment has no method and the return line no amount. The comparison after the move
  // is exact, so fields that were absent must not come back as nulls.
  const Json sale = {
      {"id", "s1"},
      {"nota", "TA-1"},
      {"status", "DIAMBIL"},
      {"orderDate", "2026-12-01"},
      {"canceledAt", nullptr},
      {"deletedAt", nullptr},
      {"items", Json::array({{{"id", "l1"}, {"itemId", "kopi"}, {"qty", 2}, {"price", 5000}},
                             {{"id", "l2"}, {"itemId", nullptr}, {"name", "Ongkir"}, {"qty", 1}, {"price", 3000}}})},
      {"payments", Json::array({{{"id", "p1"}, {"kind", "PAYMENT"}, {"method", "CASH"}, {"amount", 13000}},
                                {{"id", "p2"}, {"kind", "REFUND"}, {"amount", -5000}, {"returnId", "r1"}}})},
      {"returns", Json::array({{{"id", "r1"}, {"lines", Json::array({{{"saleItemId", "l1"}, {"qty", 1}}})}}})}};
  const Json entry = {{"id", "k1"}, {"amount", 20000}, {"deletedAt", nullptr}};
  const Json customer = {{"id", "c1"}, {"name", "Bu Sari"}, {"deletedAt", nullptr}};
  // Written straight into the old table, because at this step the three kinds of row still live
  // there. The insert gives no seq, so the database assigns it.
  for (const auto& [table, row] :
       {std::pair{"sales", sale}, std::pair{"cashEntries", entry}, std::pair{"customers", customer}})
    ASSERT_TRUE(db.exec("INSERT INTO replicated_rows (tenant_id, table_name, id, row) VALUES ($1, $2, $3, $4::jsonb)",
                        {*tenant, table, row["id"].get<std::string>(), row.dump()}));
  // Keeps the numbers from before the move. Both queries order by the same three names, so row i
  // stands for the same table in each result.
  auto before = db.exec("SELECT table_name, seq FROM replicated_rows ORDER BY table_name");
  ASSERT_TRUE(before);
  ASSERT_EQ(before->size(), 3u);

  // Called without a limit, migrate runs the steps that are still open, including the move.
  ASSERT_TRUE(migrate(db));
  auto moved = lockedSale(db, *tenant, "s1");
  ASSERT_TRUE(moved && *moved);
  EXPECT_EQ(**moved, sale);
  auto customerMoved = rowOf(db, *tenant, "customers", "c1");
  ASSERT_TRUE(customerMoved && *customerMoved);
  EXPECT_EQ(**customerMoved, customer);
  auto after = db.exec(
      "SELECT 'cashEntries' AS table_name, seq FROM cash_entries UNION ALL SELECT 'customers', seq FROM customers "
      "UNION ALL SELECT 'sales', seq FROM sales ORDER BY table_name");
  ASSERT_TRUE(after);
  ASSERT_EQ(after->size(), 3u);
  // A device asks for changes after the number it last saw. Rows renumbered by the move could be
  // sent again or passed over, so the numbers must be equal and not merely in the same order.
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(after->integer(i, "seq"), before->integer(i, "seq")) << before->text(i, "table_name");
  // The rows are moved, not copied: the old table ends up empty.
  EXPECT_EQ(db.exec("SELECT 1 FROM replicated_rows")->size(), 0u);
}

TEST(SchemaMigration, StoredFunctionsAreAppliedAgainAtEveryStart) {
  lumbara::testing::TempDir dir;
  chmod(dir.path().c_str(), 0711);
  auto cluster = PostgresCluster::start(ClusterOptions{dir.path() / "cluster", /*durable=*/false});
  ASSERT_TRUE(cluster) << cluster.error().message;
  ASSERT_TRUE((*cluster)->createDatabase("lumbara"));
  auto opened = pg::Connection::open((*cluster)->conninfo("lumbara"));
  ASSERT_TRUE(opened) << opened.error().message;
  pg::Connection& db = **opened;
  ASSERT_TRUE(migrate(db));
  // A function changed by hand (or left behind by an older build) is put back as the program has it.
  ASSERT_TRUE(
      db.exec("CREATE OR REPLACE FUNCTION list_of(record jsonb, field text) RETURNS jsonb "
              "LANGUAGE sql IMMUTABLE AS $$ SELECT '[\"stale\"]'::jsonb $$"));
  // The schema is already complete here, so what this call has to do is put the functions back.
  auto restarted = migrate(db);
  ASSERT_TRUE(restarted) << restarted.error().message;
  auto listed = db.exec("SELECT list_of('{\"lines\": [1]}'::jsonb, 'lines')::text AS lines");
  ASSERT_TRUE(listed);
  // The replaced function would answer ["stale"] whatever it is given; [1] shows that the real one
  // reads the field again.
  EXPECT_EQ(listed->text(0, "lines"), "[1]");
  auto steps = db.exec("SELECT count(*) AS n FROM schema_migrations");
  ASSERT_TRUE(steps);
  EXPECT_EQ(steps->integer(0, "n"), static_cast<std::int64_t>(schemaSteps().size())) << "each step once";
}
