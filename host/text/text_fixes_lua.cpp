// The text input and layout fixes as scripts see them.
#include <string>

#include "host/text/non_breaking_space_text.h"
#include "host/text/replace_emoji.h"
#include "host/text/text_lua.h"
#include "host/text/text_set_max_width.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace AppFramework {

void RegisterTextFixes(lua::State& L) {
  // text is bound through a getter, as it is a method of the component and not a field.
  lua::Class<NonBreakingSpaceText, engine::Behaviour>(L, "AppFramework", "NonBreakingSpaceText")
      .Property("text", [](NonBreakingSpaceText* b) { return b->text(); });
  lua::RegisterComponentType<NonBreakingSpaceText>(L);

  // maxwidth is bound to the field itself. Writing it changes the threshold resetLayOutElement
  // compares with, but the layout element's preferred width is set from it only in Start.
  lua::Class<TextSetMaxWidth, engine::Behaviour>(L, "AppFramework", "TextSetMaxWidth")
      .Property("maxwidth", &TextSetMaxWidth::maxwidth)
      .Method("resetLayOutElement", &TextSetMaxWidth::resetLayOutElement);
  lua::RegisterComponentType<TextSetMaxWidth>(L);

  // onInput can be called by scripts directly, with the input text as its argument.
  lua::Class<replaceEmoji, engine::Behaviour>(L, "AppFramework", "replaceEmoji")
      .Property("inputField", [](replaceEmoji* b) { return b->inputField(); })
      .Method("onInput", [](replaceEmoji* b, std::string value) { b->onInput(value); });
  lua::RegisterComponentType<replaceEmoji>(L);
}

}  // namespace AppFramework
