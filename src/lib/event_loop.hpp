#pragma once
// The core's concurrency model.
//
// One core thread runs an EventLoop, like the single event loop of a browser window: timers, the
// session, the device status, sync and outbox state belong to it and are touched only from it.
// Nothing blocking runs there. HTTP requests, file work and database servers run on the loop's
// worker pool (runBlocking) and post their results back to the loop as a continuation. Calls
// from the bridge are posted to the loop (invoke) and answer through a future. Cancellation
// tokens (cancellation.hpp) replace abort signals.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace lumbara {

class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();  // finishes queued work, then joins
  void submit(std::function<void()> work);

 private:
  void run();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

class EventLoop {
 public:
  using Clock = std::chrono::steady_clock;
  using TimerId = std::uint64_t;

  explicit EventLoop(unsigned workerThreads = 4);
  ~EventLoop();  // stops the loop thread and the workers
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  void post(std::function<void()> task);
  TimerId postDelayed(std::chrono::milliseconds delay, std::function<void()> task);
  void cancelTimer(TimerId id);
  bool onLoopThread() const { return std::this_thread::get_id() == thread_.get_id(); }

  // Runs `fn` on the loop and answers its result through a future (for callers off the loop).
  template <class F>
  auto invoke(F&& fn) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
    auto future = task->get_future();
    post([task] { (*task)(); });
    return future;
  }

  // Runs `work` on a worker thread, then `then(result)` back on the loop.
  template <class Work, class Then>
  void runBlocking(Work&& work, Then&& then) {
    using R = std::invoke_result_t<Work>;
    workers_.submit([this, work = std::forward<Work>(work), then = std::forward<Then>(then)]() mutable {
      if constexpr (std::is_void_v<R>) {
        work();
        post([then = std::move(then)]() mutable { then(); });
      } else {
        auto result = std::make_shared<R>(work());
        post([then = std::move(then), result]() mutable { then(std::move(*result)); });
      }
    });
  }

 private:
  void run();

  struct Timer {
    Clock::time_point due;
    TimerId id;
    bool operator<(const Timer& other) const { return due != other.due ? due < other.due : id < other.id; }
  };

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::map<Timer, std::function<void()>> timers_;
  std::map<TimerId, Timer> timerIndex_;
  TimerId nextTimer_ = 1;
  bool stopping_ = false;
  WorkerPool workers_;
  std::thread thread_;
};

}  // namespace lumbara
