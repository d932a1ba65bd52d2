/*
 * Registers the behaviour-tree types with Lua and converts shared-variable values between std::any
 * and the Lua stack. GetVariable sends a value out through PushSharedValue, and SetVariableValue
 * brings one back through ToSharedValue. The trip does not keep number types: an int goes out as a
 * Lua number and returns as a double. Failed loads are reported as results, while an unknown
 * variable name raises an error.
 */
#include "platform/lua/bt_lua.h"

#include <string>
#include <type_traits>
#include <variant>

#include "platform/behaviortree/behavior_tree.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace lua {

void PushSharedValue(lua_State* L, const std::any& v) {
  // any_cast matches only the exact stored type, so int, float and double each need a branch. An
  // empty value, or a type without a branch, becomes nil.
  if (!v.has_value()) {
    lua_pushnil(L);
  } else if (auto* i = std::any_cast<int>(&v)) {
    lua_pushnumber(L, *i);
  } else if (auto* f = std::any_cast<float>(&v)) {
    lua_pushnumber(L, *f);
  } else if (auto* d = std::any_cast<double>(&v)) {
    lua_pushnumber(L, *d);
  } else if (auto* b = std::any_cast<bool>(&v)) {
    lua_pushboolean(L, *b);
  } else if (auto* s = std::any_cast<std::string>(&v)) {
    // Passing the length keeps strings with embedded zero bytes whole.
    lua_pushlstring(L, s->data(), s->size());
  } else if (auto* h = std::any_cast<engine::ObjectHandle>(&v)) {
    // The handle is resolved at the moment of the push, so a variable whose object has been
    // destroyed reads as nil. A live object is pushed under its dynamic class, or as a plain
    // Object when that class is not registered.
    engine::Object* o = engine::Object::Resolve(*h);
    if (!o)
      lua_pushnil(L);
    else
      PushEngineObject(L, o,
                       FindClass(L, typeid(*o)) ? FindClass(L, typeid(*o))
                                                : FindClass(L, TypeKeyOf<engine::Object>()));
  } else if (auto* fn = std::any_cast<Function>(&v)) {
    static_cast<const Ref&>(*fn).Push(L);
  } else if (auto* t = std::any_cast<Table>(&v)) {
    static_cast<const Ref&>(*t).Push(L);
  } else {
    lua_pushnil(L);
  }
}

std::any ToSharedValue(lua_State* L, int idx) {
  // An engine object is kept by its handle, so a variable never keeps a destroyed one alive.
  if (lua_type(L, idx) == LUA_TUSERDATA)
    if (Holder* h = ToHolder(L, idx); h && h->kind == HolderKind::Handle) return h->handle;
  // Unwraps the variant so that the std::any holds the concrete type and not the variant itself,
  // which the any_cast tests in PushSharedValue would not match. The monostate alternative becomes
  // an empty std::any.
  return std::visit(
      [](auto&& v) -> std::any {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::monostate>)
          return {};
        else
          return std::move(v);
      },
      Stack<Value>::Get(L, idx));
}

void RegisterBehaviorTreeTypes(State& state) {
  // BehaviorTree stands for the whole set here: once it is registered, a repeated call returns
  // before adding anything. A state without a lua_State is skipped too.
  if (!state.L() || detail::FindClassIn(state, TypeKeyOf<bt::BehaviorTree>())) return;
  using bt::BehaviorStatus;
  using bt::BehaviorTree;
  using bt::Task;
  using bt::TaskStatus;

  Enum(state, "Bt", "TaskStatus")
      .Value("Inactive", TaskStatus::Inactive)
      .Value("Failure", TaskStatus::Failure)
      .Value("Success", TaskStatus::Success)
      .Value("Running", TaskStatus::Running);
  Enum(state, "Bt", "BehaviorStatus")
      .Value("Inactive", BehaviorStatus::Inactive)
      .Value("Running", BehaviorStatus::Running)
      .Value("Paused", BehaviorStatus::Paused)
      .Value("Completed", BehaviorStatus::Completed);

  // A data member pointer makes friendlyName writable from scripts, while the lambda getters make
  // the other three properties read-only.
  Class<Task>(state, "Bt", "Task")
      .Property("friendlyName", &Task::friendlyName)
      .Property("id", [](const Task& t) { return t.id; })
      .Property("status", [](const Task& t) { return t.status(); })
      .Property("Owner", [](const Task& t) { return t.Owner(); });

  Class<BehaviorTree, engine::Behaviour>(state, "Bt", "BehaviorTree")
      .Method("LoadTree",
              [](BehaviorTree& b,
                 std::string_view json) -> std::tuple<bool, std::optional<std::string>> {
                // Scripts get true without an error text, or false followed by the loader's
                // message, so a bad tree does not raise a Lua error.
                std::string error;
                if (b.LoadTree(json, &error)) return {true, std::nullopt};
                return {false, error};
              })
      .Method("LoadTreeFromResources",
              [](BehaviorTree& b,
                 std::string_view name) -> std::tuple<bool, std::optional<std::string>> {
                std::string error;
                if (b.LoadTreeFromResources(name, &error)) return {true, std::nullopt};
                return {false, error};
              })
      .Method("EnableBehavior", [](BehaviorTree& b) { b.EnableBehavior(); })
      .Method("DisableBehavior",
              [](BehaviorTree& b, std::optional<bool> pause) {
                // A left-out argument counts as false.
                b.DisableBehavior(pause.value_or(false));
              })
      .Method("Tick", [](BehaviorTree& b) { b.Tick(); })
      .Property("ExecutionStatus", [](const BehaviorTree& b) { return b.ExecutionStatus(); })
      .Property("startWhenEnabled", &BehaviorTree::startWhenEnabled)
      .Property("pauseWhenDisabled", &BehaviorTree::pauseWhenDisabled)
      .Property("restartWhenComplete", &BehaviorTree::restartWhenComplete)
      .Property("resetValuesOnRestart", &BehaviorTree::resetValuesOnRestart)
      .Method("GetVariable",
              [](BehaviorTree& b, lua_State* L, std::string_view name) {
                bt::SharedVariablePtr v = b.GetVariable(name);
                // The exception is turned into a Lua error by the wrapper around bound functions,
                // so scripts can tell a missing variable from one whose value is nil.
                if (!v)
                  throw std::invalid_argument("BehaviorTree has no variable " + std::string(name));
                // The value's Lua type is known only at run time, so it is pushed, captured in a
                // Ref and returned as that. The pop restores the stack height, which debug builds
                // check after each typed bound call.
                PushSharedValue(L, v->GetValue());
                Ref value = Ref::FromStack(L, -1);
                lua_pop(L, 1);
                return value;
              })
      .Method("SetVariableValue",
              [](BehaviorTree& b, lua_State* L, std::string_view name, Ref value) {
                bt::SharedVariablePtr v = b.GetVariable(name);
                if (!v)
                  throw std::invalid_argument("BehaviorTree has no variable " + std::string(name));
                value.Push(L);
                // The pushed value is on top, so lua_gettop gives its absolute index. It is popped
                // before SetValue runs, leaving the stack level whatever the setter does.
                std::any converted = ToSharedValue(L, lua_gettop(L));
                lua_pop(L, 1);
                v->SetValue(converted);
              });
  RegisterComponentType<BehaviorTree>(state);

  // The variable methods above pass plain values, so this type matters only where a SharedVariable
  // object itself reaches a script.
  Class<bt::SharedVariable>(state, "Bt", "SharedVariable")
      .Property("name", &bt::SharedVariable::name)
      .Method("ToString", [](const bt::SharedVariable& v) { return v.ToString(); });
}

}  // namespace lua
