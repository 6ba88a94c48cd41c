#pragma once
// For tests: a replica in a fresh directory, used from the test's thread.
#include <gtest/gtest.h>

#include <memory>

#include "base/test_support.hpp"
#include "store/replica.hpp"

namespace lumbara::testing {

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
