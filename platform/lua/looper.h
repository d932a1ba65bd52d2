// The host side of the frame-loop driver: raises the Lua events UpdateBeat, LateUpdateBeat and
// FixedUpdateBeat that the base scripts define.
//
// The dispatch functions are looked up once, when the Looper is made; each frame costs one
// protected call per event, whatever the number of handlers.
#pragma once

#include "platform/lua/reference.h"
#include "platform/lua/state.h"

namespace lua {

class Looper {
 public:
  // The state must have been started (State::Start); otherwise the Looper does nothing.
  explicit Looper(State& state);

  bool IsReady() const { return update_.IsAlive(); }
  void Update(float deltaTime, float unscaledDeltaTime);
  void LateUpdate();
  void FixedUpdate(float fixedDeltaTime);
  // Drops the references; later calls do nothing.
  void Destroy();

 private:
  Function update_;
  Function lateUpdate_;
  Function fixedUpdate_;
};

}  // namespace lua
