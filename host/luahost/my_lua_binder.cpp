/*
 * Destroying an older binder leaves a newer one in use, because only the current one clears the
 * pointer.
 */
#include "host/luahost/my_lua_binder.h"

namespace AppFramework {

MyLuaBinder::MyLuaBinder() {
  _instance = this;
}

MyLuaBinder::~MyLuaBinder() {
  if (_instance == this) _instance = nullptr;
}

void MyLuaBinder::Bind(lua::State&) {
  throw LuaException("Please generate MyLuaBinder files first!");
}

}  // namespace AppFramework
