/*
 * Drives a whole core through its command table, each test on a temporary folder of its own. The
 * tests check the answers and error categories of published functions, the order of the events
 * sent to the page, and the difference between a call from the page and one from the program. The
 * last one compares the generated TypeScript client with the copy the UI keeps, so a changed
 * command table fails here until that copy is regenerated.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>

#include "app/core.hpp"
#include "app/core_fixture.hpp"
#include "app/typescript_client.hpp"
#include "base/test_support.hpp"
#include "base/version.hpp"

using namespace lumbara;
using lumbara::testing::call;

namespace {
// A file that cannot be opened reads as empty text, so a missing client fails the comparison with
// the generated one.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
}  // namespace

TEST(Core, PublishesItsFunctionsAndTellsThePageOfChanges) {
  lumbara::testing::TempDir dir;
  // Declared before the core because its event sink refers to both; they must outlive its loop
  // thread.
  std::mutex mutex;
  std::vector<Json> events;
  auto core = Core::create({dir.path() / "data", "", 2, [&](std::string_view name, const Json& payload) {
                              std::lock_guard lock(mutex);
                              events.push_back(Json{{"event", name}, {"payload", payload}});
                            }});
  ASSERT_TRUE(core) << core.error().message;
  Core& c = **core;

  // 1.5 × 2001 = 3001.5, which rounds up to 3002.
  EXPECT_EQ(*call(c, "qtyTimesIDR", Json::parse("[1.5, 2001]")), 3002);
  EXPECT_EQ((*call(c, "appInfo", Json::array()))["version"], CLIENT_VERSION);

  // Functions that need a replica answer Unavailable until openReplica has run.
  auto noReplica = call(c, "getPullCursors", Json::array());
  ASSERT_FALSE(noReplica);
  EXPECT_EQ(noReplica.error().category, ErrorCategory::Unavailable);

  auto opened = call(c, "openReplica", Json::parse(R"(["t1"])"));
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_EQ((*opened)["name"], "lumbara-replica-t1");
  ASSERT_TRUE(call(c, "setSalesBackfill", Json::parse(R"(["2026-05-01"])")));
  EXPECT_EQ(*call(c, "getSalesBackfill", Json::array()), "2026-05-01");
  EXPECT_EQ(call(c, "readRaw", Json::parse(R"(["deviceSecret"])")).error().category, ErrorCategory::Forbidden)
      << "the device secret never reaches the page";

  // An empty task passed through the loop and waited for, so that work queued by the calls above
  // has run before the events are read.
  c.loop().invoke([] {}).get();
  std::lock_guard lock(mutex);
  // The session resolves at start: nobody has signed in on this device.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0]["event"], "session");
  EXPECT_EQ(events[0]["payload"]["status"], "anonymous");
  // Opening the replica reports no tables; the write by setSalesBackfill then reports "meta".
  EXPECT_EQ(events[1], Json::parse(R"({"event":"replica-changed","payload":{"tenantId":"t1","tables":[]}})"));
  EXPECT_EQ(events[2], Json::parse(R"({"event":"replica-changed","payload":{"tenantId":"t1","tables":["meta"]}})"));
}

// What the page may call: every function a user action reaches, never the program's own steps that
// write stored data without the checks of such an action.
TEST(Core, ThePageCannotCallTheProgramsOwnSteps) {
  lumbara::testing::TempDir dir;
  auto core = Core::create({dir.path() / "data", "", 2, nullptr});
  ASSERT_TRUE(core) << core.error().message;
  // Uses dispatch, the page's entry, where the shared call helper uses dispatchFromProgram.
  auto fromPage = [&](std::string_view name, const Json& args) {
    std::promise<Result<Json>> answer;
    (*core)->commands().dispatch(name, args, [&](Result<Json> result) { answer.set_value(std::move(result)); });
    return answer.get_future().get();
  };
  EXPECT_EQ(*fromPage("qtyTimesIDR", Json::parse("[1.5, 2001]")), 3002);
  for (const char* step : {"applyPullResponse", "wipeReplicatedRows", "writeRaw", "setReplicaEpoch", "retractRows"}) {
    // The arguments are empty, yet the answer is Forbidden and not a complaint about them: the
    // caller is what decides the refusal.
    auto refused = fromPage(step, Json::array());
    ASSERT_FALSE(refused) << step;
    EXPECT_EQ(refused.error().category, ErrorCategory::Forbidden) << step;
    EXPECT_EQ(refused.error().message,
              fmt::format("Perintah plugin:core|{} hanya untuk program, tidak dari halaman", step));
  }
  // The same empty arguments still fail here, but for another reason than the caller, so nothing
  // has to be set up or written.
  auto program = call(**core, "applyPullResponse", Json::array());
  ASSERT_FALSE(program);
  EXPECT_NE(program.error().category, ErrorCategory::Forbidden) << "the program itself still reaches it";
}

TEST(Core, TheUiClientEqualsTheCommandTable) {
  lumbara::testing::TempDir dir;
  auto core = Core::create({dir.path(), "", 1, nullptr});
  ASSERT_TRUE(core);
  std::string generated = typescriptClient((*core)->commands());
  EXPECT_EQ(readFile(UI_CORE_CLIENT), generated)
      << "ui/src/lib/core.gen.ts is out of date: run build/bin/core_client_gen > ui/src/lib/core.gen.ts";
}
