/*
 * Runs a real EventLoop per test and checks task order, timers, worker hand-over and a throwing
 * task. Results come back to the test thread through futures, which also order the loop's writes
 * before the test's reads.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "base/event_loop.hpp"

using namespace lumbara;
using namespace std::chrono_literals;

TEST(EventLoop, TasksRunInOrderOnTheLoopThread) {
  EventLoop loop;
  std::vector<int> order;
  for (int i = 0; i < 5; ++i) loop.post([&, i] { order.push_back(i); });
  // Posted last, so its answer means the five pushes have already run.
  auto onLoop = loop.invoke([&] { return loop.onLoopThread(); });
  EXPECT_TRUE(onLoop.get());
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(loop.onLoopThread());
}

TEST(EventLoop, TimersFireByDueTimeAndCanBeCancelled) {
  EventLoop loop;
  std::vector<std::string> fired;
  std::promise<void> done;
  loop.postDelayed(30ms, [&] { fired.push_back("b"); });
  auto cancelled = loop.postDelayed(10ms, [&] { fired.push_back("cancelled"); });
  loop.postDelayed(5ms, [&] { fired.push_back("a"); });
  // Due after every other timer: once it fires, "b" at 30 ms is in and the cancelled timer's 10 ms
  // are long past.
  loop.postDelayed(50ms, [&] { done.set_value(); });
  loop.cancelTimer(cancelled);
  done.get_future().wait();
  EXPECT_EQ(loop.invoke([&] { return fired; }).get(), (std::vector<std::string>{"a", "b"}));
}

TEST(EventLoop, BlockingWorkRunsOffTheLoopAndReportsBack) {
  EventLoop loop;
  std::promise<std::pair<bool, int>> result;
  loop.post([&] {
    loop.runBlocking(
        [&] {
          EXPECT_FALSE(loop.onLoopThread());
          return 42;
        },
        [&](int value) {
          result.set_value({loop.onLoopThread(), value});
        });
  });
  // Waiting here keeps `result` and the captured references alive until the callback has used
  // them.
  auto [onLoop, value] = result.get_future().get();
  EXPECT_TRUE(onLoop);
  EXPECT_EQ(value, 42);
}

TEST(EventLoop, AThrowingTaskDoesNotStopTheLoop) {
  EventLoop loop;
  loop.post([] { throw std::runtime_error("boom"); });
  EXPECT_EQ(loop.invoke([] { return 7; }).get(), 7);
}
