// The UI event system: turns pointer input (InputSystem, at the Input phase) into enter, exit,
// down, up, click, begin drag, drag and end drag events on scene objects.
//
// Each frame's pointer changes are raycast through every enabled raycaster: graphic raycasters
// (UI graphics with raycastTarget under their canvas) and physics raycasters (colliders seen
// through a view). The topmost hit wins: UI before the world, then higher canvas sorting order,
// then later in hierarchy order (what is drawn on top); world hits by distance. An event goes to
// the nearest object at or above the hit that handles it (a hit with no handler swallows it);
// enter and exit go to every object whose hover state changed. A press becomes a drag once the
// pointer has moved pixelDragThreshold pixels; a drag cancels the click.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/engine/base/math.h"
#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/serialized_fields.h"
#include "platform/engine/device/input.h"

namespace engine {
namespace UI {

enum class InputButton { Left = 0, Right = 1, Middle = 2 };

class PointerEventData : public std::enable_shared_from_this<PointerEventData> {
 public:
  Vector2 position, delta, pressPosition;
  InputButton button = InputButton::Left;
  int clickCount = 0;
  float clickTime = 0;
  int pointerId = -1;
  bool dragging = false;
  bool eligibleForClick = false;
  bool useDragThreshold = true;
  ObjectHandle pointerPressHandle, rawPointerPressHandle, pointerEnterHandle, pointerDragHandle,
      currentHitHandle;
  std::vector<ObjectHandle> hovered;

  GameObject* pointerPress() const { return Object::ResolveAs<GameObject>(pointerPressHandle); }
  GameObject* rawPointerPress() const {
    return Object::ResolveAs<GameObject>(rawPointerPressHandle);
  }
  GameObject* pointerEnter() const { return Object::ResolveAs<GameObject>(pointerEnterHandle); }
  GameObject* pointerDrag() const { return Object::ResolveAs<GameObject>(pointerDragHandle); }
  GameObject* pointerCurrentRaycast() const {
    return Object::ResolveAs<GameObject>(currentHitHandle);
  }
  bool IsPointerMoving() const { return delta.sqrMagnitude() > 0; }
};

class IPointerEnterHandler {
 public:
  virtual ~IPointerEnterHandler() = default;
  virtual void OnPointerEnter(PointerEventData& e) = 0;
};
class IPointerExitHandler {
 public:
  virtual ~IPointerExitHandler() = default;
  virtual void OnPointerExit(PointerEventData& e) = 0;
};
class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& e) = 0;
};
class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& e) = 0;
};
class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& e) = 0;
};
class IBeginDragHandler {
 public:
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& e) = 0;
};
class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& e) = 0;
};
class IEndDragHandler {
 public:
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& e) = 0;
};

// The end of a drag over this object: e.pointerDrag() is the object dragged. Sent before the
// dragged object's OnEndDrag.
class IDropHandler {
 public:
  virtual ~IDropHandler() = default;
  virtual void OnDrop(PointerEventData& e) = 0;
};

struct RaycastResult {
  ObjectHandle gameObject;
  int sortingOrder = 0;  // of the canvas (UI); world hits sort after every canvas
  int depth = 0;         // hierarchy draw order inside the canvas
  float distance = 0;    // world hits
  bool world = false;
};

class BaseRaycaster : public Behaviour {
 public:
  ~BaseRaycaster() override;
  virtual void Raycast(Vector2 screenPoint, std::vector<RaycastResult>& out) = 0;
  static const std::vector<BaseRaycaster*>& Enabled();

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

// Hits the raycast-target graphics of the canvas on its object.
class GraphicRaycaster final : public BaseRaycaster {
 public:
  std::string_view TypeName() const override { return "GraphicRaycaster"; }
  std::unique_ptr<Component> Clone() const override { return CloneByCopy(*this); }
  void Raycast(Vector2 screenPoint, std::vector<RaycastResult>& out) override;
};

// Hits 2D and 3D colliders under the screen point, through the Camera on its object: 3D
// colliders along the camera's ray, 2D ones where the ray meets the plane z = 0.
class PhysicsRaycaster final : public BaseRaycaster {
 public:
  std::string_view TypeName() const override { return "PhysicsRaycaster"; }
  static void DeclareFields(FieldDeclaration<PhysicsRaycaster>& d) {
    d.Member("eventMask", &PhysicsRaycaster::eventMask);
  }
  std::unique_ptr<Component> Clone() const override { return CloneByCopy(*this); }
  int eventMask = -1;
  void Raycast(Vector2 screenPoint, std::vector<RaycastResult>& out) override;
};

class EventSystem final : public Behaviour {
 public:
  ~EventSystem() override;
  std::string_view TypeName() const override { return "EventSystem"; }
  static void DeclareFields(FieldDeclaration<EventSystem>& d) {
    d.Member("pixelDragThreshold", &EventSystem::pixelDragThreshold);
  }
  static EventSystem* current();

  int pixelDragThreshold = 10;
  // Raycasts at a screen point through every enabled raycaster, topmost first.
  static std::vector<RaycastResult> RaycastAll(Vector2 screenPoint);
  // The object the pointer is over, or null.
  bool IsPointerOverGameObject(int pointerId = -1) const;
  // Handles one pointer change now (the frame's input arrives through InputSystem).
  void Process(const PointerInput& input);
  std::shared_ptr<PointerEventData> PointerData(int pointerId) const;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void HandleEnterExit(PointerEventData& data, GameObject* target);
  std::map<int, std::shared_ptr<PointerEventData>> pointers_;
  int listener_ = 0;
};

// Handler lookup and delivery, as the event system does it.
template <class I>
GameObject* GetEventHandler(GameObject* go) {
  for (Transform* t = go ? go->transform() : nullptr; t; t = t->parent()) {
    for (const auto& c : t->gameObject()->components()) {
      auto* b = dynamic_cast<Behaviour*>(c.get());
      if (dynamic_cast<I*>(c.get()) && !c->IsDestroyed() && (!b || b->isActiveAndEnabled()))
        return t->gameObject();
    }
  }
  return nullptr;
}

template <class I, class Fn>
bool Execute(GameObject* go, Fn&& fn) {
  if (!go) return false;
  std::vector<ObjectHandle> targets;
  for (const auto& c : go->components()) {
    auto* b = dynamic_cast<Behaviour*>(c.get());
    if (dynamic_cast<I*>(c.get()) && !c->IsDestroyed() && (!b || b->isActiveAndEnabled()))
      targets.push_back(c->handle());
  }
  for (ObjectHandle h : targets)
    if (auto* i = Object::ResolveAs<I>(h)) fn(*i);
  return !targets.empty();
}

// Development mode: a press over a canvas that cannot hear it (no EventSystem in the scene, or
// no GraphicRaycaster on the canvas) gets one warning naming the canvas. The input system calls
// it for each press.
void WarnUnheardPress(Vector2 screenPoint);

}  // namespace UI
}  // namespace engine
