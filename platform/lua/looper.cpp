/*
 * Looks up three dispatch functions once, from the table the state pushes, and forwards each frame
 * call to the matching one until Destroy releases them.
 */
#include "platform/lua/looper.h"

#include "platform/engine/base/log.h"

namespace lua {

Looper::Looper(State& state) {
  lua_State* L = state.L();
  if (!L) return;
  state.PushLooperTable();
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    engine::Log::Error("lua: the frame-loop driver needs a started state");
    return;
  }
  // The fetched values stay on the stack, so the table's index sinks from -1 to -3 and four values
  // are popped.
  lua_getfield(L, -1, "Update");
  update_ = Function::FromStack(L, -1);
  lua_getfield(L, -2, "LateUpdate");
  lateUpdate_ = Function::FromStack(L, -1);
  lua_getfield(L, -3, "FixedUpdate");
  fixedUpdate_ = Function::FromStack(L, -1);
  lua_pop(L, 4);
}

void Looper::Update(float deltaTime, float unscaledDeltaTime) {
  update_.Call(deltaTime, unscaledDeltaTime);
}

void Looper::LateUpdate() {
  lateUpdate_.Call();
}

void Looper::FixedUpdate(float fixedDeltaTime) {
  fixedUpdate_.Call(fixedDeltaTime);
}

void Looper::Destroy() {
  update_.Dispose();
  lateUpdate_.Dispose();
  fixedUpdate_.Dispose();
}

}  // namespace lua
