/*
 * Implements the waiting side of frame routines: each awaiter records in the routine's task which
 * frame to resume and under what condition. SuspendTask runs first and sets the leaf, wait kind
 * and earliest frame, then a SetWait function adds the detail for that kind. Nested routines share
 * the outer routine's task, so a wait or fault at any depth lands in one record.
 */
#include "platform/engine/core/routine.h"

#include <exception>
#include <string>

#include "platform/engine/base/log.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/routine_private.h"

namespace engine {

Routine& Routine::operator=(Routine&& other) noexcept {
  if (this != &other) {
    // The old frame is destroyed before its handle is overwritten, or it would leak; a released
    // Routine has a null handle and destroys nothing.
    if (handle_) handle_.destroy();
    handle_ = std::exchange(other.handle_, {});
  }
  return *this;
}

Routine::~Routine() {
  if (handle_) handle_.destroy();
}

void Routine::promise_type::unhandled_exception() {
  std::string what = "unknown exception";
  try {
    // Rethrows the exception in flight to read its message; types not derived from std::exception
    // keep the default text.
    throw;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  Log::Error("Exception in routine: " + what);
  // The flag makes FinalAwaiter skip the continuation, so outer routines don't resume after a
  // nested failure.
  detail::FaultTask(task);
}

std::coroutine_handle<> Routine::promise_type::NestedAwaiter::await_suspend(Handle parent) {
  Handle child_handle = child.handle_;
  // Must be set before the child runs, because its own awaits read the task from its promise. The
  // child stays owned by the awaiter in the parent's frame.
  child_handle.promise().task = parent.promise().task;
  child_handle.promise().continuation = parent;
  // Run the child now, up to its first wait; when it ends it transfers back to the parent.
  return child_handle;
}

void Routine::promise_type::SecondsAwaiter::await_suspend(Handle h) {
  detail::SuspendTask(h.promise().task, h,
                      realtime ? RoutineWait::SecondsRealtime : RoutineWait::Seconds);
  detail::SetWaitSeconds(h.promise().task, seconds, realtime);
}

void Routine::promise_type::AsyncAwaiter::await_suspend(Handle h) {
  detail::SuspendTask(h.promise().task, h, RoutineWait::Async);
  detail::SetWaitAsync(h.promise().task, std::move(op));
}

void Routine::promise_type::PredicateAwaiter::await_suspend(Handle h) {
  detail::SuspendTask(h.promise().task, h, RoutineWait::Until);
  detail::SetWaitPredicate(h.promise().task, std::move(predicate), expected);
}

namespace detail {

void SuspendTask(RoutineTask* task, std::coroutine_handle<> leaf, RoutineWait wait) {
  if (!task) return;  // a routine resumed by hand, outside any behaviour
  task->leaf = leaf;
  task->wait = wait;
  Engine* engine = Engine::Current();
  uint64_t frame = engine ? engine->frameCount() : 0;
  // In frame 10, an EndOfFrame wait made during the tick before that point is ready in frame 10;
  // other waits, or a later one, are ready from frame 11.
  if (wait == RoutineWait::EndOfFrame && engine && engine->inTick() &&
      !engine->endOfFramePassed()) {
    task->readyFrame = frame;  // later in this same frame
  } else {
    task->readyFrame = frame + 1;
  }
}

void SetWaitSeconds(RoutineTask* task, float seconds, bool realtime) {
  if (!task) return;
  Engine* engine = Engine::Current();
  double now = 0;
  if (engine) now = realtime ? engine->time().realtimeSinceStartup : engine->time().time;
  // Stored as an absolute time on the chosen clock: waiting 0.5 at time 12 gives 12.5.
  task->until = now + seconds;
}

void SetWaitAsync(RoutineTask* task, AsyncOperationPtr op) {
  if (task) task->op = std::move(op);
}

void SetWaitPredicate(RoutineTask* task, std::function<bool()> predicate, bool expected) {
  if (!task) return;
  task->predicate = std::move(predicate);
  task->expected = expected;
}

bool TaskFaulted(RoutineTask* task) {
  return task && task->faulted;
}

void FaultTask(RoutineTask* task) {
  if (task) task->faulted = true;
}

}  // namespace detail
}  // namespace engine
