// Get-or-add of the extension behaviours: the object's behaviour of that class, or a new one.
// The activating variant makes an object that is inactive in the hierarchy briefly active, so
// the new behaviour's creation and enable steps run now rather than when the object is next
// activated; the object ends with its old parent, local values and active flag, as that
// parent's last child.
#pragma once

#include "platform/engine/core/game_object.h"
#include "platform/engine/core/transform.h"

namespace Extends {

inline void ActivateBriefly(engine::GameObject* go) {
  if (go->activeInHierarchy()) return;
  engine::Transform* parent = go->transform()->parent();
  bool deactivate = false;
  if (!go->activeSelf()) {
    go->SetActive(true);
    deactivate = true;
  }
  go->transform()->SetParent(nullptr, false);
  if (deactivate) go->SetActive(false);
  go->transform()->SetParent(parent, false);
}

template <class T>
T* GetOrAdd(engine::GameObject* go, bool activating) {
  if (!go) return nullptr;
  if (T* existing = go->GetComponent<T>()) return existing;
  T* added = go->AddComponent<T>();
  if (added && activating) ActivateBriefly(go);
  return added;
}

}  // namespace Extends
