// VirtualCamera as scripts see it. Its lens is a value, as the engine's lens settings are:
//   local lens = vcam.m_Lens; lens.OrthographicSize = 6.4; vcam.m_Lens = lens
#include "platform/engine/render/virtual_camera.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"
#include "platform/lua/engine_lua/engine_lua_private.h"

namespace lua::engine_face {

void RegisterVirtualCamera(State& state) {
  using engine::LensSettings;
  using engine::VirtualCamera;
  Class<LensSettings>(state, "Engine", "LensSettings")
      .Constructor([] { return LensSettings(); })
      .Property("OrthographicSize", &LensSettings::OrthographicSize)
      .Property("FieldOfView", &LensSettings::FieldOfView)
      .Property("NearClipPlane", &LensSettings::NearClipPlane)
      .Property("FarClipPlane", &LensSettings::FarClipPlane);
  Class<VirtualCamera, engine::Behaviour>(state, "Engine", "VirtualCamera")
      // A copy: a lens changes only when it is assigned back, which also applies it.
      .Property(
          "m_Lens", [](VirtualCamera* v) { return LensSettings(v->lens()); },
          [](VirtualCamera* v, const LensSettings& l) { v->set_lens(l); })
      .Method("Apply", &VirtualCamera::Apply);
  RegisterComponentType<VirtualCamera>(state);
}

}  // namespace lua::engine_face
