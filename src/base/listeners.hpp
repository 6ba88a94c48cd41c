#pragma once
// A list of listeners that may be added and removed from any thread. Notifying calls each in the
// order they were added, outside the lock; one that throws is reported and the rest still run.
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "base/diagnostics.hpp"
#include "base/subscription.hpp"

namespace lumbara {

template <class... Args>
class Listeners {
 public:
  using Listener = std::function<void(Args...)>;

  // The subscription stays safe to end after this list is gone.
  Subscription add(Listener listener) {
    std::lock_guard lock(state_->mutex);
    std::uint64_t id = state_->nextId++;
    state_->entries.emplace_back(id, std::make_shared<Listener>(std::move(listener)));
    std::weak_ptr<State> weak = state_;
    return Subscription([weak, id] {
      if (auto state = weak.lock()) {
        std::lock_guard lock(state->mutex);
        std::erase_if(state->entries, [id](const auto& entry) { return entry.first == id; });
      }
    });
  }

  // `area` and `onThrow` make the diagnostic line for a listener that throws.
  void notify(std::string_view area, std::string_view onThrow, const Args&... args) const {
    std::vector<std::shared_ptr<Listener>> targets;
    {
      std::lock_guard lock(state_->mutex);
      for (const auto& entry : state_->entries) targets.push_back(entry.second);
    }
    for (const auto& listener : targets) {
      try {
        (*listener)(args...);
      } catch (...) {
        diag::warn(area, "{}", onThrow);
      }
    }
  }

 private:
  struct State {
    std::mutex mutex;
    std::uint64_t nextId = 1;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Listener>>> entries;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace lumbara
