// Mirror as scripts see it: a mesh effect whose settings redraw its graphic.
#include "host/presentation/mirror.h"
#include "host/presentation/presentation_lua.h"
#include "platform/engine/ui/ui_graphic.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace AppFramework {

void RegisterMirror(lua::State& L) {
  // The accessors are lambdas rather than member pointers because a write has to do two things,
  // store the value and mark the graphic dirty, just as the setters in DeclareFields do.
  lua::Class<Mirror, engine::UI::BaseMeshEffect>(L, "AppFramework", "Mirror")
      .Property(
          "distance", [](Mirror* m) { return m->distance; },
          [](Mirror* m, float v) {
            m->distance = v;
            // Without a graphic the value is still stored and there is nothing to redraw.
            if (auto* g = m->graphic()) g->SetVerticesDirty();
          })
      .Property(
          "scale", [](Mirror* m) { return m->scale; },
          [](Mirror* m, float v) {
            m->scale = v;
            if (auto* g = m->graphic()) g->SetVerticesDirty();
          });
  lua::RegisterComponentType<Mirror>(L);
}

}  // namespace AppFramework
