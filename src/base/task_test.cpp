/*
 * Runs small coroutines on a real EventLoop and checks what comes out: values, exceptions,
 * cancellation, shared outcomes and destruction at shutdown. The helpers suspend on blocking work,
 * so the tests built on them leave the loop and come back to it. A root task given to runOnLoop
 * returns its value or exception to the test, while spawned tasks report through atomics.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "base/event_loop.hpp"
#include "base/test_support.hpp"

using namespace lumbara;
using namespace std::chrono_literals;

namespace {

Task<int> slowDouble(EventLoop& loop, int value) {
  auto work = loop.blocking([value] {
    std::this_thread::sleep_for(5ms);
    return value * 2;
  });
  int doubled = co_await work;
  co_return doubled;
}

Task<std::pair<bool, int>> sumOnTheLoop(EventLoop& loop) {
  int a = co_await slowDouble(loop, 3);
  int b = co_await slowDouble(loop, 4);
  // Asked after both waits, so it tells where the coroutine resumed, not where it began.
  co_return std::pair{loop.onLoopThread(), a + b};
}

Task<int> throwsAfterAWait(EventLoop& loop) {
  auto nothing = loop.blocking([] {});
  co_await nothing;
  throw std::runtime_error("fault");
}

}  // namespace

TEST(Task, AwaitsWorkOffTheLoopAndContinuesOnIt) {
  EventLoop loop;
  auto [onLoop, sum] = runOnLoop(loop, sumOnTheLoop(loop));
  EXPECT_TRUE(onLoop);
  // 3 and 4 doubled are 6 and 8.
  EXPECT_EQ(sum, 14);
}

TEST(Task, AnExceptionTravelsToTheAwaitingTask) {
  EventLoop loop;
  // Captures nothing: a coroutine's parameters live in its frame, while captures stay in the
  // lambda object.
  auto catches = [](EventLoop& l) -> Task<std::string> {
    try {
      co_await throwsAfterAWait(l);
    } catch (const std::exception& e) {
      co_return e.what();
    }
    co_return "";
  };
  EXPECT_EQ(runOnLoop(loop, catches(loop)), "fault");
  EXPECT_THROW(runOnLoop(loop, throwsAfterAWait(loop)), std::runtime_error);
}

TEST(Task, SleepEndsByTimeOrByCancellation) {
  EventLoop loop;
  auto nap = [](EventLoop& l, std::chrono::milliseconds delay, CancellationToken cancel) -> Task<bool> {
    co_return co_await l.sleep(delay, cancel);
  };
  EXPECT_TRUE(runOnLoop(loop, nap(loop, 5ms, {})));

  CancellationSource source;
  std::thread canceller([&] {
    std::this_thread::sleep_for(20ms);
    source.cancel();
  });
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(runOnLoop(loop, nap(loop, 10s, source.token())));
  // The bound lies between the cancel at 20 ms and the full 10 s, so meeting it means the cancel
  // ended the sleep.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  canceller.join();

  CancellationSource already;
  already.cancel();
  EXPECT_FALSE(runOnLoop(loop, nap(loop, 10s, already.token())));
}

TEST(Task, SharedOutcomeWakesEveryWaiter) {
  EventLoop loop;
  SharedOutcome<int> outcome(loop);
  std::atomic<int> woken{0};
  auto waiter = [](SharedOutcome<int>& shared, std::atomic<int>& count) -> Task<void> {
    int value = co_await shared.wait();
    count += value;
  };
  for (int i = 0; i < 3; ++i) loop.spawn(waiter(outcome, woken));
  loop.invoke([&] { outcome.set(5); }).get();
  loop.invoke([] {}).get();  // the resumptions were posted before this
  // Three waiters add 5 each; the late one below brings it to 20.
  EXPECT_EQ(woken.load(), 15);
  // A late waiter gets the value at once.
  runOnLoop(loop, waiter(outcome, woken));
  EXPECT_EQ(woken.load(), 20);
}

TEST(Task, ShutdownDestroysWaitingTasksWithoutResumingThem) {
  auto destroyed = std::make_shared<std::atomic<int>>(0);
  std::atomic<bool> resumed{false};
  {
    // The inner scope ends the loop while the tasks still sleep; the counters live outside it to
    // be read afterwards.
    EventLoop loop;
    struct Guard {
      std::shared_ptr<std::atomic<int>> count;
      ~Guard() { ++*count; }
    };
    auto forever = [](EventLoop& l, std::shared_ptr<std::atomic<int>> count, std::atomic<bool>& flag) -> Task<void> {
      Guard guard{count};
      co_await l.sleep(std::chrono::hours(1));
      flag = true;
    };
    for (int i = 0; i < 3; ++i) loop.spawn(forever(loop, destroyed, resumed));
    // A task body starts lazily and its Guard exists only once it runs, so the loop gets a turn
    // before it is destroyed.
    loop.invoke([] {}).get();
  }
  EXPECT_EQ(destroyed->load(), 3) << "every frame was destroyed (no leak)";
  EXPECT_FALSE(resumed.load());
}
