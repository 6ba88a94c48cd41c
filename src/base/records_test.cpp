/*
 * Checks the record codecs through a small nested model: a Sale holds Lines, an optional memo, an
 * enumeration and a field with a default. The tests encode and decode it, compare exact error
 * messages, and read the generated TypeScript. The declarations live in a process-wide registry,
 * so the last test must describe Sale before it looks them up.
 */
#include <gtest/gtest.h>

#include "base/records.hpp"

using namespace lumbara;

namespace {
enum class Method { Cash, Transfer };
}  // namespace

// This specialisation makes Method a NamedEnum, which selects the codec that stores names; it has
// to come before any use of the codec for Method.
template <>
struct lumbara::EnumNames<Method> {
  static constexpr std::string_view kName = "Method";
  static constexpr std::array values{std::pair{Method::Cash, std::string_view("CASH")},
                                     std::pair{Method::Transfer, std::string_view("TRANSFER")}};
};

namespace {
struct Line {
  std::string itemId;
  double qty = 0;
  std::int64_t price = 0;
  static constexpr std::string_view kRecordName = "Line";
  static constexpr auto fields() {
    return std::tuple{field("itemId", &Line::itemId), field("qty", &Line::qty), field("price", &Line::price)};
  }
};

struct Sale {
  std::string id;
  std::vector<Line> lines;
  std::optional<std::string> memo;
  Method method = Method::Cash;
  bool printed = true;
  static constexpr std::string_view kRecordName = "Sale";
  static constexpr auto fields() {
    // The order here is the order of decoding, and so decides which error is reported first; it is
    // also the order in the TypeScript text. Only `printed` uses fieldOr, so it alone falls back
    // to its member initialiser.
    return std::tuple{field("id", &Sale::id), field("lines", &Sale::lines), field("memo", &Sale::memo),
                      field("method", &Sale::method), fieldOr("printed", &Sale::printed)};
  }
};
}  // namespace

TEST(Records, RoundTripAndDefaults) {
  Sale sale{"s1", {{"i1", 1.5, 2001}}, std::nullopt, Method::Transfer, false};
  Json json = toJson(sale);
  EXPECT_EQ(json, Json::parse(R"({"id":"s1","lines":[{"itemId":"i1","qty":1.5,"price":2001}],"memo":null,
                                  "method":"TRANSFER","printed":false})"));
  auto back = fromJson<Sale>(json);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->lines.at(0).price, 2001);
  EXPECT_EQ(back->method, Method::Transfer);

  // Leaves out `memo` and `printed` and adds an unknown `extra`, which decoding never looks up.
  auto sparse = fromJson<Sale>(Json::parse(R"({"id":"s2","lines":[],"method":"CASH","extra":1})"));
  ASSERT_TRUE(sparse) << sparse.error().message;
  EXPECT_FALSE(sparse->memo) << "an optional field may be absent";
  EXPECT_TRUE(sparse->printed) << "fieldOr keeps the default";

  // Signed amounts (a refund is negative) decode; unsigned and narrow fields keep their range.
  EXPECT_EQ(fromJson<std::int64_t>(Json(-2000)).value(), -2000);
  // -1 is below the unsigned minimum of 0, and 2^40 is above the 32-bit maximum; both must fail
  // rather than wrap.
  EXPECT_FALSE(fromJson<std::uint32_t>(Json(-1)));
  EXPECT_FALSE(fromJson<std::int32_t>(Json(std::int64_t{1} << 40)));
}

TEST(Records, DecodingErrorsNameTheField) {
  struct Case {
    const char* json;
    const char* message;
  };
  // Each document has one fault, at a different depth. For the second, the path grows from `lines`
  // to `lines[0]` to `lines[0].qty`. The last fails at the root, where the path is empty, so its
  // message has no prefix.
  for (const auto& c : std::vector<Case>{
           {R"({"lines":[],"method":"CASH"})", "missing field `id`"},
           {R"({"id":"s","lines":[{"itemId":"i","qty":"2","price":1}],"method":"CASH"})",
            "`lines[0].qty`: invalid type: string \"2\", expected a number"},
           {R"({"id":"s","lines":[{"itemId":"i","qty":1,"price":1.5}],"method":"CASH"})",
            "`lines[0].price`: invalid type: floating point `1.5`, expected an integer"},
           {R"({"id":"s","lines":[],"method":"KARTU"})",
            "`method`: invalid type: string \"KARTU\", expected one of `CASH` `TRANSFER`"},
           {R"([1])", "invalid type: sequence, expected struct Sale"},
       }) {
    auto decoded = fromJson<Sale>(Json::parse(c.json));
    ASSERT_FALSE(decoded) << c.json;
    EXPECT_EQ(decoded.error().message, c.message);
    EXPECT_EQ(decoded.error().category, ErrorCategory::Invalid);
  }
}

TEST(Records, TypeScriptDescriptions) {
  // The inner type contains spaces, so the array codec adds parentheses; without them [] would
  // bind to null alone.
  EXPECT_EQ(tsTypeOf<std::vector<std::optional<std::string>>>(), "(string | null)[]");
  // Returns only the name, but as a side effect registers Sale and, through its fields, Line and
  // Method.
  EXPECT_EQ(tsTypeOf<Sale>(), "Sale");
  auto declarations = TsDeclarations::instance().all();
  EXPECT_EQ(declarations.at("Sale"),
            "export interface Sale {\n  id: string;\n  lines: Line[];\n  memo: string | null;\n  method: Method;\n"
            "  printed: boolean;\n}");
  // tsUnion puts a bar before every label, the first included.
  EXPECT_EQ(declarations.at("Method"), "export type Method = | \"CASH\" | \"TRANSFER\";");
}
