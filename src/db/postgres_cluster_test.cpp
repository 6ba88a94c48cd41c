/*
 * Starts PostgreSQL clusters in temporary folders and checks them through real connections. The
 * first test fills a table, lets the cluster go and starts another on the same folder to find the
 * data again; the second starts a cluster while another owner still holds the folder. Each test
 * opens up its temporary folder before the first start, and connections are made from the conninfo
 * of a started cluster.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "base/test_support.hpp"
#include "db/pg.hpp"
#include "db/postgres_cluster.hpp"

using namespace lumbara;

TEST(PostgresCluster, StartsQueriesAndComesBackWithItsData) {
  lumbara::testing::TempDir dir;
  chmod(dir.path().c_str(), 0711);  // the cluster's account must be able to pass through
  ClusterOptions options{dir.path() / "cluster", /*durable=*/false};
  {
    // Leaving this block closes the connection first and then stops the server, since db is
    // declared after cluster.
    auto cluster = PostgresCluster::start(options);
    ASSERT_TRUE(cluster) << cluster.error().message;
    ASSERT_TRUE((*cluster)->createDatabase("toko"));
    auto db = pg::Connection::open((*cluster)->conninfo("toko"));
    ASSERT_TRUE(db) << db.error().message;
    ASSERT_TRUE((*db)->exec("CREATE TABLE t (id int PRIMARY KEY, note text)"));
    // The note holds a quote and SQL text; sent as a parameter it stays plain data, which the last
    // check of this test confirms.
    ASSERT_TRUE((*db)->exec("INSERT INTO t VALUES ($1, $2)", {"1", "Robert'); DROP TABLE t;--"}));
    auto duplicate = (*db)->exec("INSERT INTO t VALUES ($1, NULL)", {"1"});
    ASSERT_FALSE(duplicate);
    EXPECT_TRUE(pg::isUniqueViolation(duplicate.error()));

    // Statements sent together answer in order; a failure among them is the answer, nothing after it
    // runs, and the connection serves the next statement as before.
    const std::string insert = "INSERT INTO t VALUES ($1, $2) RETURNING id";
    auto together = (*db)->execAll(
        {{insert, {"2", "a"}}, {insert, {"3", "b"}}, {"SELECT count(*) AS n FROM t WHERE id > $1", {"0"}}});
    ASSERT_TRUE(together) << together.error().message;
    ASSERT_EQ(together->size(), 3u);
    EXPECT_EQ((*together)[1].text(0, "id"), "3");
    // Ids 1, 2 and 3 pass id > 0, so the count sees both inserts sent just before it.
    EXPECT_EQ((*together)[2].text(0, "n"), "3");
    ASSERT_TRUE((*db)->exec("BEGIN"));
    // Id 1 is taken, so the second insert fails; the rollback then drops id 4 as well, and the
    // count below is still 3.
    auto broken = (*db)->execAll({{insert, {"4", "c"}}, {insert, {"1", "again"}}, {insert, {"5", "d"}}});
    ASSERT_FALSE(broken);
    EXPECT_TRUE(pg::isUniqueViolation(broken.error()));
    ASSERT_TRUE((*db)->exec("ROLLBACK"));
    auto counted = (*db)->exec("SELECT count(*) AS n FROM t WHERE id > $1", {"0"});
    ASSERT_TRUE(counted) << counted.error().message;
    EXPECT_EQ(counted->text(0, "n"), "3");
    ASSERT_TRUE((*db)->exec("DELETE FROM t WHERE id > $1", {"1"}));
  }
  struct stat info {};
  ASSERT_EQ(stat((dir.path() / "cluster").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700);

  auto again = PostgresCluster::start(options);
  ASSERT_TRUE(again) << again.error().message;
  auto db = pg::Connection::open((*again)->conninfo("toko"));
  ASSERT_TRUE(db);
  auto rows = (*db)->exec("SELECT note FROM t WHERE id = $1", {"1"});
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(rows->text(0, "note"), "Robert'); DROP TABLE t;--");
}

TEST(PostgresCluster, AServerLeftRunningIsTakenOver) {
  lumbara::testing::TempDir dir;
  chmod(dir.path().c_str(), 0711);
  ClusterOptions options{dir.path() / "cluster", /*durable=*/false};
  auto first = PostgresCluster::start(options);
  ASSERT_TRUE(first) << first.error().message;
  lumbara::testing::CapturedDiagnostics diagnostics;
  // The first owner is still in scope, so its server is running when this start meets the folder.
  auto second = PostgresCluster::start(options);  // as after a crash of the first owner
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_TRUE(diagnostics.contains("taking over the cluster"));
  EXPECT_TRUE(pg::Connection::open((*second)->conninfo()));
}
