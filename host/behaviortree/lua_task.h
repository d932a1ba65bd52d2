// Behaviour-tree tasks written in Lua. A task names a Lua module in ScriptPath; the module's
// table supplies the task's hooks by fixed names ("OnAwake", "OnUpdate", ...), each called with
// the task itself first. The module is required once per class and ScriptPath: the first task
// to awake builds the class's cache entry (the table and its functions, looked up once), later
// ones copy it. A stale entry (released, or its Lua state closed) is rebuilt by the next task
// that awakes. "OnUpdate" gives the task's status and must return a TaskStatus number; without
// it the task ticks as Inactive.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/behaviortree/shared_variable.h"
#include "platform/behaviortree/task.h"
#include "platform/lua/reference.h"

namespace AppFramework {

// The hooks looked up in a module table, in lookup order.
enum class LuaTaskHook : int {
  OnAwake,
  OnBehaviorComplete,
  OnBehaviorRestart,
  OnCollisionEnter,
  OnCollisionEnter2D,
  OnCollisionExit,
  OnCollisionExit2D,
  OnControllerColliderHit,
  OnEnd,
  OnFixedUpdate,
  OnLateUpdate,
  OnPause,
  OnReset,
  OnStart,
  OnTriggerEnter,
  OnTriggerEnter2D,
  OnTriggerExit,
  OnTriggerExit2D,
  OnUpdate,
  Count
};
inline constexpr int kLuaTaskHookCount = static_cast<int>(LuaTaskHook::Count);
extern const char* const kLuaTaskHookNames[kLuaTaskHookCount];

// What a module gives: its table and one function per hook (unset when absent).
struct LuaTaskPtrs {
  lua::Table table;
  std::array<lua::Function, kLuaTaskHookCount> functions;
};

// The common body of LuaAction and LuaConditional; Self gives each class its own cache.
template <class Base, class Self>
class LuaTask : public Base {
 public:
  using LuaPtrs = LuaTaskPtrs;
  static inline std::unordered_map<std::string, std::shared_ptr<LuaPtrs>> tables;

  std::string ScriptPath;
  // Shared variables the tree hands the task; the module's hooks read them through the task.
  std::vector<std::shared_ptr<bt::SharedVariable>> sharedArguments;

  // The cache as scripts see it: ScriptPath -> module table. Setting it replaces the cache
  // (an empty table makes every task require its module again at its next awake).
  static std::map<std::string, lua::Table> ModuleTables();
  static void SetModuleTables(const std::map<std::string, lua::Table>& modules);

  engine::GameObject* gameObject() const;
  void set_gameObject(engine::GameObject* go);
  engine::Transform* transform() const;
  void set_transform(engine::Transform* t);

  bool SetField(std::string_view name, const nlohmann::json& value) override;

  void OnAwake() override;
  void OnStart() override { Forward(LuaTaskHook::OnStart); }
  bt::TaskStatus OnUpdate() override;
  void OnEnd() override { Forward(LuaTaskHook::OnEnd); }
  void OnPause(bool paused) override { Forward(LuaTaskHook::OnPause, paused); }
  void OnReset() override { Forward(LuaTaskHook::OnReset); }
  void OnBehaviorComplete() override { Forward(LuaTaskHook::OnBehaviorComplete); }
  void OnBehaviorRestart() override { Forward(LuaTaskHook::OnBehaviorRestart); }
  void OnLateUpdate() override { Forward(LuaTaskHook::OnLateUpdate); }
  void OnFixedUpdate() override { Forward(LuaTaskHook::OnFixedUpdate); }
  void OnCollisionEnter(const bt::PhysicsContact& c) override {
    ForwardContact(LuaTaskHook::OnCollisionEnter, c);
  }
  void OnCollisionExit(const bt::PhysicsContact& c) override {
    ForwardContact(LuaTaskHook::OnCollisionExit, c);
  }
  void OnCollisionEnter2D(const bt::PhysicsContact& c) override {
    ForwardContact(LuaTaskHook::OnCollisionEnter2D, c);
  }
  void OnCollisionExit2D(const bt::PhysicsContact& c) override {
    ForwardContact(LuaTaskHook::OnCollisionExit2D, c);
  }
  void OnControllerColliderHit(const bt::PhysicsContact& c) override {
    ForwardContact(LuaTaskHook::OnControllerColliderHit, c);
  }
  void OnTriggerEnter(const bt::PhysicsContact& c) override {
    ForwardContact(LuaTaskHook::OnTriggerEnter, c);
  }
  void OnTriggerExit(const bt::PhysicsContact& c) override {
    ForwardContact(LuaTaskHook::OnTriggerExit, c);
  }
  void OnTriggerEnter2D(const bt::PhysicsContact& c) override {
    ForwardContact(LuaTaskHook::OnTriggerEnter2D, c);
  }
  void OnTriggerExit2D(const bt::PhysicsContact& c) override {
    ForwardContact(LuaTaskHook::OnTriggerExit2D, c);
  }

  // The module's OnUpdate and the task's own Lua value, handed to the tree so a tick calls the
  // function without reaching the task object; none while either is missing (OnUpdate decides).
  bt::FastUpdate GetFastUpdate() override;
  void OnDetach() override { handle_.Dispose(); }
  bool WantsLateUpdate() const override { return HookFunction(LuaTaskHook::OnLateUpdate).IsSet(); }
  bool WantsFixedUpdate() const override {
    return HookFunction(LuaTaskHook::OnFixedUpdate).IsSet();
  }
  bool WantsContacts() const override {
    for (LuaTaskHook h : {LuaTaskHook::OnCollisionEnter, LuaTaskHook::OnCollisionExit,
                          LuaTaskHook::OnCollisionEnter2D, LuaTaskHook::OnCollisionExit2D,
                          LuaTaskHook::OnTriggerEnter, LuaTaskHook::OnTriggerExit,
                          LuaTaskHook::OnTriggerEnter2D, LuaTaskHook::OnTriggerExit2D})
      if (HookFunction(h).IsSet()) return true;
    return false;
  }

  // The function the task has for a hook (unset when none).
  const lua::Function& HookFunction(LuaTaskHook hook) const {
    static const lua::Function kUnset;
    return ptrs_ ? ptrs_->functions[static_cast<int>(hook)] : kUnset;
  }

 private:
  // The task's own Lua value, made once and kept while the tree holds the task, so every hook
  // passes the same object without a look-up.
  const lua::Ref& Handle(lua_State* L);
  template <class... A>
  void Forward(LuaTaskHook hook, A&&... args);
  static bt::TaskStatus FastOnUpdate(const std::shared_ptr<bt::Task>& task, void* function,
                                     uint32_t handleSlot);
  [[noreturn]] void ThrowBadStatus() const;
  void ForwardContact(LuaTaskHook hook, const bt::PhysicsContact& contact);

  // The cache entry's references, held rather than copied: an entry never changes once built
  // (a stale one is replaced, not updated), and tasks of one module share its memory.
  std::shared_ptr<LuaPtrs> ptrs_;
  engine::ObjectHandle gameObject_;
  engine::ObjectHandle transform_;
  lua::Ref handle_;
};

class LuaAction : public LuaTask<bt::Action, LuaAction> {
 public:
  std::string_view ClassName() const override { return "LuaAction"; }
};

class LuaConditional : public LuaTask<bt::Conditional, LuaConditional> {
 public:
  std::string_view ClassName() const override { return "LuaConditional"; }
};

extern template class LuaTask<bt::Action, LuaAction>;
extern template class LuaTask<bt::Conditional, LuaConditional>;

}  // namespace AppFramework
