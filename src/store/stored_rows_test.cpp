/*
 * Checks that a readable row comes back as a record, while a damaged one yields nothing and leaves
 * a single warning.
 */
#include "store/stored_rows.hpp"

#include <gtest/gtest.h>

#include "base/test_support.hpp"

namespace lumbara {
namespace {

struct ShelfRow {
  std::string id;
  std::int64_t price = 0;
  static constexpr std::string_view kRecordName = "ShelfRow";
  static constexpr auto fields() { return std::tuple{field("id", &ShelfRow::id), field("price", &ShelfRow::price)}; }
};

TEST(StoredRows, ARowThatCannotBeReadIsLeftOutAndNotedOnceWithItsTableAndId) {
  lumbara::testing::CapturedDiagnostics diagnostics;
  EXPECT_EQ(storedRow<ShelfRow>("shelves", Json{{"id", "a"}, {"price", 1500}})->price, 1500);
  // Text in an integer field makes the decoding fail. Noted rows are remembered for the whole
  // process, so another test needs its own table, id or error to see a warning.
  const Json damaged = {{"id", "b"}, {"price", "seribu"}};
  EXPECT_EQ(storedRow<ShelfRow>("shelves", damaged), std::nullopt);
  EXPECT_EQ(storedRow<ShelfRow>("shelves", damaged), std::nullopt);
  std::vector<std::string> noted;
  for (const auto& line : diagnostics.lines())
    if (line.find("shelves row b") != std::string::npos) noted.push_back(line);
  ASSERT_EQ(noted.size(), 1u) << "once, however often it is read";
  EXPECT_NE(noted[0].find("`price`"), std::string::npos) << noted[0];
}

}  // namespace
}  // namespace lumbara
