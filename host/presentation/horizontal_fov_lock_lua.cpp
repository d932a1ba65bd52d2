// HorizontalFOVLock and ShowCameraHorizontalFOV as scripts see them.
#include "host/presentation/horizontal_fov_lock.h"
#include "host/presentation/presentation_lua.h"
#include "platform/engine/graphics/camera.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace AppFramework {

void RegisterHorizontalFOVLock(lua::State& L) {
  // Bound as a plain member: a script's write stores the number, and since only Awake uses it, the
  // camera does not follow a write made after that.
  lua::Class<HorizontalFOVLock, engine::Behaviour>(L, "AppFramework", "HorizontalFOVLock")
      .Property("fixedHorizontalFOV", &HorizontalFOVLock::fixedHorizontalFOV);
  lua::RegisterComponentType<HorizontalFOVLock>(L);
  // cam goes through its accessors, so scripts deal in Camera objects while the component holds a
  // handle.
  lua::Class<ShowCameraHorizontalFOV, engine::Behaviour>(L, "AppFramework",
                                                         "ShowCameraHorizontalFOV")
      .Property("cam", &ShowCameraHorizontalFOV::cam, &ShowCameraHorizontalFOV::set_cam)
      .Property("horizontalFOV", &ShowCameraHorizontalFOV::horizontalFOV)
      .Property("loggedFOV", &ShowCameraHorizontalFOV::loggedFOV);
  lua::RegisterComponentType<ShowCameraHorizontalFOV>(L);
}

}  // namespace AppFramework
