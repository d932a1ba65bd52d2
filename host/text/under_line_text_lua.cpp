// UnderLineText as scripts see it: a Text with its icon and underline rectangles.
#include <vector>

#include "host/text/text_lua.h"
#include "host/text/under_line_text.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace AppFramework {

void RegisterUnderLineText(lua::State& L) {
  lua::Class<UnderLineText, engine::UI::Text>(L, "AppFramework", "UnderLineText")
      .Property("imageInfoList", [](UnderLineText* t) { return t->imageInfoList; })
      .Property("isImageDirty", [](UnderLineText* t) { return t->isImageDirty; });
  lua::RegisterComponentType<UnderLineText>(L);
}

}  // namespace AppFramework
