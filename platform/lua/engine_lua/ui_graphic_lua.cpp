// The UI drawing bases as scripts see them: Graphic (colour, raycast flag, dirty marks and their
// callbacks), BaseMeshEffect (the base of mesh modifiers), Canvas (sorting) and Image with the
// ImageType enum, so scripts can build UI.
#include "platform/engine/ui/ui_canvas.h"
#include "platform/engine/ui/ui_graphic.h"
#include "platform/engine/ui/ui_image.h"
#include "platform/engine/ui/ui_mesh_effect.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"
#include "platform/lua/engine_lua/engine_lua_private.h"

namespace lua::engine_face {

void RegisterUIGraphics(State& state) {
  using engine::UI::Canvas;
  using engine::UI::Graphic;
  using engine::UI::Image;
  Class<Graphic, engine::Behaviour>(state, "Engine", "Graphic")
      .Property("color", &Graphic::color, &Graphic::set_color)
      .Property("raycastTarget", &Graphic::raycastTarget, &Graphic::set_raycastTarget)
      .Method("SetVerticesDirty", &Graphic::SetVerticesDirty)
      .Method("SetAllDirty", &Graphic::SetAllDirty)
      // Gives an id for the removal.
      .Method("RegisterDirtyVerticesCallback",
              [](Graphic* g, Function fn) {
                return g->RegisterDirtyVerticesCallback([fn]() mutable { fn.Call(); });
              })
      .Method("UnregisterDirtyVerticesCallback", &Graphic::UnregisterDirtyVerticesCallback);
  RegisterComponentType<Graphic>(state);

  using engine::UI::BaseMeshEffect;
  Class<BaseMeshEffect, engine::Behaviour>(state, "Engine", "BaseMeshEffect")
      .Property("graphic", [](BaseMeshEffect* e) { return e->graphic(); })
      .Method("IsActive", &BaseMeshEffect::IsActive);
  RegisterComponentType<BaseMeshEffect>(state);

  Class<Canvas, engine::Behaviour>(state, "Engine", "Canvas")
      .Property("sortingOrder", &Canvas::sortingOrder, &Canvas::set_sortingOrder)
      .Property("overrideSorting", &Canvas::overrideSorting, &Canvas::set_overrideSorting);
  RegisterComponentType<Canvas>(state);

  Enum(state, "Engine", "ImageType").Values(Image::kTypeNames);
  Class<Image, Graphic>(state, "Engine", "Image")
      .Property(
          "sprite", [](Image* i) { return OwnedObject{i->sprite()}; },
          [](Image* i, OwnedArg<engine::Sprite> s) { i->set_sprite(s.object); })
      .Property("type", &Image::type, &Image::set_type)
      .Property("fillAmount", &Image::fillAmount, &Image::set_fillAmount);
  RegisterComponentType<Image>(state);
}

}  // namespace lua::engine_face
