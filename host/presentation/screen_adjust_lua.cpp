// ScreenAdjust as scripts see it.
#include "host/presentation/presentation_lua.h"
#include "host/presentation/screen_adjust.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace AppFramework {

// Scripts get direct access to the three fields, so an assignment changes only the stored value
// and no camera. HalfHeightFor is not bound; a script sees its result through the camera size that
// adjust() sets.
void RegisterScreenAdjust(lua::State& L) {
  lua::Class<ScreenAdjust, engine::Behaviour>(L, "AppFramework", "ScreenAdjust")
      .Doc(
          "Fits the camera's orthographic size to the screen from a design size, once when it "
          "awakes: after changing its fields or the resolution, call adjust()")
      .Property("devHeight", &ScreenAdjust::devHeight)
      .Property("devWidth", &ScreenAdjust::devWidth)
      .Property("adjustwidth", &ScreenAdjust::adjustwidth)
      .Method("adjust", &ScreenAdjust::adjust)
      .Doc("adjust", "fits the cameras on this object to the screen again");
  lua::RegisterComponentType<ScreenAdjust>(L);
}

}  // namespace AppFramework
