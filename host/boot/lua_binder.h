// The aggregate binder: registers every script-visible type of every floor into the Lua state.
#pragma once

#include "host/luahost/my_lua_binder.h"

namespace AppFramework {

class LuaBinder : public MyLuaBinder {
 public:
  void Bind(lua::State& L) override;
};

}  // namespace AppFramework
