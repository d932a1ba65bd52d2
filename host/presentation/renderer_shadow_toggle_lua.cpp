// RendererShadowToggle as scripts see it.
#include "host/presentation/presentation_lua.h"
#include "host/presentation/renderer_shadow_toggle.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace AppFramework {

void RegisterRendererShadowToggle(lua::State& L) {
  // The setters store the flag and do nothing more, so unlike Mirror's they mark nothing for
  // redraw; code that applies the settings has to read them for itself.
  lua::Class<RendererShadowToggle, engine::Behaviour>(L, "AppFramework", "RendererShadowToggle")
      .Property(
          "receiveShadows", [](RendererShadowToggle* t) { return t->receiveShadows; },
          [](RendererShadowToggle* t, bool v) { t->receiveShadows = v; })
      .Property(
          "castShadows", [](RendererShadowToggle* t) { return t->castShadows; },
          [](RendererShadowToggle* t, bool v) { t->castShadows = v; });
  lua::RegisterComponentType<RendererShadowToggle>(L);
}

}  // namespace AppFramework
