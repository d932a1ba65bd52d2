// LuaAction and LuaConditional as scripts see them: tasks whose hooks are a Lua module's
// functions.
#include "host/behaviortree/behaviortree_lua.h"
#include "host/behaviortree/lua_task.h"
#include "platform/behaviortree/behavior_tree.h"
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

}  // namespace

void RegisterLuaTasks(lua::State& L) {
  RegisterLuaTask<LuaAction>(L, "LuaAction");
  RegisterLuaTask<LuaConditional>(L, "LuaConditional");
}

}  // namespace AppFramework
