// One engine frame with 1,000 behaviour trees of 10 running Lua actions each (10,000 OnUpdate
// calls) against 10,000 raw pcalls of the same Lua function with a task-like argument.
// Prints "ratio bt_tick_1k <value> 2".
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_host.h"
#include "bench/bench_report.h"

namespace {

constexpr int kTrees = 1000;
constexpr int kTasks = 10;

constexpr const char* kModule = R"(
  local M = {}
  local Running = 3
  function M.OnUpdate(task) return Running end
  return M
)";

void BM_TreeFrame(benchmark::State& state) {
  bench::BenchHost host;
  if (!host.ok()) return state.SkipWithError("host did not start");
  host.WriteModule("bench_task", kModule);
  std::string children;
  for (int i = 0; i < kTasks; ++i)
    children +=
        std::string(i ? "," : "") + R"({"type":"LuaAction","fields":{"ScriptPath":"bench_task"}})";
  const std::string tree = R"({"root":{"type":"Parallel","children":[)" + children + "]}}";
  lua_State* L = host.state().L();
  lua_pushstring(L, tree.c_str());
  lua_setglobal(L, "treeJson");
  if (luaL_dostring(L,
                    "for i = 1, 1000 do\n"
                    "  local t = GameObject.New('agent'):AddComponent(BehaviorTree)\n"
                    "  assert(t:LoadTree(treeJson))\n"
                    "end") != 0)
    return state.SkipWithError(lua_tostring(L, -1));
  host.host().Tick(0.016);  // start and awake every tree
  for (auto _ : state) host.host().Tick(0.016);
}

void BM_RawPcalls(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  luaL_dostring(L, "function OnUpdate(task) return 3 end");
  lua_getglobal(L, "OnUpdate");
  const int fn = luaL_ref(L, LUA_REGISTRYINDEX);
  std::vector<int> tasks;
  for (int i = 0; i < kTrees * kTasks; ++i) {
    lua_newtable(L);
    tasks.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
  }
  for (auto _ : state) {
    int running = 0;
    for (int task : tasks) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
      lua_rawgeti(L, LUA_REGISTRYINDEX, task);
      if (lua_pcall(L, 1, 1, 0) == 0) {
        running += lua_tonumber(L, -1) == 3;
        lua_pop(L, 1);
      } else {
        lua_pop(L, 1);
      }
    }
    benchmark::DoNotOptimize(running);
  }
  lua_close(L);
}

// The two sides run in alternating rounds and each keeps its fastest, so a burst of load from
// elsewhere on the machine does not land on one side only.
constexpr int kRounds = 5;

void RegisterAll() {
  for (int round = 0; round < kRounds; ++round) {
    const std::string suffix = "/round:" + std::to_string(round);
    benchmark::RegisterBenchmark(("BM_RawPcalls" + suffix).c_str(), &BM_RawPcalls)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_TreeFrame" + suffix).c_str(), &BM_TreeFrame)
        ->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  bench::BestTimes times;
  bench::RunBenchmarks(argc, argv, times);
  if (times.Ns("BM_TreeFrame") > 0)
    std::fprintf(stderr, "bt tick: %.0f ns per task, raw pcall %.0f ns\n",
                 times.Ns("BM_TreeFrame") / (kTrees * kTasks),
                 times.Ns("BM_RawPcalls") / (kTrees * kTasks));
  times.PrintRatio("bt_tick_1k", "BM_TreeFrame", "BM_RawPcalls", 2);
  return 0;
}
