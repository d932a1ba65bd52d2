// Collider2DButtonImage as scripts see it.
#include "host/presentation/collider2d_button_image.h"
#include "host/presentation/presentation_lua.h"
#include "platform/engine/graphics/camera.h"
#include "platform/engine/physics/physics2d.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace AppFramework {

void RegisterCollider2DButtonImage(lua::State& L) {
  // Reading areaColliders builds a new list from the handles, so a script that changes the list it
  // read must assign it back for the change to count.
  lua::Class<Collider2DButtonImage, engine::UI::Image>(L, "AppFramework", "Collider2DButtonImage")
      .Property("areaColliders", &Collider2DButtonImage::colliders,
                &Collider2DButtonImage::set_colliders)
      .Property("isInverse", &Collider2DButtonImage::isInverse)
      .Method("IsRaycastLocationValid",
              [](Collider2DButtonImage* b, engine::Vector2 p, engine::Camera* cam) {
                // Without a camera the point is tested as it stands, so the script must then pass
                // world coordinates.
                return b->IsRaycastLocationValid(p, cam);
              });
  lua::RegisterComponentType<Collider2DButtonImage>(L);
}

}  // namespace AppFramework
