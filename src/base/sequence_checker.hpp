#pragma once
// Core state belongs to one sequence (the core loop's thread). A class that holds such state keeps a
// SequenceChecker and checks it in every method; the check binds to the first thread that makes it
// and stops the program, naming the place, when another thread comes. Compiled in debug and
// sanitizer builds; free in release builds.
#include <mutex>
#include <optional>
#include <thread>

#if !defined(NDEBUG) || defined(LUMBARA_SANITIZE)
#define LUMBARA_SEQUENCE_CHECKS 1
#else
#define LUMBARA_SEQUENCE_CHECKS 0
#endif

namespace lumbara {

[[noreturn]] void sequenceViolation(const char* file, int line);

// Tearing down after the loop has stopped: no other thread can reach the state any more, so the
// destroying thread may touch it. Checks on this thread pass while one of these lives.
class ScopedSequenceTeardown {
 public:
  ScopedSequenceTeardown();
  ~ScopedSequenceTeardown();
  ScopedSequenceTeardown(const ScopedSequenceTeardown&) = delete;
  ScopedSequenceTeardown& operator=(const ScopedSequenceTeardown&) = delete;
  static bool active();
};

#if LUMBARA_SEQUENCE_CHECKS
class SequenceChecker {
 public:
  bool calledOnValidSequence() const {
    if (ScopedSequenceTeardown::active()) return true;
    std::lock_guard lock(mutex_);
    if (!bound_) bound_ = std::this_thread::get_id();
    return *bound_ == std::this_thread::get_id();
  }
  // The owner moves to another sequence: the next check binds again.
  void detach() {
    std::lock_guard lock(mutex_);
    bound_.reset();
  }

 private:
  mutable std::mutex mutex_;
  mutable std::optional<std::thread::id> bound_;
};
#define CHECK_SEQUENCE(checker) \
  ((checker).calledOnValidSequence() ? (void)0 : ::lumbara::sequenceViolation(__FILE__, __LINE__))
#else
class SequenceChecker {
 public:
  bool calledOnValidSequence() const { return true; }
  void detach() {}
};
#define CHECK_SEQUENCE(checker) ((void)0)
#endif

}  // namespace lumbara
