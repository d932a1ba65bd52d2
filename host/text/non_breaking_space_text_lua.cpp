// NonBreakingSpaceText as scripts see it.
#include "host/text/non_breaking_space_text.h"
#include "host/text/text_lua.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace AppFramework {

void RegisterNonBreakingSpaceText(lua::State& L) {
  lua::Class<NonBreakingSpaceText, engine::Behaviour>(L, "AppFramework", "NonBreakingSpaceText")
      .Property("text", [](NonBreakingSpaceText* b) { return b->text(); });
  lua::RegisterComponentType<NonBreakingSpaceText>(L);
}

}  // namespace AppFramework
