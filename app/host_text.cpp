// Host.TypeText(str): text typed on the device's keyboard, injected into the focused input field.
// Returns true when a field had focus and took it.
#include <lua.hpp>

#include <string_view>

#include "platform/engine/ui/ui_input_field.h"

namespace {

int HostTypeText(lua_State* L) {
  size_t size = 0;
  const char* text = luaL_checklstring(L, 1, &size);
  lua_pushboolean(L, engine::UI::InputField::TypeText(std::string_view(text, size)));
  return 1;
}

}  // namespace

namespace apphost {

// Adds TypeText to the Host table on top of the stack.
void AddHostText(lua_State* L) {
  lua_pushcfunction(L, HostTypeText);
  lua_setfield(L, -2, "TypeText");
}

}  // namespace apphost
