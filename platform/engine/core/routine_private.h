// The frame loop's record of one started routine. Engine internals only.
#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>

#include "platform/engine/base/async_operation.h"
#include "platform/engine/core/routine.h"

namespace engine {

struct RoutineTask {
  uint64_t id = 0;
  Behaviour* owner = nullptr;
  size_t ownerSlot = 0;          // place in owner->routines_, holes included
  Routine::Handle top;           // owned: destroying it destroys any nested frames too
  std::coroutine_handle<> leaf;  // the innermost frame, which is the one that waits
  RoutineWait wait = RoutineWait::None;
  uint64_t readyFrame = 0;  // not resumed before this frame
  double until = 0;         // Seconds (scaled time) / SecondsRealtime (real time)
  AsyncOperationPtr op;
  std::function<bool()> predicate;
  bool expected = true;
  bool running = false;  // inside resume(): destruction must wait until it returns
  bool stopRequested = false;
  bool faulted = false;
  bool dead = false;  // frame destroyed; the record goes at the next compaction
};

}  // namespace engine
