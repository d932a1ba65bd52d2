// replaceEmoji as scripts see it.
#include <string>

#include "host/text/replace_emoji.h"
#include "host/text/text_lua.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace AppFramework {

void RegisterReplaceEmoji(lua::State& L) {
  lua::Class<replaceEmoji, engine::Behaviour>(L, "AppFramework", "replaceEmoji")
      .Property("inputField", [](replaceEmoji* b) { return b->inputField(); })
      .Method("onInput", [](replaceEmoji* b, std::string value) { b->onInput(value); });
  lua::RegisterComponentType<replaceEmoji>(L);
}

}  // namespace AppFramework
