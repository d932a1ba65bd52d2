// The behaviour-tree component: runs one tree, built from a tree asset, on its scene object.
//
// A tree asset is JSON:
//   {"variables": {"speed": {"type": "SharedFloat", "value": 2.5}, ...},
//    "root": {"type": "Sequence", "name": "patrol", "fields": {...}, "children": [
//               {"type": "LuaAction", "fields": {"ScriptPath": "ai.walk",
//                                                "target": {"shared": "speed"}}}]}}
// Tasks are made by class name (RegisterTaskType adds kinds); a field that names a shared
// variable receives the tree's variable. Assets come as text, from the built-in resources or
// from any text asset (a bundle's included).
//
// Life cycle: EnableBehavior starts the tree (every task's OnAwake, root first, in tree order)
// or resumes a paused one (OnPause(false)); from the next Update the root runs once per frame.
// When the root ends, every task gets OnBehaviorComplete; with restartWhenComplete every task
// then gets OnBehaviorRestart (and OnReset with resetValuesOnRestart) and the tree runs again
// from the next frame. DisableBehavior(true) pauses (OnPause(true)); DisableBehavior(false)
// stops, ending the running tasks (OnEnd). LateUpdate and FixedUpdate reach the running tasks.
// Start begins the tree when startWhenEnabled is set; disabling the component pauses or stops
// it (pauseWhenDisabled) and enabling resumes or restarts it. Collisions and triggers of the
// tree's object (2D and 3D: begin and end; stays are not forwarded) reach the running tasks
// while the tree runs. A task hook that throws is
// logged and counts as a failure of that task.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/behaviortree/shared_variable.h"
#include "platform/behaviortree/task.h"
#include "platform/engine/assets/resources.h"
#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/messages.h"
#include "platform/engine/core/serialized_fields.h"

namespace bt {

using TaskFactory = std::function<TaskPtr()>;
void RegisterTaskType(std::string className, TaskFactory factory);
TaskPtr CreateTask(std::string_view className);

enum class BehaviorStatus : int { Inactive = 0, Running = 1, Paused = 2, Completed = 3 };

class BehaviorTree : public engine::Behaviour,
                     public engine::CollisionReceiver,
                     public engine::CollisionReceiver2D {
 public:
  std::string_view TypeName() const override { return "BehaviorTree"; }
  ~BehaviorTree() override;
  // In scene data: the flags below and "tree", the tree asset (a text asset; its tasks are
  // the tree's), loaded when the field is set.
  static void DeclareFields(engine::FieldDeclaration<BehaviorTree>& d);
  const std::shared_ptr<engine::TextAsset>& treeAsset() const { return treeAsset_; }
  // Loads the asset's tree (an error is logged as LoadTree does); null clears the tree.
  void set_treeAsset(std::shared_ptr<engine::TextAsset> asset);

  // Replaces the tree (a running one is stopped first). False, with the reason in *error and in
  // the log, when the asset does not parse or names an unknown task or variable kind.
  bool LoadTree(std::string_view json, std::string* error = nullptr);
  bool LoadTreeFromResources(std::string_view name, std::string* error = nullptr);

  void EnableBehavior();
  void DisableBehavior(bool pause = false);
  BehaviorStatus ExecutionStatus() const { return status_; }
  // Runs the root once now, as Update does (tests and manual stepping).
  void Tick();

  SharedVariablePtr GetVariable(std::string_view name) const;
  void SetVariable(std::string name, SharedVariablePtr variable);
  const std::map<std::string, SharedVariablePtr, std::less<>>& variables() const {
    return variables_;
  }
  TaskPtr root() const { return root_; }
  // Every task, root first, in tree order (a task's position is its id).
  const std::vector<TaskPtr>& tasks() const { return flat_->tasks; }

  bool startWhenEnabled = true;
  bool pauseWhenDisabled = false;
  bool restartWhenComplete = false;
  bool resetValuesOnRestart = false;

  // Runs the task at a position of the tree being walked (parent tasks run their children so):
  // OnStart when it was not running, its tick, OnEnd when its status is no longer Running.
  TaskStatus RunAt(uint32_t index) {
    Flat& f = Walked();
    Node& n = f.nodes[index];
    // A running leaf with a plain update: the tick of nearly every task of a busy tree, kept
    // inline in its parent's loop.
    if (n.running && n.fast.fn) [[likely]] {
      const TaskPtr& task = f.tasks[index];
      TaskStatus s;
      try {
        s = n.fast.fn(task, n.fast.a, n.fast.b);
      } catch (...) {
        s = HookFailed(*task, "OnUpdate");
      }
      if (s != TaskStatus::Running) return EndRun(n, *task, s);
      n.status = static_cast<uint8_t>(s);
      return s;
    }
    return RunSlow(index);
  }
  TaskStatus Run(Task& task) { return RunAt(static_cast<uint32_t>(task.id)); }
  // Ends a running task and its running children (OnEnd, deepest first).
  void AbortAt(uint32_t index);
  void Abort(Task& task) { AbortAt(static_cast<uint32_t>(task.id)); }
  // One past the last position of the task's subtree: where its next sibling is.
  uint32_t SubtreeEnd(uint32_t index) const { return Walked().nodes[index].end; }
  TaskStatus StatusAt(uint32_t index) const;
  bool RunningAt(uint32_t index) const;

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;
  void OnDestroy() override;

  void OnCollisionEnter(const engine::Collision& c) override;
  void OnCollisionExit(const engine::Collision& c) override;
  void OnTriggerEnter(engine::Collider* other) override;
  void OnTriggerExit(engine::Collider* other) override;
  void OnCollisionEnter2D(const engine::Collision2D& c) override;
  void OnCollisionExit2D(const engine::Collision2D& c) override;
  void OnTriggerEnter2D(engine::Collider2D* other) override;
  void OnTriggerExit2D(engine::Collider2D* other) override;

 private:
  std::shared_ptr<engine::TextAsset> treeAsset_;
  template <class Fn>
  bool Guard(Task& task, const char* hook, Fn&& fn);
  // Logs the exception being handled as the failure of a hook; Failure.
  static TaskStatus HookFailed(Task& task, const char* hook);
  template <class Fn>
  void ForEachTask(const char* hook, Fn&& fn);
  template <class Fn>
  void ForEachRunningTask(const std::vector<uint32_t>& tasks, const char* hook, Fn&& fn);
  void DetachTasks();
  void StartTree();
  void StopTree();

  // What a tick reads of a task, one entry per task in tree order, so a walk goes along one
  // array and reaches a leaf's object only for the hooks that need it.
  struct Node {
    FastUpdate fast;     // the leaf's update when it gave one
    uint32_t end = 0;    // SubtreeEnd
    uint8_t status = 0;  // a TaskStatus
    bool running = false;
    bool parent = false;
  };
  static_assert(sizeof(Node) == 32);
  // Flat::tasks[i] is the task of Flat::nodes[i].
  struct Flat {
    std::vector<TaskPtr> tasks;
    std::vector<Node> nodes;
  };
  // The tree a walk is on: a hook that loads another tree leaves the walk on the old one, which
  // stays alive until the outermost walk ends.
  const Flat& Walked() const { return walking_ ? *walking_ : *flat_; }
  Flat& Walked() { return walking_ ? *walking_ : *flat_; }
  TaskStatus RunSlow(uint32_t index);
  // Records a status other than Running and ends the task (OnEnd).
  TaskStatus EndRun(Node& n, Task& task, TaskStatus s);

  TaskPtr root_;
  std::shared_ptr<Flat> flat_ = std::make_shared<Flat>();
  Flat* walking_ = nullptr;
  int walkDepth_ = 0;
  std::vector<std::shared_ptr<Flat>> retired_;  // trees replaced during a walk
  std::vector<uint32_t> lateTasks_;             // tasks that want LateUpdate, in tree order
  std::vector<uint32_t> fixedTasks_;            // tasks that want FixedUpdate, in tree order
  std::vector<uint32_t> contactTasks_;  // tasks that want collisions and triggers, in tree order
  std::map<std::string, SharedVariablePtr, std::less<>> variables_;
  BehaviorStatus status_ = BehaviorStatus::Inactive;
  bool started_ = false;  // Start has run
};

}  // namespace bt
