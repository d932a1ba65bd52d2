// UI as scripts see it: canvases, graphics and images, sorting groups, the event system, its
// raycasters and the pointer event data.
#include "platform/engine/core/game_object.h"
#include "platform/engine/render/sorting_group.h"
#include "platform/engine/ui/ui_canvas.h"
#include "platform/engine/ui/ui_event_system.h"
#include "platform/engine/ui/ui_graphic.h"
#include "platform/engine/ui/ui_image.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"
#include "platform/lua/engine_lua/engine_lua_private.h"

namespace lua::engine_face {

// Binds the UI and pointer classes to script names, each with its base so that inherited members
// carry over. Most entries are direct links to getters and setters, with lambdas where a plain
// field, a default or a conversion is involved. Components are declared first and then listed as
// component types at the end. Pointer event data is different: it is no component, it is held by
// shared pointer, and scripts can read it but not write it.
void RegisterUIEvents(State& state) {
  using namespace engine;
  using namespace engine::UI;
  // The names come from kRenderModeNames, so a new mode is added to that table and not here.
  Enum(state, "Engine", "RenderMode").Values(engine::UI::kRenderModeNames);
  Class<Canvas, Behaviour>(state, "Engine", "Canvas")
      .Property("renderMode", &Canvas::renderMode, &Canvas::set_renderMode)
      .Property("overrideSorting", &Canvas::overrideSorting, &Canvas::set_overrideSorting)
      .Property("sortingOrder", &Canvas::sortingOrder, &Canvas::set_sortingOrder);
  // canvas has no setter, so scripts can ask which canvas a graphic has but cannot assign one.
  Class<Graphic, Behaviour>(state, "Engine", "Graphic")
      .Property("color", &Graphic::color, &Graphic::set_color)
      .Property("raycastTarget", &Graphic::raycastTarget, &Graphic::set_raycastTarget)
      .Property("canvas", &Graphic::canvas)
      .Method("SetVerticesDirty", &Graphic::SetVerticesDirty)
      .Method("SetMaterialDirty", &Graphic::SetMaterialDirty)
      .Method("SetAllDirty", &Graphic::SetAllDirty);
  // Colour, raycastTarget and the dirty methods come from Graphic, so this class adds fillAmount
  // alone.
  Class<UI::Image, Graphic>(state, "Engine", "Image")
      .Property("fillAmount", &UI::Image::fillAmount, &UI::Image::set_fillAmount);
  Class<SortingGroup, Behaviour>(state, "Engine", "SortingGroup")
      .Property("sortingOrder", &SortingGroup::sortingOrder, &SortingGroup::set_sortingOrder)
      .Property("sortingLayerName", &SortingGroup::sortingLayerName,
                &SortingGroup::set_sortingLayerName);
  // current belongs to the type and not to an instance: scripts read EventSystem.current, and
  // cannot assign it. The drag threshold is a plain field, so its lambdas read and write it
  // directly, with no check on the value.
  Class<EventSystem, Behaviour>(state, "Engine", "EventSystem")
      .StaticProperty("current", &EventSystem::current)
      .Property(
          "pixelDragThreshold", [](EventSystem* e) { return e->pixelDragThreshold; },
          [](EventSystem* e, int v) { e->pixelDragThreshold = v; })
      .Method("IsPointerOverGameObject", [](EventSystem* e, std::optional<int> id) {
        // A call without an id is passed on as -1, so IsPointerOverGameObject() and
        // IsPointerOverGameObject(-1) give the same answer.
        return e->IsPointerOverGameObject(id.value_or(-1));
      });
  // Has no members of its own here. It is registered so that both raycasters below share a base
  // that scripts can name.
  Class<BaseRaycaster, Behaviour>(state, "Engine", "BaseRaycaster");
  Class<GraphicRaycaster, BaseRaycaster>(state, "Engine", "GraphicRaycaster");
  Class<PhysicsRaycaster, BaseRaycaster>(state, "Engine", "PhysicsRaycaster");
  // The lambdas take a shared pointer, so a script that keeps the event data keeps the object
  // alive. button is turned into an int, so scripts compare it with a number and not with an enum
  // value. The pointer objects and the current raycast are fetched through method calls at each
  // read, so they show the state at that moment.
  Class<PointerEventData>(state, "Engine", "PointerEventData")
      .Property("position", &PointerEventData::position)
      .Property("delta", &PointerEventData::delta)
      .Property("pressPosition", &PointerEventData::pressPosition)
      .Property(
          "button",
          [](const std::shared_ptr<PointerEventData>& d) { return static_cast<int>(d->button); })
      .Property("clickCount", &PointerEventData::clickCount)
      .Property("clickTime", &PointerEventData::clickTime)
      .Property("pointerId", &PointerEventData::pointerId)
      .Property("dragging", &PointerEventData::dragging)
      .Property("eligibleForClick", &PointerEventData::eligibleForClick)
      .Property("pointerPress",
                [](const std::shared_ptr<PointerEventData>& d) { return d->pointerPress(); })
      .Property("rawPointerPress",
                [](const std::shared_ptr<PointerEventData>& d) { return d->rawPointerPress(); })
      .Property("pointerEnter",
                [](const std::shared_ptr<PointerEventData>& d) { return d->pointerEnter(); })
      .Property("pointerDrag",
                [](const std::shared_ptr<PointerEventData>& d) { return d->pointerDrag(); })
      .Property(
          "pointerCurrentRaycast",
          [](const std::shared_ptr<PointerEventData>& d) { return d->pointerCurrentRaycast(); })
      .Method("IsPointerMoving",
              [](const std::shared_ptr<PointerEventData>& d) { return d->IsPointerMoving(); });
  // A component class declared above needs its own line here as well. BaseRaycaster is left out,
  // being present as a base alone, and so is PointerEventData, which is not a component.
  RegisterComponentType<Canvas>(state);
  RegisterComponentType<Graphic>(state);
  RegisterComponentType<UI::Image>(state);
  RegisterComponentType<SortingGroup>(state);
  RegisterComponentType<EventSystem>(state);
  RegisterComponentType<GraphicRaycaster>(state);
  RegisterComponentType<PhysicsRaycaster>(state);
}

}  // namespace lua::engine_face
