// CameraExt as scripts see it: methods of Camera (`camera:rayCast(pos)`) and functions of
// `Extends.CameraExt`.
#include "host/extends/camera_ext.h"
#include "host/extends/extends_lua_private.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/graphics/camera.h"
#include "platform/lua/class.h"

namespace Extends {

void RegisterCameraExt(lua::State& state) {
  using X = CameraExt;
  lua::Extend<engine::Camera> m(state);
  lua::Class<CameraExt> s(state, "Extends", "CameraExt");
  // Registers one function twice under one name. As a method, the object before the colon fills
  // the Camera* parameter; as a static function, the script passes the camera itself. So
  // `camera:WorldToScreenPointLua(1, 2, 3)` and `Extends.CameraExt.WorldToScreenPointLua(camera,
  // 1, 2, 3)` run the same code.
  auto both = [&](const char* name, auto f) {
    m.Method(name, f);
    s.StaticFunction(name, f);
  };
  // A function pointer drops default arguments, so the optional type of maxdistance is what marks
  // it as omissible.
  both("rayCast", &X::rayCast);
  both("ScreenPointToRayLua", &X::ScreenPointToRayLua);
  both("ViewportPointToRayLua", &X::ViewportPointToRayLua);
  both("ScreenToViewportPointLua", &X::ScreenToViewportPointLua);
  both("ScreenToWorldPointLua", &X::ScreenToWorldPointLua);
  both("WorldToScreenPointLua", &X::WorldToScreenPointLua);
  both("WorldToViewportPointLua", &X::WorldToViewportPointLua);
  both("ViewportToScreenPointLua", &X::ViewportToScreenPointLua);
  both("ViewportToWorldPointLua", &X::ViewportToWorldPointLua);
}

}  // namespace Extends
