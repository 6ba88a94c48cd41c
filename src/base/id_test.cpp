/*
 * Checks newId's layout against the clock, its ordering and uniqueness under four competing
 * threads, and what isUuid accepts and refuses.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "base/id.hpp"

using namespace lumbara;

TEST(NewId, IsAVersion7UuidCarryingTheCurrentTime) {
  auto before =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  std::string id = newId();
  ASSERT_TRUE(isUuid(id)) << id;
  EXPECT_EQ(id[14], '7');
  EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << "variant bits 10";
  // Leaves out the dash at index 8, joining 8 and 4 digits into the 12 that hold the 48-bit stamp.
  std::string hex = id.substr(0, 8) + id.substr(9, 4);
  long long millis = std::stoll(hex, nullptr, 16);
  EXPECT_GE(millis, before);
  EXPECT_LE(millis, before + 1000);
}

TEST(NewId, IdsAreUniqueAndIncreasingAcrossThreads) {
  std::vector<std::vector<std::string>> perThread(4);
  std::vector<std::thread> threads;
  for (auto& out : perThread)
    threads.emplace_back([&out] {
      for (int i = 0; i < 20000; ++i) out.push_back(newId());
    });
  for (auto& t : threads) t.join();
  std::set<std::string> all;
  for (const auto& ids : perThread) {
    // Order is checked per thread, since nothing records how calls of different threads
    // interleaved.
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    all.insert(ids.begin(), ids.end());
  }
  // 4 threads times 20,000 ids; a single duplicate would make the set smaller.
  EXPECT_EQ(all.size(), 80000u);
}

TEST(NewId, UuidShapeCheck) {
  EXPECT_TRUE(isUuid("0190A5B2-1C3D-7E4F-8A9B-0C1D2E3F4A5B"));
  EXPECT_FALSE(isUuid("0190a5b2-1c3d-7e4f-8a9b-0c1d2e3f4a5"));
  EXPECT_FALSE(isUuid("0190a5b2x1c3d-7e4f-8a9b-0c1d2e3f4a5b"));
  EXPECT_FALSE(isUuid("0190a5b2-1c3d-7e4f-8a9b-0c1d2e3f4a5g"));
}
