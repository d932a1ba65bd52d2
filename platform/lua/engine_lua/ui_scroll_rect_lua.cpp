// ScrollRect as scripts see it: its axes, content and viewport, and the three drag handlers,
// which scripts call to hand a drag on to a scroll view (nested views do).
#include <memory>

#include "platform/engine/ui/ui_scroll_rect.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"
#include "platform/lua/engine_lua/engine_lua_private.h"

namespace lua::engine_face {

void RegisterUIScrollRect(State& state) {
  using engine::RectTransform;
  using engine::UI::PointerEventData;
  using engine::UI::ScrollRect;
  Enum(state, "Engine", "MovementType").Values(ScrollRect::kMovementTypeNames);
  Class<ScrollRect, engine::Behaviour>(state, "Engine", "ScrollRect")
      .Property("horizontal", &ScrollRect::horizontal, &ScrollRect::set_horizontal)
      .Property("vertical", &ScrollRect::vertical, &ScrollRect::set_vertical)
      .Property("movementType", &ScrollRect::movementType, &ScrollRect::set_movementType)
      .Property("content", &ScrollRect::content, &ScrollRect::set_content)
      .Property("viewport", &ScrollRect::viewport, &ScrollRect::set_viewport)
      .Property("dragging", &ScrollRect::dragging)
      .Method("OnBeginDrag",
              [](ScrollRect* s, const std::shared_ptr<PointerEventData>& e) {
                if (e) s->OnBeginDrag(*e);
              })
      .Method("OnDrag",
              [](ScrollRect* s, const std::shared_ptr<PointerEventData>& e) {
                if (e) s->OnDrag(*e);
              })
      .Method("OnEndDrag", [](ScrollRect* s, const std::shared_ptr<PointerEventData>& e) {
        if (e) s->OnEndDrag(*e);
      });
  RegisterComponentType<ScrollRect>(state);
}

}  // namespace lua::engine_face
