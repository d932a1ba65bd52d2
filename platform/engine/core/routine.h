// Frame routines: C++20 coroutines that a behaviour starts and the frame loop resumes.
//
//   engine::Routine Blink(Light* l) {
//     for (;;) { l->Toggle(); co_await engine::WaitForSeconds{0.5f}; }
//   }
//   behaviour->StartCoroutine(Blink(light));
//
// A routine runs at once up to its first wait. It can wait for the next frame, the end of the
// frame, scaled or real seconds, an async operation (resumed in the frame after it is done), a
// condition, or another routine (which then runs nested, and the outer one continues the moment
// it ends). Routines belong to their behaviour: stopping them, destroying the behaviour or
// deactivating its object destroys the coroutine frames, so locals are destroyed and nothing
// resumes afterwards.
#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

#include "platform/engine/base/async_operation.h"

namespace engine {

class Behaviour;
struct RoutineTask;

// Identifies a started routine, for StopCoroutine. A default one refers to nothing.
struct Coroutine {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  friend bool operator==(const Coroutine&, const Coroutine&) = default;
};

enum class RoutineWait : uint8_t {
  None,
  NextFrame,
  EndOfFrame,
  Seconds,
  SecondsRealtime,
  Async,
  Until,
};

struct NextFrame {};
struct EndOfFrame {};
struct WaitForSeconds {
  float seconds = 0;
};
struct WaitForSecondsRealtime {
  float seconds = 0;
};
// Resumes in the first routine pass where the predicate holds (checked once per frame).
struct WaitUntil {
  std::function<bool()> predicate;
};
struct WaitWhile {
  std::function<bool()> predicate;
};

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&& other) noexcept;
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine();

  bool valid() const { return static_cast<bool>(handle_); }
  bool done() const { return !handle_ || handle_.done(); }

  // Scheduling internals (the engine and the awaiters below).
  Handle release() { return std::exchange(handle_, {}); }

 private:
  explicit Routine(Handle h) : handle_(h) {}
  Handle handle_;
};

namespace detail {

// Records what the routine's task now waits for; the frame loop resumes `leaf` when it holds.
void SuspendTask(RoutineTask* task, std::coroutine_handle<> leaf, RoutineWait wait);
void SetWaitSeconds(RoutineTask* task, float seconds, bool realtime);
void SetWaitAsync(RoutineTask* task, AsyncOperationPtr op);
void SetWaitPredicate(RoutineTask* task, std::function<bool()> predicate, bool expected);
bool TaskFaulted(RoutineTask* task);
void FaultTask(RoutineTask* task);

template <class Promise>
struct SimpleWait {
  RoutineWait kind;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Promise> h) { SuspendTask(h.promise().task, h, kind); }
  void await_resume() const noexcept {}
};

}  // namespace detail

struct Routine::promise_type {
  RoutineTask* task = nullptr;           // the started routine this frame belongs to
  std::coroutine_handle<> continuation;  // the routine awaiting this one, if nested

  Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
  std::suspend_always initial_suspend() noexcept { return {}; }

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle h) noexcept {
      promise_type& p = h.promise();
      // A faulted routine ends as a whole: the outer routine is not resumed.
      if (p.continuation && !detail::TaskFaulted(p.task)) return p.continuation;
      return std::noop_coroutine();
    }
    void await_resume() const noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  void return_void() noexcept {}
  void unhandled_exception();

  struct NestedAwaiter {
    Routine child;
    bool await_ready() const noexcept { return child.done(); }
    std::coroutine_handle<> await_suspend(Handle parent);
    void await_resume() const noexcept {}
  };

  struct SecondsAwaiter {
    float seconds;
    bool realtime;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Handle h);
    void await_resume() const noexcept {}
  };

  struct AsyncAwaiter {
    AsyncOperationPtr op;
    bool await_ready() const { return !op || op->isDone(); }
    void await_suspend(Handle h);
    void await_resume() const noexcept {}
  };

  struct PredicateAwaiter {
    std::function<bool()> predicate;
    bool expected;  // resume once predicate() == expected
    bool await_ready() const { return !predicate || predicate() == expected; }
    void await_suspend(Handle h);
    void await_resume() const noexcept {}
  };

  detail::SimpleWait<promise_type> await_transform(NextFrame) { return {RoutineWait::NextFrame}; }
  detail::SimpleWait<promise_type> await_transform(EndOfFrame) { return {RoutineWait::EndOfFrame}; }
  SecondsAwaiter await_transform(WaitForSeconds w) { return {w.seconds, false}; }
  SecondsAwaiter await_transform(WaitForSecondsRealtime w) { return {w.seconds, true}; }
  PredicateAwaiter await_transform(WaitUntil w) { return {std::move(w.predicate), true}; }
  PredicateAwaiter await_transform(WaitWhile w) { return {std::move(w.predicate), false}; }
  NestedAwaiter await_transform(Routine&& r) { return {std::move(r)}; }
  template <class T>
  requires std::is_convertible_v<T&&, AsyncOperationPtr> AsyncAwaiter await_transform(T&& op) {
    return {AsyncOperationPtr(std::forward<T>(op))};
  }
};

}  // namespace engine
