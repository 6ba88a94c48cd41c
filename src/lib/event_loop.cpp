/*
 * Runs queued work on two kinds of thread: a pool that takes jobs in parallel and a single loop
 * thread that runs tasks and timers one at a time. Each side guards its queues with one mutex and
 * sleeps on a condition variable that submitting or posting wakes. Callbacks run with that mutex
 * released, so they may submit or post more work themselves.
 */
#include "lib/event_loop.hpp"

#include "lib/diagnostics.hpp"

namespace lumbara {

namespace {
// An exception leaving a thread's function would end the process through std::terminate, so it is
// logged and stopped here. The thread then goes on to its next item.
void runContained(const std::function<void()>& task, const char* where) {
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

void WorkerPool::submit(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void WorkerPool::run() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // An empty queue after the wait means stopping_ is set. While jobs remain, a stopping worker
      // keeps taking them.
      if (queue_.empty()) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    runContained(work, "background work");
  }
}

// thread_ is declared last, so the mutex, the queues and the pool exist before run() starts using
// them.
EventLoop::EventLoop(unsigned workerThreads) : workers_(workerThreads), thread_([this] { run(); }) {}

// The loop thread is joined first, and the pool is drained later, when workers_ is destroyed. Jobs
// finishing then can still post, because the mutex and queue outlive the pool, but those tasks no
// longer run.
EventLoop::~EventLoop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void EventLoop::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

EventLoop::TimerId EventLoop::postDelayed(std::chrono::milliseconds delay, std::function<void()> task) {
  TimerId id;
  {
    std::lock_guard lock(mutex_);
    id = nextTimer_++;
    Timer timer{Clock::now() + delay, id};
    timers_.emplace(timer, std::move(task));
    // The timers are ordered by due time, so this index is what finds one by its id.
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
    // Posted tasks go before timers: a timer that is due waits until this queue is empty.
    if (!tasks_.empty()) {
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      runContained(task, "task");
      lock.lock();
      continue;
    }
    if (!timers_.empty() && timers_.begin()->first.due <= Clock::now()) {
      // Taken out of both maps before the lock is released, so cancelling a timer that has already
      // started finds nothing.
      auto node = timers_.extract(timers_.begin());
      timerIndex_.erase(node.key().id);
      lock.unlock();
      runContained(node.mapped(), "timer");
      lock.lock();
      continue;
    }
    if (timers_.empty()) wake_.wait(lock);
    else wake_.wait_until(lock, timers_.begin()->first.due);
  }
}

}  // namespace lumbara
