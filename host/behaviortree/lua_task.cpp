#include "host/behaviortree/lua_task.h"

#include <nlohmann/json.hpp>

#include "host/luahost/lua_manager.h"
#include "platform/behaviortree/shared_variable.h"
#include "platform/engine/base/log.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/transform.h"
#include "platform/engine/physics/physics2d.h"
#include "platform/engine/physics/physics3d.h"
#include "platform/lua/stack.h"

namespace AppFramework {

const char* const kLuaTaskHookNames[kLuaTaskHookCount] = {
    "OnAwake",
    "OnBehaviorComplete",
    "OnBehaviorRestart",
    "OnCollisionEnter",
    "OnCollisionEnter2D",
    "OnCollisionExit",
    "OnCollisionExit2D",
    "OnControllerColliderHit",
    "OnEnd",
    "OnFixedUpdate",
    "OnLateUpdate",
    "OnPause",
    "OnReset",
    "OnStart",
    "OnTriggerEnter",
    "OnTriggerEnter2D",
    "OnTriggerExit",
    "OnTriggerExit2D",
    "OnUpdate",
};

namespace {

// OnUpdate's first result as a task status: its number, or -1 when it is no TaskStatus. Four
// bytes, so the call hands it back in a register.
struct StatusCode {
  int value = -1;
};

constexpr int kCallFailed = -2;  // StatusCode of a call that failed (logged by the call)

}  // namespace
}  // namespace AppFramework

template <>
struct lua::Stack<AppFramework::StatusCode> {
  static AppFramework::StatusCode Get(lua_State* L, int idx) {
    // A number only: lua_tonumber would also convert a string such as "3".
    if (lua_type(L, idx) != LUA_TNUMBER) return {};
    const lua_Number n = lua_tonumber(L, idx);
    if (!(n >= 0 && n <= 3)) return {};
    const int i = static_cast<int>(n);
    return {i == n ? i : -1};
  }
};

namespace AppFramework {
namespace {

std::shared_ptr<LuaTaskPtrs> EntryFor(const lua::Table& table) {
  auto entry = std::make_shared<LuaTaskPtrs>();
  entry->table = table;
  for (int i = 0; i < kLuaTaskHookCount; ++i)
    entry->functions[i] = table.GetLuaFunction(kLuaTaskHookNames[i]);
  return entry;
}

std::shared_ptr<LuaTaskPtrs> BuildEntry(const std::string& scriptPath) {
  LuaManager* manager = LuaManager::Instanse();
  if (!manager) {
    engine::Log::Error("LuaTask: no LuaManager to require " + scriptPath);
    return nullptr;
  }
  auto results = manager->CallFunction("require", {lua::Value(scriptPath)});
  if (!results) return nullptr;  // the failed require is logged by the call
  const lua::Table* table = results->empty() ? nullptr : std::get_if<lua::Table>(&(*results)[0]);
  if (!table || !table->IsSet())
    throw bt::InvalidCast("invalid cast: require(\"" + scriptPath + "\") did not return a table");
  return EntryFor(*table);
}

}  // namespace

template <class Base, class Self>
std::map<std::string, lua::Table> LuaTask<Base, Self>::ModuleTables() {
  std::map<std::string, lua::Table> out;
  for (const auto& [path, entry] : tables)
    if (entry && entry->table.IsSet() && entry->table.IsAlive()) out.emplace(path, entry->table);
  return out;
}

template <class Base, class Self>
void LuaTask<Base, Self>::SetModuleTables(const std::map<std::string, lua::Table>& modules) {
  tables.clear();
  for (const auto& [path, table] : modules)
    if (table.IsSet()) tables[path] = EntryFor(table);
}

template <class Base, class Self>
engine::GameObject* LuaTask<Base, Self>::gameObject() const {
  if (auto* go = engine::Object::ResolveAs<engine::GameObject>(gameObject_)) return go;
  return this->OwnerGameObject();
}

template <class Base, class Self>
void LuaTask<Base, Self>::set_gameObject(engine::GameObject* go) {
  gameObject_ = go ? go->handle() : engine::ObjectHandle{};
}

template <class Base, class Self>
engine::Transform* LuaTask<Base, Self>::transform() const {
  if (auto* t = engine::Object::ResolveAs<engine::Transform>(transform_)) return t;
  return this->OwnerTransform();
}

template <class Base, class Self>
void LuaTask<Base, Self>::set_transform(engine::Transform* t) {
  transform_ = t ? t->handle() : engine::ObjectHandle{};
}

template <class Base, class Self>
bool LuaTask<Base, Self>::SetField(std::string_view name, const nlohmann::json& value) {
  if (name == "ScriptPath" && value.is_string()) {
    ScriptPath = value.get<std::string>();
    return true;
  }
  return Base::SetField(name, value);
}

template <class Base, class Self>
void LuaTask<Base, Self>::OnAwake() {
  ptrs_.reset();
  if (ScriptPath.empty()) return;
  auto& entry = tables[ScriptPath];
  // Both classes rebuild an entry whose Lua state has closed: a closed state's functions can
  // never run again.
  if (!entry || !entry->table.IsSet() || !entry->table.IsAlive()) {
    entry = BuildEntry(ScriptPath);
    if (!entry) {
      tables.erase(ScriptPath);
      return;
    }
  }
  ptrs_ = entry;
  Forward(LuaTaskHook::OnAwake);
}

template <class Base, class Self>
const lua::Ref& LuaTask<Base, Self>::Handle(lua_State* L) {
  if (handle_.IsAlive()) [[likely]]
    return handle_;
  lua::Push(L, std::static_pointer_cast<Self>(this->shared_from_this()));
  handle_ = lua::Ref::FromStack(L, -1);
  lua_pop(L, 1);
  return handle_;
}

template <class Base, class Self>
template <class... A>
void LuaTask<Base, Self>::Forward(LuaTaskHook hook, A&&... args) {
  if (!ptrs_) return;
  lua::Function& fn = ptrs_->functions[static_cast<int>(hook)];
  if (!fn.IsAlive()) return;
  fn.Call(Handle(fn.L()), std::forward<A>(args)...);
}

template <class Base, class Self>
void LuaTask<Base, Self>::ForwardContact(LuaTaskHook hook, const bt::PhysicsContact& contact) {
  if (!ptrs_) return;
  lua::Function& fn = ptrs_->functions[static_cast<int>(hook)];
  if (!fn.IsAlive()) return;
  const lua::Ref& self = Handle(fn.L());
  // Collision records cross as copies a script may keep; triggers pass the other collider.
  if (contact.collision)
    fn.Call(self, std::make_shared<engine::Collision>(*contact.collision));
  else if (contact.collision2D)
    fn.Call(self, std::make_shared<engine::Collision2D>(*contact.collision2D));
  else if (contact.collider)
    fn.Call(self, contact.collider);
  else if (contact.collider2D)
    fn.Call(self, contact.collider2D);
  else
    fn.Call(self, engine::Object::ResolveAs<engine::GameObject>(contact.other));
}

template <class Base, class Self>
void LuaTask<Base, Self>::ThrowBadStatus() const {
  throw bt::InvalidCast("invalid cast: " + std::string(this->ClassName()) + " \"" + ScriptPath +
                        "\": OnUpdate must return a TaskStatus");
}

template <class Base, class Self>
bt::TaskStatus LuaTask<Base, Self>::OnUpdate() {
  if (!ptrs_) return bt::TaskStatus::Inactive;
  lua::Function& fn = ptrs_->functions[static_cast<int>(LuaTaskHook::OnUpdate)];
  if (!fn.IsSet()) return bt::TaskStatus::Inactive;
  if (!fn.IsAlive()) return bt::TaskStatus::Failure;
  // A failed call (logged by the call) gives kCallFailed; a result that is no TaskStatus, -1.
  const StatusCode result = fn.InvokeOr(StatusCode{kCallFailed}, Handle(fn.L()));
  if (result.value == kCallFailed) return bt::TaskStatus::Failure;
  if (result.value < 0) [[unlikely]]
    ThrowBadStatus();
  return static_cast<bt::TaskStatus>(result.value);
}

template <class Base, class Self>
bt::FastUpdate LuaTask<Base, Self>::GetFastUpdate() {
  if (!ptrs_) return {};
  lua::Function& fn = ptrs_->functions[static_cast<int>(LuaTaskHook::OnUpdate)];
  if (!fn.IsAlive()) return {};
  const lua::Ref& handle = Handle(fn.L());
  if (!handle.IsAlive()) return {};
  // Both stay valid until the next awake: the task holds the cache entry, and its value keeps
  // its slot until the tree lets go of the task or the state closes (which fn sees first).
  return {&LuaTask::FastOnUpdate, &fn, static_cast<uint32_t>(handle.RegistrySlot())};
}

template <class Base, class Self>
bt::TaskStatus LuaTask<Base, Self>::FastOnUpdate(const std::shared_ptr<bt::Task>& task,
                                                 void* function, uint32_t handleSlot) {
  // A closed state fails the call quietly: Failure, as OnUpdate gives.
  lua::Function& fn = *static_cast<lua::Function*>(function);
  const lua::RegistrySlot slot{static_cast<int>(handleSlot)};
  const StatusCode result = fn.InvokeOr(StatusCode{kCallFailed}, slot);
  if (result.value == kCallFailed) return bt::TaskStatus::Failure;
  if (result.value < 0) [[unlikely]]
    static_cast<const LuaTask&>(*task).ThrowBadStatus();
  return static_cast<bt::TaskStatus>(result.value);
}

template class LuaTask<bt::Action, LuaAction>;
template class LuaTask<bt::Conditional, LuaConditional>;

}  // namespace AppFramework
