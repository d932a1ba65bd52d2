/*
 * Gives an attached component the transform and name of its scene object, and takes it out of that
 * object on destruction. Unattached, it has its own name and a null transform. Destruction marks
 * the component, detaches it and hands it to the engine, which frees it at once or later.
 */
#include "platform/engine/core/component.h"

#include "platform/engine/base/log.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"

namespace engine {

Transform* Component::transform() const {
  return gameObject_ ? gameObject_->transform() : nullptr;
}

const std::string& Component::name() const {
  return gameObject_ ? gameObject_->name() : Object::name();
}

void Component::set_name(std::string name) {
  if (gameObject_) {
    gameObject_->set_name(std::move(name));
  } else {
    Object::set_name(std::move(name));
  }
}

void Component::DestroyImmediateImpl() {
  GameObject* go = gameObject_;
  if (!go) {
    MarkDestroyed();
    return;
  }
  if (go->transform() == this) {
    Log::Error("Can't destroy the Transform of '" + go->name() +
               "'; destroy the game object instead");
    return;
  }
  MarkDestroyed();
  auto& list = go->components_;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->get() != this) continue;
    // Ownership moves out before the erase, which would otherwise delete the component while this
    // method still runs on it.
    std::unique_ptr<Component> owned = std::move(*it);
    list.erase(it);
    ++go->componentVersion_;
    ++GameObject::componentChanges_;
    if (Engine* e = Engine::Current()) {
      e->Bury(std::move(owned));
    } else {
      owned.release();  // unreachable in practice: objects exist only inside an engine
    }
    return;
  }
}

}  // namespace engine
