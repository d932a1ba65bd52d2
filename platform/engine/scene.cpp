/*
 * Lists a scene's root objects in the order of roots_, as a new vector the caller may change.
 */
#include "platform/engine/scene.h"

#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"

namespace engine {

std::vector<GameObject*> Scene::GetRootGameObjects() const {
  std::vector<GameObject*> out;
  out.reserve(roots_.size());
  for (Transform* t : roots_) out.push_back(t->gameObject());
  return out;
}

}  // namespace engine
