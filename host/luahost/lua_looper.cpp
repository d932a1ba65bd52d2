/*
 * Forwards the engine's frame callbacks and times to a lua::Looper; until SetState receives a
 * state, they do nothing.
 */
#include "host/luahost/lua_looper.h"

#include "platform/engine/core/time.h"

namespace AppFramework {

void LuaLooper::SetState(lua::State* state) {
  // A null state leaves an existing looper in place.
  if (state) looper_.emplace(*state);
}

void LuaLooper::Update() {
  if (looper_) looper_->Update(engine::Time::deltaTime(), engine::Time::unscaledDeltaTime());
}

void LuaLooper::LateUpdate() {
  if (looper_) looper_->LateUpdate();
}

void LuaLooper::FixedUpdate() {
  if (looper_) looper_->FixedUpdate(engine::Time::fixedDeltaTime());
}

void LuaLooper::OnDestroy() {
  if (looper_) looper_->Destroy();
}

}  // namespace AppFramework
