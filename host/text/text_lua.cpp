/*
 * Registers the text types with a Lua state by running their registration steps in order.
 */
#include "host/text/text_lua.h"

namespace AppFramework {

void RegisterTextTypes(lua::State& L) {
  RegisterRichText(L);
  RegisterRichTextResourceManager(L);
  RegisterUnderLineText(L);
  RegisterNonBreakingSpaceText(L);
  RegisterTextSetMaxWidth(L);
  RegisterReplaceEmoji(L);
}

}  // namespace AppFramework
