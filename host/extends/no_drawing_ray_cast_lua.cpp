// NoDrawingRayCast as scripts see it: a graphic that takes raycasts and draws nothing.
#include "host/extends/extends_lua_private.h"

#include "host/extends/no_drawing_ray_cast.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace Extends {

void RegisterNoDrawingRayCast(lua::State& L) {
  lua::Class<NoDrawingRayCast, engine::UI::Graphic>(L, "Extends", "NoDrawingRayCast");
  lua::RegisterComponentType<NoDrawingRayCast>(L);
}

}  // namespace Extends
