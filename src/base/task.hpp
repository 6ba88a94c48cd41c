#pragma once
// Task<T>: a coroutine that runs on the core loop and answers a T. It starts when awaited (or when
// the loop spawns it) and hands its value to whoever awaits it:
//
//   Task<Result<Json>> loadMe(ApiClient& api) {
//     ApiResult answer = co_await api.apiResult("/me");   // the request runs on a worker
//     if (!answer.ok) co_return fail(...);
//     co_return answer.data;
//   }
//
// Coroutines take their inputs by value (a reference would outlive what it names) and resume only
// on the loop (event_loop.hpp), so the state they touch needs no lock. An exception escaping a task
// is a programmer error: it travels to the awaiting task, and the loop reports it at the root.
//
// GCC 12 destroys braced temporaries twice when they live across a suspension, so a statement with
// co_await holds no braced initialiser, lambda or `= {}` default argument: name them first.
//
//   auto work = loop.blocking([request] { … });   // named
//   HttpResponse answer = co_await work;
//
// Default arguments of coroutines are written `T()`. The style test checks these rules.
#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace lumbara {

template <class T = void>
class Task;

namespace task_detail {

struct PromiseBase {
  std::coroutine_handle<> continuation;
  std::exception_ptr exception;

  std::suspend_always initial_suspend() noexcept { return {}; }
  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> done) noexcept {
      auto next = done.promise().continuation;
      return next ? next : std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { exception = std::current_exception(); }
};

template <class T>
struct Promise : PromiseBase {
  std::optional<T> value;
  Task<T> get_return_object() noexcept;
  template <class U>
  void return_value(U&& result) {
    value.emplace(std::forward<U>(result));
  }
};

template <>
struct Promise<void> : PromiseBase {
  Task<void> get_return_object() noexcept;
  void return_void() noexcept {}
};

}  // namespace task_detail

template <class T>
class [[nodiscard]] Task {
 public:
  using promise_type = task_detail::Promise<T>;
  using Handle = std::coroutine_handle<promise_type>;
  using value_type = T;

  Task() = default;
  explicit Task(Handle handle) : handle_(handle) {}
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  bool valid() const { return static_cast<bool>(handle_); }

  bool await_ready() const noexcept { return false; }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller) noexcept {
    handle_.promise().continuation = caller;
    return handle_;
  }
  T await_resume() {
    auto& promise = handle_.promise();
    if (promise.exception) std::rethrow_exception(promise.exception);
    if constexpr (!std::is_void_v<T>) return std::move(*promise.value);
  }

 private:
  void reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

namespace task_detail {
template <class T>
Task<T> Promise<T>::get_return_object() noexcept {
  return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline Task<void> Promise<void>::get_return_object() noexcept {
  return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}
}  // namespace task_detail

// A task that is already done with `value` (for functions that sometimes need no waiting).
template <class T>
Task<T> ready(T value) {
  co_return value;
}

}  // namespace lumbara
