/*
 * Source and tokens share one state, so a token still works after its source is gone. Callbacks
 * run on the thread that calls cancel(), or inside onCancel() when it comes too late.
 */
#include "base/cancellation.hpp"

namespace lumbara {

CancellationSource::CancellationSource() : state_(std::make_shared<State>()) {}

void CancellationSource::cancel() {
  std::vector<std::pair<std::uint64_t, std::function<void()>>> callbacks;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->cancelled.exchange(true)) return;
    // Taken out under the lock but run after it, so a callback may itself call onCancel or
    // unsubscribe without deadlocking.
    callbacks.swap(state_->callbacks);
  }
  for (auto& [id, callback] : callbacks) callback();
}

bool CancellationSource::cancelled() const { return state_->cancelled.load(); }

CancellationToken CancellationSource::token() const { return CancellationToken(state_); }

std::uint64_t CancellationToken::onCancel(std::function<void()> callback) const {
  if (!state_) return 0;
  {
    std::lock_guard lock(state_->mutex);
    // Checked under the lock cancel() holds, so a callback is either in the list it takes or run
    // below, never lost.
    if (!state_->cancelled.load()) {
      std::uint64_t id = state_->nextId++;
      state_->callbacks.emplace_back(id, std::move(callback));
      return id;
    }
  }
  callback();
  return 0;
}

void CancellationToken::unsubscribe(std::uint64_t id) const {
  if (!state_ || id == 0) return;
  std::lock_guard lock(state_->mutex);
  std::erase_if(state_->callbacks, [id](const auto& entry) { return entry.first == id; });
}

}  // namespace lumbara
