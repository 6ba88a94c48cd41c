// A process killed in the middle of a multi-table write leaves all of it or none of it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "base/test_support.hpp"
#include "store/replica_meta.hpp"

using namespace lumbara;

// A read whose checks run inside the transaction: the transaction itself must succeed.
template <class F>
void readOk(Replica& replica, F&& fn) {
  auto done = replica.read(std::forward<F>(fn));
  ASSERT_TRUE(done) << done.error().message;
}

namespace {
constexpr int ROWS_PER_BATCH = 300;

[[noreturn]] void writeBatchesForever(const std::filesystem::path& file, int reportFd) {
  auto opened = Replica::openFile(file, "lumbara-replica-crash");
  if (!opened) _exit(2);
  for (std::int64_t batch = 0;; ++batch) {
    auto written = (*opened)->write([&](ReplicaTx& tx) {
      for (int i = 0; i < ROWS_PER_BATCH; ++i) {
        std::string id = fmt::format("{}-{}", batch, i);
        tx.put("sales", Json{{"id", id}, {"nota", id}, {"batch", batch}, {"pad", std::string(200, 'x')}});
        tx.put("outbox", Json{{"recordId", id}, {"state", "pending"}});
      }
      writeRaw(tx, "lastBatch", std::to_string(batch));
    });
    if (!written) _exit(3);
    char tick = 1;
    if (write(reportFd, &tick, 1) != 1) _exit(4);
  }
}
}  // namespace

TEST(ReplicaCrash, KilledWriterLeavesWholeTransactionsOnly) {
  lumbara::testing::TempDir dir;
  auto file = dir.path() / "crash.sqlite";
  for (int round = 0; round < 4; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      writeBatchesForever(file, fds[1]);
    }
    close(fds[1]);
    // Let a few batches commit, then kill at a different moment each round.
    char tick;
    for (int i = 0; i < 2; ++i) ASSERT_EQ(read(fds[0], &tick, 1), 1);
    std::this_thread::sleep_for(std::chrono::microseconds(700 * round + 300));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own: " << status;

    auto opened = Replica::openFile(file, "lumbara-replica-crash");
    ASSERT_TRUE(opened) << opened.error().message;
    readOk(**opened, [&](ReplicaTx& tx) {
      auto lastBatch = readInt(tx, "lastBatch");
      ASSERT_TRUE(lastBatch);
      std::int64_t expected = (*lastBatch + 1) * ROWS_PER_BATCH;
      EXPECT_EQ(tx.count("sales"), expected) << "round " << round;
      EXPECT_EQ(tx.count("outbox"), expected) << "round " << round;
      auto stmt = tx.connection().prepare("PRAGMA integrity_check");
      ASSERT_TRUE(stmt.step());
      EXPECT_EQ(stmt.text(0), "ok");
    });
    // The next round goes on from what survived.
    ASSERT_TRUE((*opened)->write([](ReplicaTx& tx) {
      tx.clear("sales");
      tx.clear("outbox");
      clearRaw(tx, {"lastBatch"});
    }));
  }
}
