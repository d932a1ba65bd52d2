// The behaviour-tree package on its own: trees from JSON assets of recording tasks, ticked by a
// real engine frame loop.
#include "platform/behaviortree/behavior_tree.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <deque>
#include <string>
#include <vector>

#include "platform/engine/base/log.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"

namespace bt {
namespace {

// Holds the hook calls of the Probe tasks as text, shared by the whole suite. Trees are built from
// JSON, each Probe appends its label and the hook's name here, and a test ticks the engine or the
// tree and compares the joined text, so the order of calls is checked along with the calls.
// Reading through Journal() empties the list, so a comparison covers what was recorded since the
// last reading. SetUp clears it because a namespace-scope variable outlives a test.
std::vector<std::string> journal;

// Writes "name.Hook" for each call; its statuses come from the "script" field, one per
// update ("S" success, "F" failure, "R" running, "I" inactive), the last repeating.
class Probe : public Action {
 public:
  std::string_view ClassName() const override { return "Probe"; }
  // A name not handled here goes to the base class; one that neither knows, such as "speed" in the
  // bad assets below, makes the load fail.
  bool SetField(std::string_view name, const nlohmann::json& value) override {
    if (name == "script" && value.is_string()) {
      for (char c : value.get<std::string>()) script.push_back(c);
      return true;
    }
    if (name == "label" && value.is_string()) {
      label = value.get<std::string>();
      return true;
    }
    if (name == "throwOnUpdate" && value.is_boolean()) {
      throwOnUpdate = value.get<bool>();
      return true;
    }
    return Action::SetField(name, value);
  }
  bool SetSharedField(std::string_view name, SharedVariablePtr v) override {
    if (name != "counter") return false;
    counter = std::move(v);
    return true;
  }
  void OnAwake() override { Note("Awake"); }
  void OnStart() override { Note("Start"); }
  // The hook is noted before the throw, so a failing update still appears in the journal, but
  // neither the counter nor the script moves on. With "RS" the front letter R is used and removed,
  // then S stays as the last letter and repeats. An empty script, or a letter other than F, R and
  // I, means success.
  TaskStatus OnUpdate() override {
    Note("Update");
    if (throwOnUpdate) throw std::runtime_error("probe broke");
    if (counter) counter->SetValue(std::any_cast<int>(counter->GetValue()) + 1);
    char c = script.empty() ? 'S' : script.front();
    if (script.size() > 1) script.pop_front();
    switch (c) {
      case 'F':
        return TaskStatus::Failure;
      case 'R':
        return TaskStatus::Running;
      case 'I':
        return TaskStatus::Inactive;
      default:
        return TaskStatus::Success;
    }
  }
  void OnEnd() override { Note("End"); }
  void OnPause(bool paused) override { Note(paused ? "Pause(true)" : "Pause(false)"); }
  void OnReset() override { Note("Reset"); }
  void OnBehaviorComplete() override { Note("Complete"); }
  void OnBehaviorRestart() override { Note("Restart"); }
  void OnLateUpdate() override { Note("LateUpdate"); }
  void OnFixedUpdate() override { Note("FixedUpdate"); }

  std::deque<char> script;
  std::string label = "p";
  bool throwOnUpdate = false;
  SharedVariablePtr counter;

 private:
  void Note(const char* hook) { journal.push_back(label + "." + hook); }
};

class BehaviorTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The type is looked up by name when an asset is loaded, so it has to be registered before a
    // test builds a tree.
    RegisterTaskType("Probe", [] { return std::make_shared<Probe>(); });
    journal.clear();
    go = engine::GameObject::Create("agent");
  }
  BehaviorTree* Tree(const std::string& json, bool restart = false) {
    auto* tree = go->AddComponent<BehaviorTree>();
    tree->restartWhenComplete = restart;
    EXPECT_TRUE(tree->LoadTree(json));
    return tree;
  }
  // Label and script go into the JSON unescaped, so they must not contain quotes or backslashes.
  static std::string Leaf(const std::string& label, const std::string& script) {
    return R"({"type":"Probe","fields":{"label":")" + label + R"(","script":")" + script + R"("}})";
  }
  std::string Journal() {
    std::string out;
    for (const auto& j : journal) out += (out.empty() ? "" : " ") + j;
    journal.clear();
    return out;
  }
  engine::Engine engine;
  engine::GameObject* go = nullptr;
  engine::ScopedLogCapture log;
};

TEST_F(BehaviorTreeTest, LifeCycleOrderFromAwakeToComplete) {
  auto* tree = Tree(R"({"root":)" + Leaf("a", "RS") + "}");
  EXPECT_EQ(Journal(), "") << "nothing before the first frame";
  engine.Tick(0.02);  // Start awakes the tree; Update runs it
  EXPECT_EQ(Journal(), "a.Awake a.Start a.Update a.LateUpdate");
  engine.Tick(0.02);
  // The second frame has a fixed step, which comes before Update. S then ends the task within that
  // Update, so no LateUpdate follows.
  EXPECT_EQ(Journal(), "a.FixedUpdate a.Update a.End a.Complete");
  EXPECT_EQ(tree->ExecutionStatus(), BehaviorStatus::Completed);
  engine.Tick(0.02);
  EXPECT_EQ(Journal(), "");
}

TEST_F(BehaviorTreeTest, RestartWhenCompleteRunsAgainWithRestartAndReset) {
  auto* tree = Tree(R"({"root":)" + Leaf("a", "S") + "}", true);
  tree->resetValuesOnRestart = true;
  engine.Tick(0.02);
  // Complete, Restart and Reset fall in the same frame, but Start waits for the next; otherwise a
  // task that succeeds at once would loop within one frame. Awake is not repeated.
  EXPECT_EQ(Journal(), "a.Awake a.Start a.Update a.End a.Complete a.Restart a.Reset");
  engine.Tick(0.02);
  EXPECT_EQ(Journal(), "a.Start a.Update a.End a.Complete a.Restart a.Reset");
  EXPECT_EQ(tree->ExecutionStatus(), BehaviorStatus::Running);
}

TEST_F(BehaviorTreeTest, PauseResumeAndStop) {
  auto* tree = Tree(R"({"root":)" + Leaf("a", "R") + "}");
  engine.Tick(0.02);
  Journal();
  tree->DisableBehavior(true);
  EXPECT_EQ(Journal(), "a.Pause(true)");
  engine.Tick(0.02);
  EXPECT_EQ(Journal(), "") << "a paused tree does not tick";
  tree->EnableBehavior();
  EXPECT_EQ(Journal(), "a.Pause(false)");
  engine.Tick(0.02);
  EXPECT_EQ(Journal(), "a.FixedUpdate a.Update a.LateUpdate");
  // A stop without the pause argument ends the task but does not complete the tree: End comes
  // without Complete, and enabling again awakes the task afresh. The pause above kept the task
  // running, so it went on without a new Start.
  tree->DisableBehavior();
  EXPECT_EQ(Journal(), "a.End");
  EXPECT_EQ(tree->ExecutionStatus(), BehaviorStatus::Inactive);
  tree->EnableBehavior();
  EXPECT_EQ(Journal(), "a.Awake");
}

TEST_F(BehaviorTreeTest, DisablingTheComponentPausesOrStops) {
  auto* tree = Tree(R"({"root":)" + Leaf("a", "R") + "}");
  // With this flag set, switching the component off pauses the tree: the task is told at once,
  // without a frame, and is not ended.
  tree->pauseWhenDisabled = true;
  engine.Tick(0.02);
  Journal();
  tree->set_enabled(false);
  EXPECT_EQ(Journal(), "a.Pause(true)");
  tree->set_enabled(true);
  EXPECT_EQ(Journal(), "a.Pause(false)");
}

// root is the JSON of the root task without the enclosing object, and one entry of ticks is
// compared with one direct call of Tick. The end status is Completed whether the root succeeded or
// failed, so it is the journal that tells how a composite chose its path.
struct CompositeCase {
  const char* name;
  std::string root;
  std::vector<const char*> ticks;  // the journal of each frame after the first
  BehaviorStatus end;
};

TEST_F(BehaviorTreeTest, CompositesAndDecorators) {
  auto L = &BehaviorTreeTest::Leaf;
  // In the first parallel case b's "RF" fails on the second tick, and a, still running, gets its
  // End after b's own. The inverter turns a's success into a failure, which is why the selector
  // goes on to b. With "SF", endOnFailure stops the repeater after its second run in spite of
  // repeatForever.
  const std::vector<CompositeCase> cases = {
      {"sequence stops at the first failure",
       R"({"type":"Sequence","children":[)" + L("a", "S") + "," + L("b", "F") + "," + L("c", "S") +
           "]}",
       {"a.Start a.Update a.End b.Start b.Update b.End"},
       BehaviorStatus::Completed},
      {"sequence resumes its running child",
       R"({"type":"Sequence","children":[)" + L("a", "RS") + "," + L("b", "S") + "]}",
       {"a.Start a.Update", "a.Update a.End b.Start b.Update b.End"},
       BehaviorStatus::Completed},
      {"selector stops at the first success",
       R"({"type":"Selector","children":[)" + L("a", "F") + "," + L("b", "S") + "," + L("c", "S") +
           "]}",
       {"a.Start a.Update a.End b.Start b.Update b.End"},
       BehaviorStatus::Completed},
      {"inactive counts as failure in a selector",
       R"({"type":"Selector","children":[)" + L("a", "I") + "," + L("b", "S") + "]}",
       {"a.Start a.Update a.End b.Start b.Update b.End"},
       BehaviorStatus::Completed},
      {"parallel ticks all children and ends the others on a failure",
       R"({"type":"Parallel","children":[)" + L("a", "R") + "," + L("b", "RF") + "]}",
       {"a.Start a.Update b.Start b.Update", "a.Update b.Update b.End a.End"},
       BehaviorStatus::Completed},
      {"a failure in parallel ends the running tasks inside the other branches",
       R"({"type":"Parallel","children":[{"type":"Sequence","children":[)" + L("a", "R") + "," +
           L("b", "S") + "]}," + L("c", "RF") + "]}",
       {"a.Start a.Update c.Start c.Update", "a.Update c.Update c.End a.End"},
       BehaviorStatus::Completed},
      {"inverter swaps success for failure",
       R"({"type":"Selector","children":[{"type":"Inverter","children":[)" + L("a", "S") + "]}," +
           L("b", "S") + "]}",
       {"a.Start a.Update a.End b.Start b.Update b.End"},
       BehaviorStatus::Completed},
      {"repeater runs its child count times, one run per tick",
       R"({"type":"Repeater","fields":{"count":3},"children":[)" + L("a", "S") + "]}",
       {"a.Start a.Update a.End", "a.Start a.Update a.End", "a.Start a.Update a.End"},
       BehaviorStatus::Completed},
      {"repeater with endOnFailure ends on the failed run",
       R"({"type":"Repeater","fields":{"repeatForever":true,"endOnFailure":true},"children":[)" +
           L("a", "SF") + "]}",
       {"a.Start a.Update a.End", "a.Start a.Update a.End"},
       BehaviorStatus::Completed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one agent, so the previous tree is taken off it at once. The journal is
    // cleared after that, which also drops any line the destruction adds.
    for (auto* old : go->GetComponents<BehaviorTree>()) engine::Object::DestroyImmediate(old);
    journal.clear();
    BehaviorTree* tree = Tree(R"({"root":)" + c.root + "}");
    // The tree is enabled and ticked by hand, without engine frames, so no FixedUpdate or
    // LateUpdate lines mix into the expected text.
    tree->startWhenEnabled = false;
    tree->EnableBehavior();
    journal.erase(std::remove_if(journal.begin(), journal.end(),
                                 [](const std::string& j) { return j.ends_with(".Awake"); }),
                  journal.end());
    for (const char* expected : c.ticks) {
      tree->Tick();
      std::string got = Journal();
      // Completion lines are checked by status below.
      for (const char* strip : {" a.Complete", " b.Complete", " c.Complete"})
        for (size_t p; (p = got.find(strip)) != std::string::npos;)
          got.erase(p, std::strlen(strip));
      EXPECT_EQ(got, expected);
    }
    EXPECT_EQ(tree->ExecutionStatus(), c.end);
  }
}

TEST_F(BehaviorTreeTest, SharedVariablesFromTheAssetReachTheTasks) {
  auto* tree = Tree(R"({"variables":{"hits":{"type":"SharedInt","value":5},
                                      "who":{"type":"SharedString","value":"orc"}},
                        "root":{"type":"Probe","fields":{"script":"R","counter":{"shared":"hits"}}}})");
  // Each of the two frames runs one update, and each update adds 1 to hits: 5 becomes 7.
  engine.Tick(0.02);
  engine.Tick(0.02);
  EXPECT_EQ(std::any_cast<int>(tree->GetVariable("hits")->GetValue()), 7);
  EXPECT_EQ(tree->GetVariable("who")->ToString(), "orc");
  // A value of the wrong kind throws, while a number of another type is converted: 2.9 is stored
  // as 2, the fraction cut off and not rounded.
  EXPECT_THROW(tree->GetVariable("hits")->SetValue(std::string("many")), InvalidCast);
  tree->GetVariable("hits")->SetValue(2.9);
  EXPECT_EQ(tree->GetVariable("hits")->ToString(), "2");
}

TEST_F(BehaviorTreeTest, BadAssetsAreRefusedWithTheReason) {
  // One component takes all the bad assets in turn; root() still being null at the end shows that
  // none left part of a tree behind.
  auto* tree = go->AddComponent<BehaviorTree>();
  const std::pair<const char*, const char*> cases[] = {
      {"not json", "cannot load"},
      {R"({"root":{"type":"Nope"}})", "unknown task class Nope"},
      {R"({"root":{"type":"Probe","fields":{"speed":1}}})", "has no field 'speed'"},
      {R"({"root":{"type":"Probe","fields":{"counter":{"shared":"missing"}}}})",
       "no shared variable"},
      {R"({"variables":{"x":{"type":"SharedWhat"}},"root":{"type":"Probe"}})", "unknown kind"},
      {R"({"variables":{"x":{"type":"SharedInt","value":"7"}},"root":{"type":"Probe"}})",
       "does not fit"},
      {R"({"root":{"type":"Inverter","children":[{"type":"Probe"},{"type":"Probe"}]}})",
       "at most 1"},
  };
  for (const auto& [json, reason] : cases) {
    std::string error;
    EXPECT_FALSE(tree->LoadTree(json, &error)) << json;
    EXPECT_NE(error.find(reason), std::string::npos) << json << " -> " << error;
  }
  EXPECT_EQ(tree->root(), nullptr);
}

// A task whose update loads another tree into its own component.
class Reloader : public Action {
 public:
  std::string_view ClassName() const override { return "Reloader"; }
  // Calling LoadTree here swaps the tree while the Sequence above this task is still being walked;
  // the success returned belongs to the replaced tree.
  TaskStatus OnUpdate() override {
    Owner()->LoadTree(R"({"root":{"type":"Probe","fields":{"label":"new","script":"S"}}})");
    return TaskStatus::Success;
  }
};

TEST_F(BehaviorTreeTest, TreeLoadedByAHookReplacesTheOneBeingWalked) {
  RegisterTaskType("Reloader", [] { return std::make_shared<Reloader>(); });
  auto* tree = Tree(R"({"root":{"type":"Sequence","children":[{"type":"Reloader"},)" +
                    Leaf("old", "S") + "]}}");
  tree->startWhenEnabled = false;
  tree->EnableBehavior();
  tree->Tick();
  // The new asset holds one task, so a size of 1 means the Sequence, the Reloader and old are
  // gone. The load leaves the tree inactive, and with startWhenEnabled off it has to be enabled
  // again.
  ASSERT_EQ(tree->tasks().size(), 1u);
  EXPECT_EQ(tree->ExecutionStatus(), BehaviorStatus::Inactive);
  journal.clear();
  tree->EnableBehavior();
  tree->Tick();
  EXPECT_EQ(Journal(), "new.Awake new.Start new.Update new.End new.Complete");
  EXPECT_EQ(tree->root()->status(), TaskStatus::Success);
}

TEST_F(BehaviorTreeTest, ThrowingTaskIsLoggedAndFails) {
  auto* tree = Tree(R"({"root":{"type":"Probe","fields":{"throwOnUpdate":true}}})");
  engine.Tick(0.02);
  // The exception is caught around the hook, logged with the class name and taken as a failure, so
  // the tree completes and the error does not leave Tick.
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Probe.OnUpdate failed: probe broke"));
  EXPECT_EQ(tree->root()->status(), TaskStatus::Failure);
  EXPECT_EQ(tree->ExecutionStatus(), BehaviorStatus::Completed);
}

TEST_F(BehaviorTreeTest, FixedUpdateReachesRunningTasksOnly) {
  Tree(R"({"root":{"type":"Sequence","children":[)" + Leaf("a", "R") + "," + Leaf("b", "S") +
       "]}}");
  engine.Tick(0.02);
  Journal();
  engine.Tick(0.05);  // at least one fixed step
  // The text is searched and not compared whole, because the frame may hold more than one fixed
  // step. a stays at R, so the sequence does not reach b, which must get no FixedUpdate.
  const std::string j = Journal();
  EXPECT_NE(j.find("a.FixedUpdate"), std::string::npos) << j;
  EXPECT_EQ(j.find("b.FixedUpdate"), std::string::npos) << j;
}

}  // namespace
}  // namespace bt
