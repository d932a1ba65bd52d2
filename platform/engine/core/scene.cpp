/*
 * Turns a scene's ordered roots into a fresh vector of their game objects, which the caller owns.
 */
#include "platform/engine/core/scene.h"

#include "platform/engine/core/game_object.h"
#include "platform/engine/core/transform.h"

namespace engine {

std::vector<GameObject*> Scene::GetRootGameObjects() const {
  std::vector<GameObject*> out;
  out.reserve(roots_.size());
  for (Transform* t : roots_) out.push_back(t->gameObject());
  return out;
}

}  // namespace engine
