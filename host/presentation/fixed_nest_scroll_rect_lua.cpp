// FixedNestScrollRect as scripts see it.
#include <memory>

#include "host/presentation/fixed_nest_scroll_rect.h"
#include "host/presentation/presentation_lua.h"
#include "platform/engine/ui/ui_scroll_rect.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace AppFramework {

void RegisterFixedNestScrollRect(lua::State& L) {
  using engine::UI::PointerEventData;
  // The two views can be assigned, but an assignment lasts only until the object's parent changes,
  // when the search up the hierarchy replaces it. A value given to thisIsUpAndDown is likewise
  // overwritten at the next OnBeginDrag if thisScrollRect resolves. The parent property has no
  // setter because it records where the last search was made.
  lua::Class<FixedNestScrollRect, engine::Behaviour>(L, "AppFramework", "FixedNestScrollRect")
      .Property("thisScrollRect", &FixedNestScrollRect::thisScrollRect,
                &FixedNestScrollRect::set_thisScrollRect)
      .Property("anotherScrollRect", &FixedNestScrollRect::anotherScrollRect,
                &FixedNestScrollRect::set_anotherScrollRect)
      .Property("thisIsUpAndDown", &FixedNestScrollRect::thisIsUpAndDown)
      .Property("parent", &FixedNestScrollRect::parent)
      .Method("OnBeginDrag",
              [](FixedNestScrollRect* f, const std::shared_ptr<PointerEventData>& e) {
                // The handler takes a reference, so an empty event pointer has to be stopped here.
                // The call then does nothing.
                if (e) f->OnBeginDrag(*e);
              })
      .Method("OnDrag",
              [](FixedNestScrollRect* f, const std::shared_ptr<PointerEventData>& e) {
                if (e) f->OnDrag(*e);
              })
      .Method("OnEndDrag", [](FixedNestScrollRect* f, const std::shared_ptr<PointerEventData>& e) {
        if (e) f->OnEndDrag(*e);
      });
  lua::RegisterComponentType<FixedNestScrollRect>(L);
}

}  // namespace AppFramework
