// The frame-loop driver component: raises UpdateBeat, LateUpdateBeat and FixedUpdateBeat in Lua
// every frame. It holds only references, which turn dead when the state closes, so a driver
// that outlives the state does nothing.
#pragma once

#include <optional>

#include "platform/engine/core/behaviour.h"
#include "platform/lua/looper.h"

namespace AppFramework {

class LuaLooper : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "LuaLooper"; }

  void SetState(lua::State* state);

  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;
  void OnDestroy() override;

 private:
  std::optional<lua::Looper> looper_;
};

}  // namespace AppFramework
