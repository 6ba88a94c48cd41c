/*
 * Runs posted tasks, due timers and coroutines one at a time on a single loop thread, and owns a
 * pool of worker threads for background work. Loop and pool each guard their queues with a mutex,
 * run items with it released, and log what an item throws. Spawned coroutines are tracked in
 * `roots_`, which needs no lock because the loop thread uses it alone until shutdown has joined
 * that thread.
 */
#include "base/event_loop.hpp"

#include "base/diagnostics.hpp"

namespace lumbara {

namespace {
// An exception leaving a thread's function would end the process, so nothing may escape from here.
void runContained(LoopTask& task, const char* where) {
  try {
    task();
  } catch (const std::exception& e) {
    diag::error("[core]", "{} threw: {}", where, e.what());
  } catch (...) {
    diag::error("[core]", "{} threw", where);
  }
}
}  // namespace

WorkerPool::WorkerPool(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void WorkerPool::submit(LoopTask work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void WorkerPool::run() {
  for (;;) {
    LoopTask work;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // An empty queue after the wait means the pool is stopping. Work still queued at that point
      // is run first, so the destructor waits for all of it.
      if (queue_.empty()) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    runContained(work, "background work");
  }
}

// A root task: started by spawn, reports what escapes it, and is known to the loop until it ends so
// that shutdown can destroy it.
struct EventLoop::RootFrame {
  struct promise_type {
    RootFrame get_return_object() noexcept { return {}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    // Not suspending at the end lets the frame free itself when the body finishes.
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }
  };
};

namespace {
struct OwnHandle {
  std::coroutine_handle<> handle;
  bool await_ready() const noexcept { return false; }
  // Suspends just long enough to learn the coroutine's own handle; returning false resumes it at
  // once.
  bool await_suspend(std::coroutine_handle<> self) noexcept {
    handle = self;
    return false;  // carry on at once
  }
  std::coroutine_handle<> await_resume() const noexcept { return handle; }
};

struct Registration {
  std::set<void*>& roots;
  void* frame;
  // Runs both when the task ends and when shutdown destroys its frame, so `roots_` holds no dead
  // frames.
  ~Registration() { roots.erase(frame); }
};
}  // namespace

void EventLoop::startRoot(Task<void> task) {
  // The loop is a parameter, not a capture: parameters are copied into the frame, while the
  // closure dies when startRoot returns.
  auto root = [](EventLoop* loop, Task<void> body) -> RootFrame {
    std::coroutine_handle<> self = co_await OwnHandle();
    loop->roots_.insert(self.address());
    Registration registration{loop->roots_, self.address()};
    try {
      co_await std::move(body);
    } catch (const std::exception& e) {
      diag::error("[core]", "task threw: {}", e.what());
    } catch (...) {
      diag::error("[core]", "task threw");
    }
  };
  root(this, std::move(task));
}

void EventLoop::spawn(Task<void> task) {
  // On the loop thread the task starts before spawn returns and runs to its first suspension; from
  // elsewhere it is posted, keeping `roots_` on the loop thread.
  if (onLoopThread()) {
    startRoot(std::move(task));
    return;
  }
  post([this, task = std::move(task)]() mutable { startRoot(std::move(task)); });
}

struct EventLoop::SleepState {
  bool finished = false;
  bool elapsed = false;
  TimerId timer = 0;
  std::uint64_t cancelSubscription = 0;
  EventLoop* loop = nullptr;
  CancellationToken cancel;
  std::coroutine_handle<> awaiting;
};

namespace {

void finishSleep(const std::shared_ptr<EventLoop::SleepState>& state, bool elapsed) {
  // The timer and a cancellation can both get here; the first one wins, as a coroutine must not be
  // resumed twice.
  if (state->finished) return;
  state->finished = true;
  state->elapsed = elapsed;
  if (!elapsed) state->loop->cancelTimer(state->timer);
  state->cancel.unsubscribe(state->cancelSubscription);
  // Last, because the resumed task may finish and destroy the awaiter; the caller's own shared_ptr
  // keeps the state alive.
  state->awaiting.resume();
}

}  // namespace

void EventLoop::SleepAwaiter::await_suspend(std::coroutine_handle<> awaiting) {
  state = std::make_shared<SleepState>();
  state->loop = loop;
  state->cancel = cancel;
  state->awaiting = awaiting;
  state->timer = loop->postDelayed(delay, [state = state] { finishSleep(state, true); });
  // The cancellation holds its callbacks and the sleep holds the cancellation: the callback only
  // looks the sleep up, so a task destroyed while asleep (the loop shutting down) frees both.
  state->cancelSubscription = cancel.onCancel([loop = loop, weak = std::weak_ptr<SleepState>(state)] {
    // Cancellation may come from another thread, so the sleep is finished on the loop, where its
    // flags need no lock.
    loop->post([weak] {
      if (auto alive = weak.lock()) finishSleep(alive, false);
    });
  });
}

// A sleep that never suspended has no state and reads as not elapsed.
bool EventLoop::SleepAwaiter::await_resume() const { return state && state->elapsed; }

EventLoop::EventLoop(unsigned workerThreads)
    : workers_(std::make_unique<WorkerPool>(workerThreads)), thread_([this] { run(); }) {}

EventLoop::~EventLoop() { shutdown(); }

void EventLoop::shutdown() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  wake_.notify_all();
  // Must not be reached from the loop thread, which cannot join itself.
  if (thread_.joinable()) thread_.join();
  // Workers finish what they hold; what they post now is dropped. Then the tasks still waiting are
  // destroyed without being resumed: their frames, and the tasks they await, go with them.
  workers_.reset();
  // A copy, since destroying a frame erases its entry from `roots_` and would upset the iteration.
  std::vector<void*> waiting(roots_.begin(), roots_.end());
  for (void* frame : waiting) std::coroutine_handle<>::from_address(frame).destroy();
  std::lock_guard lock(mutex_);
  tasks_.clear();
  timers_.clear();
  timerIndex_.clear();
}

void EventLoop::post(LoopTask task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

EventLoop::TimerId EventLoop::postDelayed(std::chrono::milliseconds delay, LoopTask task) {
  TimerId id;
  {
    std::lock_guard lock(mutex_);
    id = nextTimer_++;
    // The id then belongs to no timer, and cancelling it does nothing.
    if (stopping_) return id;
    Timer timer{Clock::now() + delay, id};
    timers_.emplace(timer, std::move(task));
    timerIndex_.emplace(id, timer);
  }
  wake_.notify_one();
  return id;
}

void EventLoop::cancelTimer(TimerId id) {
  std::lock_guard lock(mutex_);
  auto it = timerIndex_.find(id);
  if (it == timerIndex_.end()) return;
  timers_.erase(it->second);
  timerIndex_.erase(it);
}

void EventLoop::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stopping_) return;
    // Tasks come before timers, so a due timer waits until the queue is empty.
    if (!tasks_.empty()) {
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      runContained(task, "task");
      lock.lock();
      continue;
    }
    if (!timers_.empty() && timers_.begin()->first.due <= Clock::now()) {
      // Taken out of both maps before it runs, so the timer can cancel its own id harmlessly.
      auto node = timers_.extract(timers_.begin());
      timerIndex_.erase(node.key().id);
      lock.unlock();
      runContained(node.mapped(), "timer");
      lock.lock();
      continue;
    }
    // Either wait may end early, for a new task, a sooner timer or no reason; the loop then looks
    // at everything again.
    if (timers_.empty())
      wake_.wait(lock);
    else
      wake_.wait_until(lock, timers_.begin()->first.due);
  }
}

}  // namespace lumbara
