// Behaviour-tree tasks: the leaf kinds (actions and conditionals), the composites (sequence,
// selector, parallel) and decorators (inverter, repeater), with the life-cycle hooks a tree
// calls on them. A tree (BehaviorTree, behavior_tree.h) owns its tasks and drives every call;
// a task never runs itself.
//
// Per tick a running tree runs its root: a task that is not running yet gets OnStart first;
// a leaf's OnUpdate gives its status, a parent's status comes from its children; a task whose
// status is anything but Running has ended and gets OnEnd. Composites treat Inactive like
// Failure when they decide.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/behaviortree/shared_variable.h"
#include "platform/engine/core/object.h"

namespace engine {
class Collider;
class Collider2D;
class GameObject;
class Transform;
struct Collision;
struct Collision2D;
}  // namespace engine

namespace bt {

class BehaviorTree;
class Task;

enum class TaskStatus : int { Inactive = 0, Failure = 1, Success = 2, Running = 3 };

// A leaf's update as a plain function with a pointer and a number of the leaf's own: the tree
// calls it from its array of tasks without reaching into the task object (see
// Task::GetFastUpdate). The task comes as the tree holds it, so a call reads it only if it needs
// it.
struct FastUpdate {
  TaskStatus (*fn)(const std::shared_ptr<Task>& task, void* a, uint32_t b) = nullptr;
  void* a = nullptr;
  uint32_t b = 0;
};

// A contact or trigger as the physics step reports it to a task, valid during the call: the
// collision record of a collision, the other collider of a trigger (the one for the event's
// dimension is set).
struct PhysicsContact {
  const engine::Collision* collision = nullptr;
  const engine::Collision2D* collision2D = nullptr;
  engine::Collider* collider = nullptr;
  engine::Collider2D* collider2D = nullptr;
  engine::ObjectHandle other;  // the other collider's object
};

class Task : public std::enable_shared_from_this<Task> {
 public:
  virtual ~Task() = default;
  virtual std::string_view ClassName() const = 0;

  virtual void OnAwake() {}
  virtual void OnStart() {}
  virtual TaskStatus OnUpdate() { return TaskStatus::Success; }
  virtual void OnEnd() {}
  virtual void OnPause(bool /*paused*/) {}
  virtual void OnReset() {}
  virtual void OnBehaviorComplete() {}
  virtual void OnBehaviorRestart() {}
  virtual void OnLateUpdate() {}
  virtual void OnFixedUpdate() {}
  // Physics events of the tree's object, raised while the task runs.
  virtual void OnCollisionEnter(const PhysicsContact&) {}
  virtual void OnCollisionExit(const PhysicsContact&) {}
  virtual void OnCollisionEnter2D(const PhysicsContact&) {}
  virtual void OnCollisionExit2D(const PhysicsContact&) {}
  virtual void OnControllerColliderHit(const PhysicsContact&) {}
  virtual void OnTriggerEnter(const PhysicsContact&) {}
  virtual void OnTriggerExit(const PhysicsContact&) {}
  virtual void OnTriggerEnter2D(const PhysicsContact&) {}
  virtual void OnTriggerExit2D(const PhysicsContact&) {}

  // A field of the tree asset, by name. Values are JSON; a shared variable arrives resolved.
  // False when the task has no such field or the value does not fit it.
  virtual bool SetField(std::string_view name, const nlohmann::json& value);
  // The tree lets go of the task (it is destroyed or loads another tree): drop whatever keeps
  // the task alive from outside, such as a script handle of its own.
  virtual void OnDetach() {}
  // Whether the task has anything to do at a late frame, a physics step or a contact; asked once
  // the tree has awoken, so trees skip the tasks that would ignore the call.
  virtual bool WantsLateUpdate() const { return true; }
  virtual bool WantsFixedUpdate() const { return true; }
  virtual bool WantsContacts() const { return true; }
  virtual bool SetSharedField(std::string_view name, SharedVariablePtr variable);
  // Asked once the task has awoken: a leaf whose update needs nothing but two words may hand the
  // tree a plain function for it, which the tree then calls instead of OnUpdate until the next
  // awake. It must behave as OnUpdate does.
  virtual FastUpdate GetFastUpdate() { return {}; }

  BehaviorTree* Owner() const { return owner_; }
  engine::GameObject* OwnerGameObject() const;
  engine::Transform* OwnerTransform() const;
  // Kept by the tree while the task belongs to one.
  TaskStatus status() const;
  bool isRunning() const;
  const std::vector<std::shared_ptr<Task>>& children() const { return children_; }

  std::string friendlyName;
  int id = 0;  // position in the tree, root first

 protected:
  // Parent tasks decide their status from their children through the tree.
  virtual bool IsParent() const { return false; }
  virtual TaskStatus Tick(BehaviorTree& tree);
  virtual size_t MaxChildren() const { return 0; }

  std::vector<std::shared_ptr<Task>> children_;

 private:
  friend class BehaviorTree;
  friend class TreeBuilder;
  BehaviorTree* owner_ = nullptr;
  TaskStatus status_ = TaskStatus::Inactive;  // the last status once the tree lets go
  bool running_ = false;                      // likewise
  bool parent_ = false;                       // IsParent(), read once when the tree is built
};

using TaskPtr = std::shared_ptr<Task>;

class Action : public Task {};
class Conditional : public Task {};

class Composite : public Task {
 public:
  bool WantsLateUpdate() const override { return false; }
  bool WantsFixedUpdate() const override { return false; }
  bool WantsContacts() const override { return false; }

 protected:
  bool IsParent() const override { return true; }
  size_t MaxChildren() const override { return static_cast<size_t>(-1); }
};

class Decorator : public Task {
 public:
  bool WantsLateUpdate() const override { return false; }
  bool WantsFixedUpdate() const override { return false; }
  bool WantsContacts() const override { return false; }

 protected:
  bool IsParent() const override { return true; }
  size_t MaxChildren() const override { return 1; }
};

// Parents run their children by position in the tree (BehaviorTree::RunAt): the first child
// follows its parent, each next one follows the subtree of the one before.

// Runs its children in order until one does not succeed.
class Sequence : public Composite {
 public:
  std::string_view ClassName() const override { return "Sequence"; }
  void OnStart() override { child_ = static_cast<uint32_t>(id) + 1; }

 protected:
  TaskStatus Tick(BehaviorTree& tree) override;

 private:
  uint32_t child_ = 0;  // position of the child that runs next
};

// Runs its children in order until one succeeds.
class Selector : public Composite {
 public:
  std::string_view ClassName() const override { return "Selector"; }
  void OnStart() override { child_ = static_cast<uint32_t>(id) + 1; }

 protected:
  TaskStatus Tick(BehaviorTree& tree) override;

 private:
  uint32_t child_ = 0;
};

// Runs every child each tick: fails as soon as one fails (ending the others), succeeds when all
// have succeeded.
class Parallel : public Composite {
 public:
  std::string_view ClassName() const override { return "Parallel"; }
  void OnStart() override;

 protected:
  TaskStatus Tick(BehaviorTree& tree) override;

 private:
  std::vector<TaskStatus> results_;
};

// Swaps its child's success and failure.
class Inverter : public Decorator {
 public:
  std::string_view ClassName() const override { return "Inverter"; }

 protected:
  TaskStatus Tick(BehaviorTree& tree) override;
};

// Runs its child `count` times (or for ever), one run per tick at most; with endOnFailure a
// failed run ends it. Its status is the last run's.
class Repeater : public Decorator {
 public:
  std::string_view ClassName() const override { return "Repeater"; }
  void OnStart() override { runs_ = 0; }
  bool SetField(std::string_view name, const nlohmann::json& value) override;

  int count = 1;
  bool repeatForever = false;
  bool endOnFailure = false;

 protected:
  TaskStatus Tick(BehaviorTree& tree) override;

 private:
  int runs_ = 0;
};

}  // namespace bt
