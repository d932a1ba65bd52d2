// Lua-scripted tasks in trees run by the engine: the module's hooks, the per-class module
// cache, statuses from Lua, and shared Lua variables.
#include <gtest/gtest.h>

#include "host/behaviortree/lua_task.h"
#include "host/behaviortree/shared_lua_variables.h"
#include "platform/behaviortree/behavior_tree.h"
#include "platform/engine/core/game_object.h"
#include "tests/support/host_fixture.h"

namespace apphost_test {
namespace {

using AppFramework::LuaAction;
using AppFramework::LuaConditional;

// Records every hook as "<task id>:<hook>[(arg)]" and answers OnUpdate from a per-task script.
constexpr const char* kProbeModule = R"lua(
  loads = (loads or 0) + 1
  calls = calls or {}
  local M = {}
  local function note(task, hook, arg)
    calls[#calls + 1] = task.friendlyName .. ":" .. hook .. (arg ~= nil and "(" .. tostring(arg) .. ")" or "")
  end
  local scripts = {}   -- per-task state, keyed by the task object
  for _, hook in ipairs({"OnAwake", "OnStart", "OnEnd", "OnPause", "OnReset", "OnBehaviorComplete",
                         "OnBehaviorRestart", "OnLateUpdate"}) do
    M[hook] = function(task, arg) note(task, hook, arg) end
  end
  function M.OnUpdate(task)
    note(task, "OnUpdate")
    scripts[task] = (scripts[task] or 0) + 1
    if task.friendlyName:find("^run") and scripts[task] < 2 then return TaskStatus.Running end
    return TaskStatus.Success
  end
  return M
)lua";

class LuaTaskTest : public HostFixture {
 protected:
  void SetUp() override {
    LuaAction::tables.clear();
    LuaConditional::tables.clear();
    WriteLua("probe", kProbeModule);
    WriteLua("no_update", "return { OnStart = function(task) started = (started or 0) + 1 end }");
    WriteLua("not_a_table", "return 42");
    WriteLua("bad_status", "return { OnUpdate = function() return 'yes' end }");
    Start();
  }
  void Start() {
    ASSERT_TRUE(StartHost());
    AppFramework::LuaManager::Instanse()->InitStart();
    Run(R"(
      function makeTree(json, restart)
        local go = GameObject.New("agent")
        local tree = go:AddComponent(BehaviorTree)
        tree.restartWhenComplete = restart or false
        local ok, err = tree:LoadTree(json)
        assert(ok, err)
        return tree
      end
      function callsText() return table.concat(calls or {}, " ") end
    )");
  }
  std::string Eval(const std::string& expr) {
    auto r = L().DoString("return tostring(" + expr + ")", "eval");
    return r && !r->empty() ? std::get<std::string>((*r)[0]) : "<error>";
  }
};

TEST_F(LuaTaskTest, HooksArriveInLifeCycleOrderWithTheTaskFirst) {
  Run(R"(tree = makeTree([[{"root":{"type":"Sequence","children":[
          {"type":"LuaAction","name":"run1","fields":{"ScriptPath":"probe"}},
          {"type":"LuaConditional","name":"c","fields":{"ScriptPath":"probe"}}]}}]], true))");
  Step(0.02);
  EXPECT_EQ(Eval("callsText()"),
            "run1:OnAwake c:OnAwake run1:OnStart run1:OnUpdate run1:OnLateUpdate");
  Run("calls = {}");
  Step(0.02);
  EXPECT_EQ(
      Eval("callsText()"),
      "run1:OnUpdate run1:OnEnd c:OnStart c:OnUpdate c:OnEnd "
      "run1:OnBehaviorComplete c:OnBehaviorComplete run1:OnBehaviorRestart c:OnBehaviorRestart");
  Run("calls = {}; tree:DisableBehavior(true); tree:EnableBehavior()");
  EXPECT_EQ(Eval("callsText()"),
            "run1:OnPause(true) c:OnPause(true) run1:OnPause(false) c:OnPause(false)");
}

TEST_F(LuaTaskTest, TasksOfOneScriptPathShareOneRequire) {
  Run(R"(makeTree([[{"root":{"type":"Parallel","children":[
          {"type":"LuaAction","name":"a","fields":{"ScriptPath":"probe"}},
          {"type":"LuaAction","name":"b","fields":{"ScriptPath":"probe"}},
          {"type":"LuaAction","name":"c","fields":{"ScriptPath":"probe"}}]}}]]))");
  Step(0.02);
  EXPECT_EQ(Eval("loads"), "1");
  ASSERT_EQ(LuaAction::tables.size(), 1u);
  EXPECT_TRUE(LuaAction::tables.at("probe")->table.IsAlive());
}

TEST_F(LuaTaskTest, MissingOnUpdateTicksInactiveAndEmptyScriptPathDoesNothing) {
  Run(R"(tree = makeTree([[{"root":{"type":"Parallel","children":[
          {"type":"LuaAction","name":"n","fields":{"ScriptPath":"no_update"}},
          {"type":"LuaAction","name":"e","fields":{"ScriptPath":""}}]}}]]))");
  Step(0.02);
  auto* tree = engine::GameObject::Find("agent")->GetComponent<bt::BehaviorTree>();
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->tasks()[1]->status(), bt::TaskStatus::Inactive);
  EXPECT_EQ(tree->tasks()[2]->status(), bt::TaskStatus::Inactive);
  EXPECT_EQ(Eval("started"), "1");
  EXPECT_EQ(LuaAction::tables.count(""), 0u);
}

TEST_F(LuaTaskTest, CastFailuresAreLoggedAndTheTaskFails) {
  Run(R"(makeTree([[{"root":{"type":"LuaAction","fields":{"ScriptPath":"not_a_table"}}}]]))");
  Step(0.02);
  EXPECT_TRUE(
      log_.Contains(engine::LogLevel::Error, "require(\"not_a_table\") did not return a table"));
  Run(R"(bad = makeTree([[{"root":{"type":"LuaConditional","fields":{"ScriptPath":"bad_status"}}}]]))");
  Step(0.02);
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "OnUpdate must return a TaskStatus"));
  EXPECT_EQ(Eval("bad.ExecutionStatus == BehaviorStatus.Completed"), "true");
}

// What OnUpdate returns, read on the tick that starts the task and on a later one (a running task
// is ticked through the tree's plain update): only the four numbers are statuses.
TEST_F(LuaTaskTest, OnlyTheFourStatusNumbersAreStatusesOnEveryTick) {
  WriteLua("answer", R"(return { OnUpdate = function(task)
    lastTask = task
    ticks = ticks + 1
    if ticks == 1 and runFirst then return TaskStatus.Running end
    return answer()
  end })");
  struct Case {
    const char* result;
    const char* status;
    const char* error;  // logged, when any
  };
  const Case cases[] = {
      {"TaskStatus.Success", "2", nullptr},
      {"0", "0", nullptr},
      {"1", "1", nullptr},
      {"2.5", "1", "OnUpdate must return a TaskStatus"},
      {"'3'", "1", "OnUpdate must return a TaskStatus"},
      {"4", "1", "OnUpdate must return a TaskStatus"},
      {"-1", "1", "OnUpdate must return a TaskStatus"},
      {"nil", "1", "OnUpdate must return a TaskStatus"},
      {"error('update broke')", "1", "update broke"},
  };
  for (bool runFirst : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.result) + (runFirst ? " after a running tick" : " at once"));
      log_.sink().Clear();
      Run(std::string("ticks = 0; runFirst = ") + (runFirst ? "true" : "false") +
          "; answer = function() return " + c.result + " end\n" +
          R"(makeTree([[{"root":{"type":"LuaAction","fields":{"ScriptPath":"answer"}}}]]))");
      Step(0.02, runFirst ? 2 : 1);
      EXPECT_EQ(Eval("ticks"), runFirst ? "2" : "1");
      EXPECT_EQ(Eval("lastTask.status"), c.status);
      if (c.error)
        EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, c.error));
      else
        EXPECT_FALSE(log_.Contains(engine::LogLevel::Error, "OnUpdate"));
    }
  }
}

TEST_F(LuaTaskTest, ReplacedStateMakesTheNextTaskRequireAgain) {
  Run(R"(makeTree([[{"root":{"type":"LuaAction","name":"a","fields":{"ScriptPath":"probe"}}}]]))");
  Step(0.02);
  auto stale = LuaAction::tables.at("probe");
  host_.reset();  // the Lua state closes with the host
  EXPECT_FALSE(stale->table.IsAlive());
  Start();
  Run(R"(makeTree([[{"root":{"type":"LuaAction","name":"b","fields":{"ScriptPath":"probe"}}}]]))");
  Step(0.02);
  EXPECT_EQ(Eval("loads"), "1") << "required in the new state";
  EXPECT_NE(LuaAction::tables.at("probe"), stale);
  EXPECT_TRUE(LuaAction::tables.at("probe")->table.IsAlive());
  EXPECT_EQ(Eval("callsText()"), "b:OnAwake b:OnStart b:OnUpdate b:OnEnd b:OnBehaviorComplete");
}

TEST_F(LuaTaskTest, TaskExposesItsOwnersObjectAndTransform) {
  WriteLua("owner", R"(return { OnUpdate = function(task)
      seen = task.gameObject.name .. "/" .. tostring(task.transform == task.gameObject.transform)
      return TaskStatus.Success end })");
  Run(R"(makeTree([[{"root":{"type":"LuaAction","fields":{"ScriptPath":"owner"}}}]]))");
  Step(0.02);
  EXPECT_EQ(Eval("seen"), "agent/true");
}

// A running task hears the collisions and triggers of its tree's object, 2D and 3D, with the
// collision record or the other collider; a task that has ended hears nothing.
TEST_F(LuaTaskTest, RunningTasksSeeTheirObjectsCollisionsAndTriggers) {
  WriteLua("contacts", R"(
    local M = { seen = {} }
    local function note(task, text) M.seen[#M.seen + 1] = task.friendlyName .. ":" .. text end
    function M.OnUpdate(task) return task.friendlyName == "done" and TaskStatus.Success or TaskStatus.Running end
    function M.OnCollisionEnter2D(task, c) note(task, "enter2D " .. c.gameObject.name .. " " .. #c.contacts) end
    function M.OnCollisionExit2D(task, c) note(task, "exit2D " .. c.gameObject.name) end
    function M.OnTriggerEnter2D(task, o) note(task, "trigger2D " .. o.gameObject.name) end
    function M.OnTriggerExit2D(task, o) note(task, "untrigger2D " .. o.gameObject.name) end
    function M.OnCollisionEnter(task, c) note(task, "enter3D " .. c.gameObject.name .. " " .. #c.contacts) end
    function M.OnTriggerEnter(task, o) note(task, "trigger3D " .. o.gameObject.name) end
    return M
  )");
  Run(R"(
    ground = GameObject.New("ground"); ground.transform.position = Vector3.New(0, -1, 0)
    ground:AddComponent(BoxCollider2D).size = Vector2.New(10, 1)
    zone = GameObject.New("zone"); zone.transform.position = Vector3.New(0, 1, 0)
    local box = zone:AddComponent(BoxCollider2D); box.isTrigger = true; box.size = Vector2.New(1, 0.5)
    tree = makeTree([[{"root":{"type":"Parallel","children":[
        {"type":"LuaAction","name":"run","fields":{"ScriptPath":"contacts"}},
        {"type":"LuaConditional","name":"done","fields":{"ScriptPath":"contacts"}}]}}]])
    agent = tree.gameObject; agent.transform.position = Vector3.New(0, 2, 0)
    agent:AddComponent(CircleCollider2D).radius = 0.25
    agent:AddComponent(Rigidbody2D)
    floor = GameObject.New("floor"); floor.transform.position = Vector3.New(20, -1, 0)
    floor:AddComponent(BoxCollider).size = Vector3.New(10, 1, 10)
    sensor = GameObject.New("sensor"); sensor.transform.position = Vector3.New(20, 1, 0)
    sensor:AddComponent(BoxCollider).isTrigger = true
    sensor.transform.localScale = Vector3.New(1, 0.5, 1)
    ball = makeTree([[{"root":{"type":"LuaAction","name":"ball","fields":{"ScriptPath":"contacts"}}}]])
    ball.gameObject.transform.position = Vector3.New(20, 6, 0)  -- after the 2D agent's events
    ball.gameObject:AddComponent(SphereCollider).radius = 0.25
    ball.gameObject:AddComponent(Rigidbody)
  )");
  Step(0.02, 100);
  EXPECT_EQ(Eval("table.concat(require('contacts').seen, ';')"),
            "run:trigger2D zone;run:untrigger2D zone;run:enter2D ground 1;"
            "ball:trigger3D sensor;ball:enter3D floor 1");
  Run("require('contacts').seen = {}; agent.transform.position = Vector3.New(0, 5, 0)");
  Step(0.02, 2);
  EXPECT_EQ(Eval("table.concat(require('contacts').seen, ';')"), "run:exit2D ground");
}

TEST_F(LuaTaskTest, SharedLuaVariablesHoldReferencesOfTheirKindOnly) {
  Run(R"(
    local f = SharedLuaFunction.New()
    assert(f:ToString() == "null" and f:GetValue() == nil)
    local fn = function() return 5 end
    f:SetValue(fn)
    assert(f:GetValue() == fn and f.Value() == 5)
    assert(f:ToString():find("^function"))
    assert(not pcall(f.SetValue, f, {}), "a table is no function")
    f:SetValue(nil)
    assert(f:ToString() == "null")
    local t = SharedLuaTable.New({ hp = 3 })
    assert(t.Value.hp == 3)
    local ok, err = pcall(t.SetValue, t, "text")
    assert(not ok and tostring(err):find("invalid cast"), tostring(err))
  )");
  WriteLua("uses_var", R"(return { OnUpdate = function(task)
      local f = task.Owner:GetVariable("heal")
      healed = f(7)
      return TaskStatus.Success end })");
  Run(R"(
    local tree = makeTree([[{"variables":{"heal":{"type":"SharedLuaFunction"}},
                             "root":{"type":"LuaAction","fields":{"ScriptPath":"uses_var"}}}]])
    tree:SetVariableValue("heal", function(n) return n * 2 end)
  )");
  Step(0.02);
  EXPECT_EQ(Eval("healed"), "14");
}

}  // namespace
}  // namespace apphost_test
