// LoadSceneExt and LuaTableExt as scripts see them.
#include "host/extends/extends_lua_private.h"

#include "host/extends/game_object_ext.h"
#include "host/extends/load_scene_ext.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace Extends {

using engine::Behaviour;
using GOE = GameObjectExt;

// The operation in progress and the module name stay on the C++ side: neither async_operation nor
// table is bound for scripts.
void RegisterLoadSceneExt(lua::State& L) {
  lua::Class<LoadSceneExt, Behaviour>(L, "Extends", "LoadSceneExt")
      .StaticFunction("getLoadSceneExt", &GOE::getLoadSceneExt)
      .Method("LoadSceneAsync", &LoadSceneExt::LoadSceneAsync)
      .Method("LoadScene", &LoadSceneExt::LoadScene);
  // The property reads and writes mluatable, the field behind go:getLuaTable() and
  // go:setLuaTable(t), so both routes see the same table.
  lua::Class<LuaTableExt, Behaviour>(L, "Extends", "LuaTableExt")
      .StaticFunction("getLuaTableExt", &GOE::getLuaTableExt)
      .Property("luatable", &LuaTableExt::luatable, &LuaTableExt::set_luatable);
  lua::RegisterComponentType<LoadSceneExt>(L);
  lua::RegisterComponentType<LuaTableExt>(L);
}

}  // namespace Extends
