/*
 * Drives the command table as the page would, through `dispatch` with JSON inputs, and checks
 * values, exact error messages and the published command info. A real event loop runs behind it,
 * so the replies of loop commands arrive from another thread.
 */
#include <gtest/gtest.h>

#include <future>

#include "base/base_commands.hpp"
#include "base/command_table.hpp"

using namespace lumbara;

namespace {
// Blocks until the reply comes, which also keeps `answer` alive for the lambda that refers to it.
// Calling this on the loop thread would deadlock for a loop command, since the reply could not
// run.
Result<Json> call(const CommandTable& table, std::string_view name, const Json& args) {
  std::promise<Result<Json>> answer;
  table.dispatch(name, args, [&](Result<Json> result) { answer.set_value(std::move(result)); });
  return answer.get_future().get();
}
}  // namespace

TEST(CommandTable, DecodesArgumentsStrictlyAndByPosition) {
  // Declared before the table, which keeps a reference to it, and so destroyed after it.
  EventLoop loop;
  CommandTable table(loop);
  registerBaseCommands(table);
  table.onLoop("greet", {"name", "times?"}, [&loop](std::string name, std::optional<int> times) -> Result<std::string> {
    EXPECT_TRUE(loop.onLoopThread());
    std::string out;
    for (int i = 0; i < times.value_or(1); ++i) out += name;
    return out;
  });

  // 1.5 × 2001 is 3001.5, which rounds to 3002; the negative case shows that halves round away
  // from zero.
  EXPECT_EQ(*call(table, "qtyTimesIDR", Json::parse("[1.5, 2001]")), 3002);
  EXPECT_EQ(*call(table, "qtyTimesIDR", Json::parse("[-1.5, 2001]")), -3002);
  EXPECT_EQ(*call(table, "greet", Json::parse(R"(["ab"])")), "ab");
  // An explicit null counts as absent, so `times` falls back to 1 as in the call above.
  EXPECT_EQ(*call(table, "greet", Json::parse(R"(["ab", null])")), "ab");
  EXPECT_EQ(*call(table, "greet", Json::parse(R"(["ab", 2])")), "abab");

  struct Case {
    const char* name;
    const char* args;
    const char* message;
  };
  for (
      const auto& c : std::vector<Case>{
          {"qtyTimesIDR", R"(["1.5", 2001])",
           "invalid args for command `qtyTimesIDR`: `q`: invalid type: string \"1.5\", expected a number"},
          {"qtyTimesIDR", R"([1.5, 20.5])",
           "invalid args for command `qtyTimesIDR`: `price`: invalid type: floating point `20.5`, expected an integer"},
          {"qtyTimesIDR", R"([1.5])", "invalid args for command `qtyTimesIDR`: missing input `price`"},
          {"qtyTimesIDR", R"([1, 2, 3])", "invalid args for command `qtyTimesIDR`: 3 inputs given, expected at most 2"},
          {"qtyTimesIDR", R"({"q": 1})",
           "invalid args for command `qtyTimesIDR`: expected a sequence of inputs, found map"},
          {"greet", R"([])", "invalid args for command `greet`: missing input `name`"},
          {"nothing", R"([])", "Perintah plugin:core|nothing belum tersedia di versi ini"},
      }) {
    auto answer = call(table, c.name, Json::parse(c.args));
    ASSERT_FALSE(answer) << c.args;
    EXPECT_EQ(answer.error().message, c.message);
  }
}

TEST(CommandTable, TasksAnswerWhenTheyFinishAndFaultsAnswerToo) {
  EventLoop loop;
  CommandTable table(loop);
  table.onLoop("later", {"n"}, [&loop](int n) -> Task<Result<int>> {
    auto work = loop.blocking([n] { return n * 2; });
    // The task suspends here while a worker doubles the number, so the reply comes after the
    // invoker has returned.
    int doubled = co_await work;
    co_return doubled;
  });
  table.onLoop("broken", {}, []() -> Result<int> { throw std::runtime_error("bug"); });
  EXPECT_EQ(*call(table, "later", Json::parse("[21]")), 42);
  // Even a command without inputs needs an array; a null would be refused before the function ran.
  auto broken = call(table, "broken", Json::array());
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().category, ErrorCategory::Internal);
  auto info = table.commands();
  ASSERT_EQ(info.size(), 2u);
  // "broken" sorts before "later" although it was registered second.
  EXPECT_EQ(info[1].name, "later");
  EXPECT_EQ(info[1].tsResult, "number");
}
