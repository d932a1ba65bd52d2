// SharedLuaFunction and SharedLuaTable as scripts see them: behaviour-tree shared variables
// holding a Lua value.
#include <any>
#include <memory>
#include <utility>

#include "host/behaviortree/behaviortree_lua.h"
#include "host/behaviortree/shared_lua_variables.h"
#include "platform/behaviortree/behavior_tree.h"
#include "platform/lua/bt_lua.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace AppFramework {
namespace {

template <class T, class R>
void RegisterSharedLua(lua::State& L, const char* name, const char* doc) {
  lua::Class<T, bt::SharedVariable>(L, "AppFramework", name)
      .Doc(doc)
      .template Constructor<>()
      .Constructor([](R value) { return std::make_shared<T>(std::move(value)); })
      .Property("Value", &T::Value, &T::set_Value)
      .Method("GetValue", [](const T& v) { return v.Value(); })
      .Method("SetValue",
              [](T& v, lua_State* L, lua::Ref value) {
                value.Push(L);
                std::any converted = lua::ToSharedValue(L, lua_gettop(L));
                lua_pop(L, 1);
                v.SetValue(converted);
              })
      .Method("ToString", [](const T& v) { return v.ToString(); });
  bt::RegisterSharedVariableType(name, [] { return std::make_shared<T>(); });
}

}  // namespace

void RegisterSharedLuaVariables(lua::State& L) {
  // Their base, Bt.SharedVariable, comes with the behaviour tree's own types.
  RegisterSharedLua<SharedLuaFunction, lua::Function>(
      L, "SharedLuaFunction", "A behaviour-tree shared variable holding a Lua function");
  RegisterSharedLua<SharedLuaTable, lua::Table>(
      L, "SharedLuaTable", "A behaviour-tree shared variable holding a Lua table");
}

}  // namespace AppFramework
