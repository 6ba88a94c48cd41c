#pragma once
// The core's concurrency model.
//
// One core thread runs an EventLoop, like the single event loop of a browser window. Core state
// (replicas, session, device status, sync and outbox, the cart …) belongs to it: classes that hold
// such state check it with a SequenceChecker, and none of them locks. Nothing blocking runs on the
// loop: HTTP requests, printing and large reads run on the loop's worker pool and continue on the
// loop (`co_await loop.blocking(work)` in a Task, or runBlocking with a callback). Listeners of core
// state are called on the loop. Callers from other threads (the bridge, the window) post work to the
// loop (post, invoke, spawn).
//
// Shutdown (shutdown(), or destroying the loop) stops its thread, lets the workers finish what they
// hold (callers cancel long work first), then destroys the tasks still waiting, without resuming them.
#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <type_traits>
#include <vector>

#include "base/cancellation.hpp"
#include "base/task.hpp"

namespace lumbara {

using LoopTask = std::move_only_function<void()>;

class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();  // finishes queued work, then joins
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  void submit(LoopTask work);

 private:
  void run();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<LoopTask> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

class EventLoop {
 public:
  using Clock = std::chrono::steady_clock;
  using TimerId = std::uint64_t;

  explicit EventLoop(unsigned workerThreads = 4);
  ~EventLoop();  // shutdown()
  // Stops the loop's thread, lets the workers finish what they hold, then destroys the tasks still
  // waiting without resuming them. Owners call it before destroying what those tasks use.
  void shutdown();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // From any thread. Work posted after shutdown began is dropped.
  void post(LoopTask task);
  TimerId postDelayed(std::chrono::milliseconds delay, LoopTask task);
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
    workers_->submit([this, work = std::forward<Work>(work), then = std::forward<Then>(then)]() mutable {
      if constexpr (std::is_void_v<R>) {
        work();
        post([then = std::move(then)]() mutable { then(); });
      } else {
        auto result = std::make_shared<R>(work());
        post([then = std::move(then), result]() mutable { then(std::move(*result)); });
      }
    });
  }

  // Starts `task` on the loop (from any thread). `done`, when given, receives its result on the loop.
  void spawn(Task<void> task);
  template <class T, class Done>
  void spawn(Task<T> task, Done done) {
    spawn(finishWith(std::move(task), std::move(done)));
  }

  // Awaitable: runs `work` on a worker thread and resumes the awaiting task on the loop with its
  // result. An exception from `work` is rethrown in the task.
  template <class Work>
  auto blocking(Work work) {
    using R = std::invoke_result_t<Work>;
    struct Awaiter {
      EventLoop* loop;
      Work work;
      std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result{};
      std::exception_ptr exception;
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<> awaiting) {
        loop->workers_->submit([this, awaiting] {
          try {
            if constexpr (std::is_void_v<R>)
              work();
            else
              result.emplace(work());
          } catch (...) {
            exception = std::current_exception();
          }
          loop->post([awaiting] { awaiting.resume(); });
        });
      }
      R await_resume() {
        if (exception) std::rethrow_exception(exception);
        if constexpr (!std::is_void_v<R>) return std::move(*result);
      }
    };
    return Awaiter{this, std::move(work)};
  }

  // Awaitable: resumes after `delay` (true) or as soon as `cancel` fires (false).
  struct SleepState;
  struct SleepAwaiter {
    EventLoop* loop;
    std::chrono::milliseconds delay;
    CancellationToken cancel;
    std::shared_ptr<SleepState> state;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting);
    bool await_resume() const;
  };
  SleepAwaiter sleep(std::chrono::milliseconds delay, CancellationToken cancel = CancellationToken()) {
    return SleepAwaiter{this, delay, std::move(cancel), nullptr};
  }

  // Awaitable: continues on the loop (for a task started off it).
  auto resumeOnLoop() {
    struct Awaiter {
      EventLoop* loop;
      bool await_ready() const noexcept { return loop->onLoopThread(); }
      void await_suspend(std::coroutine_handle<> awaiting) {
        loop->post([awaiting] { awaiting.resume(); });
      }
      void await_resume() const noexcept {}
    };
    return Awaiter{this};
  }

 private:
  template <class T, class Done>
  static Task<void> finishWith(Task<T> task, Done done) {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      done();
    } else {
      done(co_await std::move(task));
    }
  }

  struct RootFrame;
  void startRoot(Task<void> task);
  void run();

  struct Timer {
    Clock::time_point due;
    TimerId id;
    bool operator<(const Timer& other) const { return due != other.due ? due < other.due : id < other.id; }
  };

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<LoopTask> tasks_;
  std::map<Timer, LoopTask> timers_;
  std::map<TimerId, Timer> timerIndex_;
  TimerId nextTimer_ = 1;
  bool stopping_ = false;
  std::set<void*> roots_;  // frames of running root tasks (loop thread only; read again at shutdown)
  std::unique_ptr<WorkerPool> workers_;
  std::thread thread_;
};

// A value that several tasks may await and one sets, on the loop (single-flight requests).
template <class T>
class SharedOutcome {
 public:
  explicit SharedOutcome(EventLoop& loop) : loop_(loop) {}
  bool done() const { return value_.has_value(); }
  const T& value() const { return *value_; }
  void set(T value) {
    value_.emplace(std::move(value));
    for (auto waiter : std::exchange(waiters_, {})) loop_.post([waiter] { waiter.resume(); });
  }
  auto wait() {
    struct Awaiter {
      SharedOutcome* outcome;
      bool await_ready() const noexcept { return outcome->done(); }
      void await_suspend(std::coroutine_handle<> awaiting) { outcome->waiters_.push_back(awaiting); }
      T await_resume() const { return outcome->value(); }
    };
    return Awaiter{this};
  }

 private:
  EventLoop& loop_;
  std::optional<T> value_;
  std::vector<std::coroutine_handle<>> waiters_;
};

// Runs `task` on the loop and blocks the calling thread (not the loop's) until it answers. For
// tests, tools and start-up code that have no loop of their own.
template <class T>
T runOnLoop(EventLoop& loop, Task<T> task) {
  using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
  std::promise<Stored> promise;
  auto future = promise.get_future();
  auto body = [](Task<T> inner, std::promise<Stored>* answer) -> Task<void> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(inner);
        answer->set_value(true);
      } else {
        answer->set_value(co_await std::move(inner));
      }
    } catch (...) {
      answer->set_exception(std::current_exception());
    }
  };
  loop.spawn(body(std::move(task), &promise));
  if constexpr (std::is_void_v<T>)
    future.get();
  else
    return future.get();
}

}  // namespace lumbara
