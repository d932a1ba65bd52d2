// TextSetMaxWidth as scripts see it.
#include "host/text/text_lua.h"
#include "host/text/text_set_max_width.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace AppFramework {

void RegisterTextSetMaxWidth(lua::State& L) {
  // Setting maxwidth to 0 makes resetLayOutElement return early, so a layout element that is
  // already enabled stays enabled.
  lua::Class<TextSetMaxWidth, engine::Behaviour>(L, "AppFramework", "TextSetMaxWidth")
      .Property("maxwidth", &TextSetMaxWidth::maxwidth)
      .Method("resetLayOutElement", &TextSetMaxWidth::resetLayOutElement);
  lua::RegisterComponentType<TextSetMaxWidth>(L);
}

}  // namespace AppFramework
