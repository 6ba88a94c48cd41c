#pragma once
// For tests: a replica in a fresh directory, used from the test's thread.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/test_support.hpp"
#include "store/replica.hpp"

namespace lumbara::testing {

// A read whose checks run inside the transaction: the transaction itself must succeed.
template <class F>
void readOk(Replica& replica, F&& fn) {
  auto done = replica.read(std::forward<F>(fn));
  ASSERT_TRUE(done) << done.error().message;
}

// The indexes of the current schema the database does not have.
inline std::vector<std::string> missingReplicaIndexes(ReplicaTx& tx) {
  std::vector<std::string> missing;
  for (const auto& spec : replicaTables())
    for (const auto& index : spec.indexes) {
      auto found = tx.connection().prepare("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = ?1");
      found.bind(1, replicaIndexName(spec.name, index));
      found.step();
      if (found.integer(0) == 0) missing.push_back(replicaIndexName(spec.name, index));
    }
  return missing;
}

class ReplicaFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Replica::openFile(dir.path() / "r.sqlite", "lumbara-replica-t1");
    ASSERT_TRUE(opened) << opened.error().message;
    replica = *opened;
  }
  template <class F>
  auto write(F&& fn) {
    return replica->write(std::forward<F>(fn));
  }
  // Reads whose checks run inside the transaction: the transaction itself must succeed.
  template <class F>
  void read(F&& fn) {
    auto done = replica->read(std::forward<F>(fn));
    ASSERT_TRUE(done) << done.error().message;
  }
  TempDir dir;
  std::shared_ptr<Replica> replica;
};

}  // namespace lumbara::testing
