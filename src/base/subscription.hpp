/*
 * Owns a cancel callback and runs it at most once, on cancel(), on destruction or when another
 * subscription is assigned over it.
 */
#pragma once
#include <functional>
#include <utility>

namespace lumbara {

// Ends a subscription when destroyed (or when cancel() is called).
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  // A moved-from std::function has an unspecified state, so the source is emptied explicitly.
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { cancel(); }

  void cancel() {
    // Emptied before the call, so a callback that re-enters cancel() finds nothing to run.
    if (cancel_) std::exchange(cancel_, nullptr)();
  }

 private:
  std::function<void()> cancel_;
};

}  // namespace lumbara
