#include "host/behaviortree/behaviortree_lua.h"

#include "host/behaviortree/lua_task.h"
#include "host/behaviortree/shared_lua_variables.h"
#include "platform/behaviortree/behavior_tree.h"
#include "platform/lua/bt_lua.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace AppFramework {
namespace {

template <class T>
void RegisterLuaTask(lua::State& L, const char* name) {
  lua::Class<T, bt::Task>(L, "AppFramework", name)
      .template Constructor<>()
      .Doc("A behaviour-tree task whose hooks are the functions of the Lua module ScriptPath")
      .Property("ScriptPath", &T::ScriptPath)
      .Doc("ScriptPath", "the module name passed to require")
      .Property("sharedArguments", &T::sharedArguments)
      .Doc("sharedArguments", "shared variables handed to the task")
      .StaticProperty("tables", &T::ModuleTables, &T::SetModuleTables)
      .Doc("tables", "the class's module cache: ScriptPath -> module table")
      .Property("gameObject", &T::gameObject, &T::set_gameObject)
      .Property("transform", &T::transform, &T::set_transform);
  bt::RegisterTaskType(name, [] { return std::make_shared<T>(); });
}

template <class T, class R>
void RegisterSharedLua(lua::State& L, const char* name, const char* doc) {
  lua::Class<T, bt::SharedVariable>(L, "AppFramework", name)
      .Doc(doc)
      .template Constructor<>()
      .Constructor([](R value) { return std::make_shared<T>(std::move(value)); })
      .Property("Value", &T::Value, &T::set_Value)
      .Method("GetValue",
              [](const T& v) { return v.Value(); })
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

void RegisterBehaviortreeTypes(lua::State& L) {
  lua::RegisterBehaviorTreeTypes(L);
  if (!lua::detail::FindClassIn(L, lua::TypeKeyOf<bt::SharedVariable>()))
    lua::Class<bt::SharedVariable>(L, "Bt", "SharedVariable")
        .Property("name", &bt::SharedVariable::name)
        .Method("ToString", [](const bt::SharedVariable& v) { return v.ToString(); });
  RegisterLuaTask<LuaAction>(L, "LuaAction");
  RegisterLuaTask<LuaConditional>(L, "LuaConditional");
  RegisterSharedLua<SharedLuaFunction, lua::Function>(
      L, "SharedLuaFunction", "A behaviour-tree shared variable holding a Lua function");
  RegisterSharedLua<SharedLuaTable, lua::Table>(
      L, "SharedLuaTable", "A behaviour-tree shared variable holding a Lua table");
}

}  // namespace AppFramework
