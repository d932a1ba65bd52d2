/*
 * Builds a behaviour tree from JSON and runs it frame by frame. TreeBuilder lists the tasks in
 * pre-order and LoadTree derives one node per task, so later walks go by index along an array.
 * Tick runs the root through RunAt, which starts, updates and ends tasks; an exception from one of
 * those hooks is caught and logged. LoadTree leaves the tree inactive, so EnableBehavior has to
 * come before Tick does anything. Because a hook may load another tree in mid-walk, walking_,
 * walkDepth_ and retired_ keep the old one usable until the outermost Tick ends.
 */
#include "platform/behaviortree/behavior_tree.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <mutex>

#include "platform/engine/assets/resources.h"
#include "platform/engine/base/log.h"
#include "platform/engine/physics/physics2d.h"
#include "platform/engine/physics/physics3d.h"

namespace bt {
namespace {

// The mutex guards the map and must be held for each lookup or change. std::less<> lets CreateTask
// search with a string_view without building a string.
struct TaskRegistry {
  std::mutex mutex;
  std::map<std::string, TaskFactory, std::less<>> factories;
};

// Built on first use, so types can be registered during static initialisation, and never deleted,
// so it stays valid through static destruction.
TaskRegistry& Tasks() {
  static TaskRegistry* r = [] {
    auto* reg = new TaskRegistry();
    reg->factories["Sequence"] = [] { return std::make_shared<Sequence>(); };
    reg->factories["Selector"] = [] { return std::make_shared<Selector>(); };
    reg->factories["Parallel"] = [] { return std::make_shared<Parallel>(); };
    reg->factories["Inverter"] = [] { return std::make_shared<Inverter>(); };
    reg->factories["Repeater"] = [] { return std::make_shared<Repeater>(); };
    return reg;
  }();
  return *r;
}

// Derives from std::runtime_error so that the one catch in LoadTree handles it together with the
// JSON library's exceptions.
struct BuildError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace

// Builds tasks and variables from a tree asset (a friend of Task for the parent structure).
class TreeBuilder {
 public:
  TreeBuilder(std::map<std::string, SharedVariablePtr, std::less<>>& variables,
              std::vector<TaskPtr>& tasks)
      : variables_(variables), tasks_(tasks) {}

  // Must run before Task, which looks up "shared" references in the map filled here. A null
  // section, which LoadTree passes when the key is absent, means no variables.
  void Variables(const nlohmann::json& vars) {
    if (vars.is_null()) return;
    if (!vars.is_object()) throw BuildError("\"variables\" must be an object");
    for (const auto& [name, spec] : vars.items()) {
      if (!spec.is_object() || !spec.contains("type") || !spec["type"].is_string())
        throw BuildError("variable '" + name + "' needs a \"type\"");
      const std::string type = spec["type"].get<std::string>();
      SharedVariablePtr v = CreateSharedVariable(type);
      if (!v) throw BuildError("variable '" + name + "': unknown kind " + type);
      v->name = name;
      // Without a "value" the variable keeps its kind's default. A kind that does not override
      // SetFromJson, such as SharedObject, refuses any value, so its spec has to leave it out.
      if (spec.contains("value") && !v->SetFromJson(spec["value"]))
        throw BuildError("variable '" + name + "': the value does not fit " + type);
      variables_[name] = std::move(v);
    }
  }

  // Builds a task and, by recursion, its subtree. The path serves only the error messages:
  // "root/1/0" is the first child of the root's second child.
  TaskPtr Task(const nlohmann::json& spec, const std::string& path) {
    if (!spec.is_object() || !spec.contains("type") || !spec["type"].is_string())
      throw BuildError(path + ": a task needs a \"type\"");
    const std::string type = spec["type"].get<std::string>();
    TaskPtr task = CreateTask(type);
    if (!task) throw BuildError(path + ": unknown task class " + type);
    // The id is taken before the children are built, which gives pre-order positions: a root with
    // children A and B, where A has one child, gets 0 for the root, 1 for A, 2 for A's child and 3
    // for B. Run, Abort and the subtree ends rely on the id being the index.
    task->id = static_cast<int>(tasks_.size());
    task->parent_ = task->IsParent();
    tasks_.push_back(task);
    if (spec.contains("name") && spec["name"].is_string())
      task->friendlyName = spec["name"].get<std::string>();
    if (spec.contains("fields")) {
      const auto& fields = spec["fields"];
      if (!fields.is_object()) throw BuildError(path + ": \"fields\" must be an object");
      for (const auto& [name, value] : fields.items()) {
        bool ok = false;
        // An object with a "shared" key is always read as a reference, never as a plain value. A
        // reference that is not a string fails like an unknown name.
        if (value.is_object() && value.contains("shared")) {
          const auto& ref = value["shared"];
          auto it = ref.is_string() ? variables_.find(ref.get<std::string>()) : variables_.end();
          if (it == variables_.end())
            throw BuildError(path + "." + name + ": no shared variable " + ref.dump());
          ok = task->SetSharedField(name, it->second);
        } else {
          ok = task->SetField(name, value);
        }
        // A field the task refuses fails the whole load instead of being skipped, so a misspelt
        // name shows up at once.
        if (!ok)
          throw BuildError(path + ": " + type + " has no field '" + name + "' taking " +
                           value.dump());
      }
    }
    if (spec.contains("children")) {
      const auto& children = spec["children"];
      if (!children.is_array()) throw BuildError(path + ": \"children\" must be an array");
      if (children.size() > task->MaxChildren())
        throw BuildError(path + ": " + type + " takes at most " +
                         std::to_string(task->MaxChildren()) + " children");
      for (size_t i = 0; i < children.size(); ++i)
        task->children_.push_back(Task(children[i], path + "/" + std::to_string(i)));
    }
    return task;
  }

 private:
  std::map<std::string, SharedVariablePtr, std::less<>>& variables_;
  std::vector<TaskPtr>& tasks_;
};

// A later registration under the same name replaces the earlier one, the built-in kinds included.
void RegisterTaskType(std::string className, TaskFactory factory) {
  TaskRegistry& r = Tasks();
  std::lock_guard lock(r.mutex);
  r.factories[std::move(className)] = std::move(factory);
}

TaskPtr CreateTask(std::string_view className) {
  TaskFactory f;
  {
    TaskRegistry& r = Tasks();
    std::lock_guard lock(r.mutex);
    auto it = r.factories.find(className);
    if (it == r.factories.end()) return nullptr;
    // Copied so that the factory runs after the lock is released; a factory that uses this
    // registry itself would otherwise deadlock, as std::mutex is not recursive.
    f = it->second;
  }
  return f();
}

// Tasks are shared pointers and may outlive the component, so their owner pointer has to be
// cleared here. OnEnd is not called; ending running tasks is left to OnDestroy.
BehaviorTree::~BehaviorTree() {
  DetachTasks();
}

// While a task is attached, its status and running flag live in its node. They are copied back
// here, so a task held elsewhere keeps its last state. After OnDestroy the destructor comes here
// again, so OnDetach can run more than once on a task.
void BehaviorTree::DetachTasks() {
  Flat& f = *flat_;
  for (size_t i = 0; i < f.tasks.size(); ++i) {
    Task& t = *f.tasks[i];
    t.status_ = static_cast<TaskStatus>(f.nodes[i].status);
    t.running_ = f.nodes[i].running;
    t.owner_ = nullptr;
    t.OnDetach();
  }
}

// Builds into locals and swaps them in only at the end, so a failed load keeps the old tree and
// variables. The old tree has been stopped by then all the same.
bool BehaviorTree::LoadTree(std::string_view json, std::string* error) {
  StopTree();
  std::map<std::string, SharedVariablePtr, std::less<>> variables;
  auto flat = std::make_shared<Flat>();
  TaskPtr root;
  try {
    nlohmann::json doc = nlohmann::json::parse(json);
    if (!doc.is_object()) throw BuildError("a tree asset is a JSON object");
    TreeBuilder b(variables, flat->tasks);
    b.Variables(doc.value("variables", nlohmann::json()));
    if (!doc.contains("root")) throw BuildError("the tree has no \"root\"");
    root = b.Task(doc["root"], "root");
  } catch (const std::exception& e) {
    const std::string message = std::string("BehaviorTree: cannot load the tree of '") +
                                (gameObject() ? name() : std::string()) + "': " + e.what();
    engine::Log::Error(message);
    if (error) *error = message;
    return false;
  }
  // Sized once, after all tasks are known; RunSlow holds references to nodes, which a later resize
  // would invalidate.
  flat->nodes.resize(flat->tasks.size());
  for (size_t i = 0; i < flat->tasks.size(); ++i) {
    Task& t = *flat->tasks[i];
    t.owner_ = this;
    flat->nodes[i].parent = t.parent_;
  }
  // Positions are in tree order, so a task's subtree ends where its last child's does.
  for (size_t i = flat->tasks.size(); i-- > 0;) {
    // Going backwards means the children's ends are known before their parent's. With ids 0 root,
    // 1 A, 2 A's child and 3 B, the ends come out as 4 for B, 3 for A's child, 3 for A and 4 for
    // the root.
    const auto& children = flat->tasks[i]->children();
    flat->nodes[i].end = children.empty()
                             ? static_cast<uint32_t>(i) + 1
                             : flat->nodes[static_cast<size_t>(children.back()->id)].end;
  }
  // Works on flat_, so it has to come before the new tree is moved in.
  DetachTasks();
  lateTasks_.clear();
  fixedTasks_.clear();
  contactTasks_.clear();
  // A walk still on the old tree keeps it until the walk ends.
  if (walkDepth_ > 0) retired_.push_back(flat_);
  root_ = std::move(root);
  flat_ = std::move(flat);
  variables_ = std::move(variables);
  // Loading does not start the tree, even when the old one was running; EnableBehavior has to be
  // called for that.
  status_ = BehaviorStatus::Inactive;
  return true;
}

void BehaviorTree::DeclareFields(engine::FieldDeclaration<BehaviorTree>& d) {
  d.Member("startWhenEnabled", &BehaviorTree::startWhenEnabled)
      .Member("pauseWhenDisabled", &BehaviorTree::pauseWhenDisabled)
      .Member("restartWhenComplete", &BehaviorTree::restartWhenComplete)
      .Member("resetValuesOnRestart", &BehaviorTree::resetValuesOnRestart)
      .Asset<engine::TextAsset>("tree", "TextAsset", &BehaviorTree::treeAsset,
                                &BehaviorTree::set_treeAsset);
}

// The asset stays set even when its tree fails to load, so treeAsset() need not match the tree in
// use.
void BehaviorTree::set_treeAsset(std::shared_ptr<engine::TextAsset> asset) {
  treeAsset_ = std::move(asset);
  if (treeAsset_) LoadTree(treeAsset_->text());
}

bool BehaviorTree::LoadTreeFromResources(std::string_view name, std::string* error) {
  auto asset = engine::Resources::Load<engine::TextAsset>(name);
  if (!asset) {
    const std::string message = "BehaviorTree: no tree asset named " + std::string(name);
    engine::Log::Error(message);
    if (error) *error = message;
    return false;
  }
  return LoadTree(asset->text(), error);
}

// Call only from inside a catch block: the bare throw rethrows the current exception to learn its
// type, and without one it would terminate the program.
TaskStatus BehaviorTree::HookFailed(Task& task, const char* hook) {
  const std::string where =
      std::string("BehaviorTree: ") + std::string(task.ClassName()) + "." + hook + " failed";
  try {
    throw;
  } catch (const std::exception& e) {
    engine::Log::Error(where + ": " + e.what());
  } catch (...) {
    engine::Log::Error(where);
  }
  return TaskStatus::Failure;
}

// Returns false when fn threw. Whatever fn was to assign keeps its earlier value, which callers
// use to preset a result.
template <class Fn>
bool BehaviorTree::Guard(Task& task, const char* hook, Fn&& fn) {
  try {
    fn();
    return true;
  } catch (...) {
    HookFailed(task, hook);
  }
  return false;
}

// One task's exception does not keep the hook from the tasks after it, as each call has its own
// Guard.
template <class Fn>
void BehaviorTree::ForEachTask(const char* hook, Fn&& fn) {
  // A hook may load another tree into this component: the walk ends with the tree it began on.
  const std::shared_ptr<Flat> flat = flat_;
  for (size_t i = 0; i < flat->tasks.size() && flat_ == flat; ++i) {
    TaskPtr t = flat->tasks[i];
    Guard(*t, hook, [&] { fn(*t); });
  }
}

template <class Fn>
void BehaviorTree::ForEachRunningTask(const std::vector<uint32_t>& tasks, const char* hook,
                                      Fn&& fn) {
  if (tasks.empty()) return;
  const std::shared_ptr<Flat> flat = flat_;
  for (size_t i = 0; i < tasks.size() && flat_ == flat; ++i) {
    // Checked right before each call, so a task ended by an earlier hook of the same pass is
    // passed over.
    if (!flat->nodes[tasks[i]].running) continue;
    Task& t = *flat->tasks[tasks[i]];
    Guard(t, hook, [&] { fn(t); });
  }
}

// Handles what the inline path in RunAt does not: a task's first tick, parents, and leaves without
// a fast update. OnStart and the first update happen in the same tick.
TaskStatus BehaviorTree::RunSlow(uint32_t index) {
  // The walked tree's nodes never move: a hook that loads another tree retires this one.
  Flat& f = Walked();
  Node& n = f.nodes[index];
  Task& task = *f.tasks[index];
  if (!n.running) {
    n.running = true;
    // A task whose OnStart throws never counts as started: it fails without an update and without
    // OnEnd.
    if (!Guard(task, "OnStart", [&] { task.OnStart(); })) {
      n.running = false;
      n.status = static_cast<uint8_t>(TaskStatus::Failure);
      return TaskStatus::Failure;
    }
  }
  // Stays Failure when the update throws, so the task then ends through EndRun with its OnEnd.
  TaskStatus s = TaskStatus::Failure;
  // Leaves go straight to their update; parents decide from their children.
  if (n.parent)
    Guard(task, "OnUpdate", [&] { s = task.Tick(*this); });
  else if (n.fast.fn)
    Guard(task, "OnUpdate", [&] { s = n.fast.fn(f.tasks[index], n.fast.a, n.fast.b); });
  else
    Guard(task, "OnUpdate", [&] { s = task.OnUpdate(); });
  if (s != TaskStatus::Running) return EndRun(n, task, s);
  n.status = static_cast<uint8_t>(s);
  return s;
}

// Status and flag are written before OnEnd, so the hook sees the final result, and an abort made
// from inside it finds the task no longer running and does not call OnEnd twice.
TaskStatus BehaviorTree::EndRun(Node& n, Task& task, TaskStatus s) {
  n.status = static_cast<uint8_t>(s);
  n.running = false;
  Guard(task, "OnEnd", [&] { task.OnEnd(); });
  return s;
}

// Returns at once for a task that is not running, without looking at its subtree. Only the running
// flag changes; the last recorded status stays.
void BehaviorTree::AbortAt(uint32_t index) {
  Flat& f = Walked();
  Node& n = f.nodes[index];
  if (!n.running) return;
  // Each child's end is the next sibling's index. For a root with end 4 whose first child ends at
  // 3, c goes 1, 3 and stops at 4.
  for (uint32_t c = index + 1; c < n.end; c = f.nodes[c].end) AbortAt(c);
  n.running = false;
  Task& task = *f.tasks[index];
  Guard(task, "OnEnd", [&] { task.OnEnd(); });
}

TaskStatus BehaviorTree::StatusAt(uint32_t index) const {
  return index < flat_->nodes.size() ? static_cast<TaskStatus>(flat_->nodes[index].status)
                                     : TaskStatus::Inactive;
}

bool BehaviorTree::RunningAt(uint32_t index) const {
  return index < flat_->nodes.size() && flat_->nodes[index].running;
}

// Also runs when a completed tree is enabled again, so OnAwake can come more than once in a task's
// life.
void BehaviorTree::StartTree() {
  if (!root_) return;
  status_ = BehaviorStatus::Running;
  ForEachTask("OnAwake", [](Task& t) { t.OnAwake(); });
  // Cleared before refilling; otherwise a second start would list each task twice and call its
  // hooks twice per frame.
  lateTasks_.clear();
  fixedTasks_.clear();
  contactTasks_.clear();
  Flat& f = *flat_;
  for (size_t i = 0; i < f.tasks.size(); ++i) {
    Task& t = *f.tasks[i];
    // Parents get an empty entry, which sends RunAt to RunSlow and so to their Tick.
    f.nodes[i].fast = f.nodes[i].parent ? FastUpdate{} : t.GetFastUpdate();
    if (t.WantsLateUpdate()) lateTasks_.push_back(static_cast<uint32_t>(i));
    if (t.WantsFixedUpdate()) fixedTasks_.push_back(static_cast<uint32_t>(i));
    if (t.WantsContacts()) contactTasks_.push_back(static_cast<uint32_t>(i));
  }
}

void BehaviorTree::StopTree() {
  if (root_ && (status_ == BehaviorStatus::Running || status_ == BehaviorStatus::Paused)) {
    // The current tree, whatever a walk is on.
    Flat* walking = walking_;
    // AbortAt works on Walked(), which during a walk may be a tree already replaced. Pointing
    // walking_ at flat_ makes it end the current tree, and the old value is put back for the outer
    // walk.
    walking_ = flat_.get();
    AbortAt(0);
    walking_ = walking;
  }
  // Completed is kept, so a finished tree still reports that after a stop.
  if (status_ != BehaviorStatus::Inactive && status_ != BehaviorStatus::Completed)
    status_ = BehaviorStatus::Inactive;
}

// A paused tree goes on where it was, its tasks still running and without a new OnAwake; an
// inactive or completed one starts from the beginning.
void BehaviorTree::EnableBehavior() {
  if (status_ == BehaviorStatus::Paused) {
    status_ = BehaviorStatus::Running;
    ForEachTask("OnPause", [](Task& t) { t.OnPause(false); });
    return;
  }
  if (status_ == BehaviorStatus::Running) return;
  StartTree();
}

void BehaviorTree::DisableBehavior(bool pause) {
  if (status_ == BehaviorStatus::Running && pause) {
    status_ = BehaviorStatus::Paused;
    ForEachTask("OnPause", [](Task& t) { t.OnPause(true); });
    return;
  }
  if (status_ == BehaviorStatus::Running || status_ == BehaviorStatus::Paused) StopTree();
}

void BehaviorTree::Tick() {
  if (status_ != BehaviorStatus::Running || !root_) return;
  Flat* const flat = flat_.get();
  // Saved because a hook may call Tick again; the inner call must hand the outer walk its tree
  // back.
  Flat* const outer = walking_;
  walking_ = flat;
  ++walkDepth_;
  const TaskStatus s = RunAt(0);
  --walkDepth_;
  walking_ = outer;
  // Worked out before retired_ is cleared, since that may free the tree flat points to.
  const bool replaced = flat != flat_.get();  // a hook loaded another tree
  if (walkDepth_ == 0) retired_.clear();
  if (s == TaskStatus::Running) return;
  if (replaced || status_ != BehaviorStatus::Running) return;  // a hook replaced or stopped it
  status_ = BehaviorStatus::Completed;
  ForEachTask("OnBehaviorComplete", [](Task& t) { t.OnBehaviorComplete(); });
  // An OnBehaviorComplete hook may have started the tree again or loaded another; the status is
  // then no longer Completed and the automatic restart is dropped.
  if (!restartWhenComplete || status_ != BehaviorStatus::Completed) return;
  ForEachTask("OnBehaviorRestart", [](Task& t) { t.OnBehaviorRestart(); });
  if (resetValuesOnRestart) ForEachTask("OnReset", [](Task& t) { t.OnReset(); });
  // Restarts without StartTree, so OnAwake is not repeated and the hook lists stay as they are.
  // The root runs on the next Tick.
  status_ = BehaviorStatus::Running;
}

SharedVariablePtr BehaviorTree::GetVariable(std::string_view name) const {
  auto it = variables_.find(name);
  return it == variables_.end() ? nullptr : it->second;
}

// Replaces the map entry only. Tasks were handed their variables at load and are not rebound here,
// so to change a value they see, set it on the existing variable. A null variable is stored as
// such, and a later LoadTree drops all entries.
void BehaviorTree::SetVariable(std::string name, SharedVariablePtr variable) {
  if (variable) variable->name = name;
  variables_[std::move(name)] = std::move(variable);
}

void BehaviorTree::Start() {
  started_ = true;
  if (startWhenEnabled) EnableBehavior();
}

void BehaviorTree::OnEnable() {
  // The first enable waits for Start; later ones resume or restart the tree.
  if (started_ && startWhenEnabled) EnableBehavior();
}

void BehaviorTree::OnDisable() {
  DisableBehavior(pauseWhenDisabled);
}

void BehaviorTree::Update() {
  Tick();
}

void BehaviorTree::LateUpdate() {
  if (status_ != BehaviorStatus::Running) return;
  ForEachRunningTask(lateTasks_, "OnLateUpdate", [](Task& t) { t.OnLateUpdate(); });
}

void BehaviorTree::FixedUpdate() {
  if (status_ != BehaviorStatus::Running) return;
  ForEachRunningTask(fixedTasks_, "OnFixedUpdate", [](Task& t) { t.OnFixedUpdate(); });
}

namespace {

// The contact points at the caller's collision data, so a task must not keep it beyond the hook.
PhysicsContact ContactOf(const engine::Collision& c) {
  PhysicsContact contact;
  contact.collision = &c;
  contact.other = c.gameObjectHandle;
  return contact;
}
PhysicsContact ContactOf(const engine::Collision2D& c) {
  PhysicsContact contact;
  contact.collision2D = &c;
  contact.other = c.gameObjectHandle;
  return contact;
}
PhysicsContact ContactOf(engine::Collider* other) {
  PhysicsContact contact;
  contact.collider = other;
  // With a null collider the contact keeps its default handle.
  if (other) contact.other = other->gameObject()->handle();
  return contact;
}
PhysicsContact ContactOf(engine::Collider2D* other) {
  PhysicsContact contact;
  contact.collider2D = other;
  if (other) contact.other = other->gameObject()->handle();
  return contact;
}

}  // namespace

// The contact messages arrive whether or not the component is enabled; a tree that is not
// running (paused, stopped, disabled) has no running task to tell.
#define BT_CONTACT_HOOK(Hook, Param)                                             \
  void BehaviorTree::Hook(Param c) {                                             \
    if (status_ != BehaviorStatus::Running) return;                              \
    const PhysicsContact contact = ContactOf(c);                                 \
    ForEachRunningTask(contactTasks_, #Hook, [&](Task& t) { t.Hook(contact); }); \
  }
// The parameter type picks the ContactOf overload, and the hook's name serves both as the task
// method to call and as the text in the log.
BT_CONTACT_HOOK(OnCollisionEnter, const engine::Collision&)
BT_CONTACT_HOOK(OnCollisionExit, const engine::Collision&)
BT_CONTACT_HOOK(OnTriggerEnter, engine::Collider*)
BT_CONTACT_HOOK(OnTriggerExit, engine::Collider*)
BT_CONTACT_HOOK(OnCollisionEnter2D, const engine::Collision2D&)
BT_CONTACT_HOOK(OnCollisionExit2D, const engine::Collision2D&)
BT_CONTACT_HOOK(OnTriggerEnter2D, engine::Collider2D*)
BT_CONTACT_HOOK(OnTriggerExit2D, engine::Collider2D*)
#undef BT_CONTACT_HOOK

void BehaviorTree::OnDestroy() {
  // Stopping comes first so that OnEnd runs while tasks still have their owner, and so that
  // DetachTasks copies back flags that are already cleared.
  StopTree();
  DetachTasks();
}

}  // namespace bt
