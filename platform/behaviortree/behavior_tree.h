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
#include "platform/engine/core/behaviour.h"
#include "platform/engine/messages.h"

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
  const std::map<std::string, SharedVariablePtr, std::less<>>& variables() const { return variables_; }
  TaskPtr root() const { return root_; }
  // Every task, root first, in tree order.
  const std::vector<TaskPtr>& tasks() const { return tasks_; }

  bool startWhenEnabled = true;
  bool pauseWhenDisabled = false;
  bool restartWhenComplete = false;
  bool resetValuesOnRestart = false;

  // Runs a task (used by parent tasks for their children): OnStart when it was not running,
  // its tick, OnEnd when its status is no longer Running.
  TaskStatus Run(Task& task);
  // Ends a running task and its running children (OnEnd, deepest first).
  void Abort(Task& task);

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
  template <class Fn>
  bool Guard(Task& task, const char* hook, Fn&& fn);
  template <class Fn>
  void ForEachTask(const char* hook, Fn&& fn);
  template <class Fn>
  void ForEachRunningTask(const std::vector<Task*>& tasks, const char* hook, Fn&& fn);
  void DetachTasks();
  void StartTree();
  void StopTree();

  TaskPtr root_;
  std::vector<TaskPtr> tasks_;
  std::vector<Task*> lateTasks_;   // tasks that want LateUpdate, in tree order
  std::vector<Task*> fixedTasks_;  // tasks that want FixedUpdate, in tree order
  std::vector<Task*> contactTasks_;  // tasks that want collisions and triggers, in tree order
  std::map<std::string, SharedVariablePtr, std::less<>> variables_;
  BehaviorStatus status_ = BehaviorStatus::Inactive;
  bool started_ = false;  // Start has run
};

}  // namespace bt
