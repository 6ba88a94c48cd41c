#pragma once
// Cancellation: a CancellationSource hands out tokens; cancelling the source cancels every token and
// runs their callbacks once. A default-constructed token is never cancelled.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace lumbara {

class CancellationToken;

class CancellationSource {
 public:
  CancellationSource();
  void cancel();
  bool cancelled() const;
  CancellationToken token() const;

 private:
  friend class CancellationToken;
  struct State {
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::uint64_t nextId = 1;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> callbacks;
  };
  std::shared_ptr<State> state_;
};

class CancellationToken {
 public:
  CancellationToken() = default;
  bool cancelled() const { return state_ && state_->cancelled.load(); }

  // Runs `callback` when cancelled (at once if already). Answers an id for unsubscribe().
  std::uint64_t onCancel(std::function<void()> callback) const;
  void unsubscribe(std::uint64_t id) const;

 private:
  friend class CancellationSource;
  explicit CancellationToken(std::shared_ptr<CancellationSource::State> state) : state_(std::move(state)) {}
  std::shared_ptr<CancellationSource::State> state_;
};

}  // namespace lumbara
