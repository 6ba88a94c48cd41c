/*
 * Checks parseJson at and just past its limits, then the field readers on one object holding each
 * kind of value.
 */
#include <gtest/gtest.h>

#include "base/json.hpp"

using namespace lumbara;

TEST(Json, OutsideTextIsBoundedInSizeAndDepth) {
  EXPECT_TRUE(parseJson(R"({"a":[1,{"b":"[[[["}]})"));
  // One level past the default maxDepth of 64; exactly 64 levels must still parse, as checked
  // below.
  std::string deep = std::string(65, '[') + std::string(65, ']');
  auto refused = parseJson(deep);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().category, ErrorCategory::Invalid);
  EXPECT_TRUE(parseJson(std::string(64, '[') + std::string(64, ']')));
  EXPECT_TRUE(parseJson(R"(["\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["])"))
      << "brackets inside a text are no nesting";
  std::string huge = "[" + std::string(200'000, '[');
  EXPECT_FALSE(parseJson(huge)) << "92,000 nested arrays never reach the parser";
  // The text has 3 bytes against a maxBytes of 2, so it is refused on size before any scan.
  EXPECT_EQ(parseJson("[1]", JsonLimits{2, 64}).error().category, ErrorCategory::TooLarge);
  EXPECT_FALSE(parseJson("{"));
}

TEST(Json, FieldReaders) {
  Json object = Json::parse(R"({"t":"x","e":"","i":3,"f":3.0,"h":3.5,"b":true})");
  EXPECT_EQ(textField(object, "e"), "");
  EXPECT_EQ(nonEmptyText(object, "e"), std::nullopt);
  // 3.0 is stored as a float but has no fraction, so it reads as 3; 3.5 does not.
  EXPECT_EQ(integerField(object, "f"), 3);
  EXPECT_EQ(integerField(object, "h"), std::nullopt);
  EXPECT_EQ(numberField(object, "h"), 3.5);
  EXPECT_EQ(boolField(object, "b"), true);
  EXPECT_EQ(boolField(object, "t"), std::nullopt);
  EXPECT_EQ(textField(Json::array(), "t"), std::nullopt);
}
