// A process killed at any moment of a multi-table write (while filling a transaction larger than the
// page cache, while committing, while checkpointing the log, while recovering from the last kill)
// leaves every acknowledged transaction whole and no trace of an unfinished one.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "base/test_support.hpp"
#include "store/replica_meta.hpp"

using namespace lumbara;

namespace {

// Each batch rewrites one of four slots of rows and deletes a tenth of them, so the file stays small
// while every batch replaces pages written by earlier ones.
constexpr int SLOTS = 4;
constexpr int ROWS_PER_BATCH = 600;
#ifdef LUMBARA_SANITIZE
constexpr int ROUNDS = 15;  // the sanitizers slow every write several times over
#else
constexpr int ROUNDS = 60;
#endif

std::string rowId(std::int64_t batch, int i) { return fmt::format("s{}-{}", batch % SLOTS, i); }
bool deletedIn(std::int64_t batch, int i) { return i % 10 == batch % 10; }
Json saleOf(std::int64_t batch, int i) {
  return Json{{"id", rowId(batch, i)},
              {"nota", fmt::format("{}-{}", batch, i)},
              {"batch", batch},
              {"pad", std::string(2000, static_cast<char>('a' + (batch + i) % 26))}};
}
Json movementOf(std::int64_t batch, int i) {
  return Json{{"id", rowId(batch, i)}, {"saleId", rowId(batch, i)}, {"qty", -(batch % 7 + 1)}, {"batch", batch}};
}

// Commits batches after the last one that survived, telling the parent each batch it committed.
[[noreturn]] void writeBatchesForever(const std::filesystem::path& file, int reportFd) {
  auto opened = Replica::openFile(file, "lumbara-replica-crash");
  if (!opened) _exit(2);
  std::int64_t first = 0;
  auto prepared = (*opened)->write([&](ReplicaTx& tx) {
    // A small cache makes every batch spill into the log before it commits; frequent checkpoints
    // make kills land in them.
    tx.connection().exec("PRAGMA cache_size = -512");
    tx.connection().exec("PRAGMA wal_autocheckpoint = 100");
    first = readInt(tx, "lastBatch").value_or(-1) + 1;
  });
  if (!prepared) _exit(3);
  for (std::int64_t batch = first;; ++batch) {
    auto written = (*opened)->write([&](ReplicaTx& tx) {
      for (int i = 0; i < ROWS_PER_BATCH; ++i) {
        if (deletedIn(batch, i)) {
          tx.remove("sales", rowId(batch, i));
          tx.remove("stockMovements", rowId(batch, i));
          continue;
        }
        tx.put("sales", saleOf(batch, i));
        tx.put("stockMovements", movementOf(batch, i));
      }
      writeRaw(tx, "lastBatch", std::to_string(batch));
    });
    if (!written) _exit(4);
    if (write(reportFd, &batch, sizeof batch) != sizeof batch) _exit(5);
  }
}

// What the tables must hold once batches 0..last have committed.
void expectStateAfter(ReplicaTx& tx, std::int64_t last, int round) {
  std::map<std::string, Json> sales, movements;
  for (std::int64_t batch = std::max<std::int64_t>(0, last - SLOTS + 1); batch <= last; ++batch)
    for (int i = 0; i < ROWS_PER_BATCH; ++i)
      if (!deletedIn(batch, i)) {
        sales[rowId(batch, i)] = saleOf(batch, i);
        movements[rowId(batch, i)] = movementOf(batch, i);
      }
  auto byId = [](const std::vector<Json>& rows) {
    std::map<std::string, Json> out;
    for (const auto& row : rows) out[row["id"].get<std::string>()] = row;
    return out;
  };
  auto storedSales = byId(tx.all("sales"));
  auto storedMovements = byId(tx.all("stockMovements"));
  ASSERT_EQ(storedSales.size(), sales.size()) << "round " << round << ", last batch " << last;
  ASSERT_EQ(storedMovements.size(), movements.size()) << "round " << round;
  for (const auto& [id, row] : sales) ASSERT_EQ(storedSales[id], row) << "round " << round << " sale " << id;
  for (const auto& [id, row] : movements)
    ASSERT_EQ(storedMovements[id], row) << "round " << round << " movement " << id;
}

}  // namespace

TEST(ReplicaCrash, KillsAtRandomMomentsLeaveEveryAcknowledgedBatchAndNothingElse) {
  lumbara::testing::TempDir dir;
  auto file = dir.path() / "crash.sqlite";
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  SCOPED_TRACE(fmt::format("seed {}", seed));
  std::int64_t acknowledged = -1;
  for (int round = 0; round < ROUNDS; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      writeBatchesForever(file, fds[1]);
    }
    close(fds[1]);
    // Every fifth round the kill lands while the writer opens (and recovers) the file; otherwise
    // anywhere within the next few batches after the first.
    std::int64_t batch;
    if (round % 5 != 4) {
      ASSERT_EQ(read(fds[0], &batch, sizeof batch), static_cast<ssize_t>(sizeof batch)) << "round " << round;
      acknowledged = batch;
      std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 150'000)(random)));
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20'000)(random)));
    }
    kill(child, SIGKILL);
    while (read(fds[0], &batch, sizeof batch) == static_cast<ssize_t>(sizeof batch)) acknowledged = batch;
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own: " << status;

    auto opened = Replica::openFile(file, "lumbara-replica-crash");
    ASSERT_TRUE(opened) << opened.error().message;
    auto checked = (*opened)->read([&](ReplicaTx& tx) {
      auto stmt = tx.connection().prepare("PRAGMA integrity_check");
      ASSERT_TRUE(stmt.step());
      ASSERT_EQ(stmt.text(0), "ok") << "round " << round;
      std::int64_t last = readInt(tx, "lastBatch").value_or(-1);
      // A batch the writer saw committed is never lost; at most the one being committed is added.
      ASSERT_GE(last, acknowledged) << "round " << round;
      ASSERT_LE(last, acknowledged + 1) << "round " << round;
      acknowledged = last;
      expectStateAfter(tx, last, round);
    });
    ASSERT_TRUE(checked) << checked.error().message;
    if (::testing::Test::HasFatalFailure()) return;
  }
  // Four rounds in five wait for a committed batch before the kill.
  EXPECT_GE(acknowledged + 1, ROUNDS - ROUNDS / 5) << "the writers got work done between kills";
}
