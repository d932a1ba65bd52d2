// Transforms moved from Lua, against the same Lua loop writing plain Lua tables (each loop is
// compiled from the same source text twice, so both sides get their own traces):
//   transform_set_10k      10,000 `o.position = Vector3.New(...)` per frame (bound 5);
//   transform_numeric_10k  10,000 `o:setPosition(x, y, z)` per frame, the transform extensions'
//                          numeric form, against a Lua method storing the three numbers (bound 3).
// Measured with the compiler on, as a released game runs. Development mode (`--lua-timeout`,
// the default there) runs Lua interpreted: its times for the same loops are printed on stderr.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_report.h"
#include "host/extends/extends_lua.h"
#include "platform/engine/base/log.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/lua/stack.h"
#include "platform/lua/state.h"

namespace {

constexpr int kObjects = 10000;

constexpr const char kSetLoop[] =
    "return function(objs, n, t) for i = 1, n do objs[i].position = Vector3.New(t, i, 0) end end";
constexpr const char kNumericLoop[] =
    "return function(objs, n, t) for i = 1, n do objs[i]:setPosition(t, i, 0) end end";

// The moved objects, made once for both states.
const std::vector<engine::Transform*>& Moved() {
  static auto* moved = [] {
    new engine::Engine();
    auto* list = new std::vector<engine::Transform*>();
    for (int i = 0; i < kObjects; ++i)
      list->push_back(engine::GameObject::Create("moved")->transform());
    return list;
  }();
  return *moved;
}

// A started state with the engine types and the extensions, the engine's objects' transforms
// in `transforms` and as many plain tables in `plain`, and the loops under their names.
struct World {
  explicit World(bool compiler) {
    engine::Log::SetStderrEnabled(false);
    const std::vector<engine::Transform*>& moved = Moved();
    lua::State::SetCompilerEnabled(compiler);
    state = std::make_unique<lua::State>();
    state->OpenLibs();
    lua::State::SetCompilerEnabled(true);
    state->Start();
    Extends::RegisterExtendsTypes(*state);
    lua_State* L = state->L();
    lua_createtable(L, kObjects, 0);
    for (int i = 0; i < kObjects; ++i) {
      lua::Push(L, moved[i]);
      lua_rawseti(L, -2, i + 1);
    }
    lua_setglobal(L, "transforms");
    state->DoString(
        "local Plain = {} Plain.__index = Plain "
        "function Plain:setPosition(x, y, z) self.x, self.y, self.z = x, y, z end "
        "plain = {} for i = 1, " +
        std::to_string(kObjects) +
        " do plain[i] = setmetatable({position = Vector3.New(0, 0, 0)}, Plain) end");
    for (const auto& [code, name] : {std::pair{kSetLoop, "setLoopBound"},
                                     {kSetLoop, "setLoopPlain"},
                                     {kNumericLoop, "numericLoopBound"},
                                     {kNumericLoop, "numericLoopPlain"}}) {
      luaL_loadstring(L, code);
      lua_call(L, 0, 1);
      lua_setglobal(L, name);
    }
  }

  // One frame: the loop over all the objects.
  bool Frame(const char* loop, const char* objects, double t) {
    lua_State* L = state->L();
    lua_getglobal(L, loop);
    lua_getglobal(L, objects);
    lua_pushinteger(L, kObjects);
    lua_pushnumber(L, t);
    if (lua_pcall(L, 3, 0, 0) == 0) return true;
    std::fprintf(stderr, "%s: %s\n", loop, lua_tostring(L, -1));
    lua_pop(L, 1);
    return false;
  }

  std::unique_ptr<lua::State> state;
};

World& Released() {
  static World* w = new World(true);
  return *w;
}
World& Development() {
  static World* w = new World(false);
  return *w;
}

void Run(benchmark::State& st, World& w, const char* loop, const char* objects) {
  double t = 0;
  for (auto _ : st)
    if (!w.Frame(loop, objects, t += 1)) {
      st.SkipWithError("loop failed");
      break;
    }
  st.SetItemsProcessed(st.iterations() * kObjects);
}

void BM_SetPlain(benchmark::State& st) {
  Run(st, Released(), "setLoopPlain", "plain");
}
void BM_SetBound(benchmark::State& st) {
  Run(st, Released(), "setLoopBound", "transforms");
}
void BM_NumericPlain(benchmark::State& st) {
  Run(st, Released(), "numericLoopPlain", "plain");
}
void BM_NumericBound(benchmark::State& st) {
  Run(st, Released(), "numericLoopBound", "transforms");
}
void BM_DevSetPlain(benchmark::State& st) {
  Run(st, Development(), "setLoopPlain", "plain");
}
void BM_DevSetBound(benchmark::State& st) {
  Run(st, Development(), "setLoopBound", "transforms");
}
void BM_DevNumericPlain(benchmark::State& st) {
  Run(st, Development(), "numericLoopPlain", "plain");
}
void BM_DevNumericBound(benchmark::State& st) {
  Run(st, Development(), "numericLoopBound", "transforms");
}

}  // namespace

int main(int argc, char** argv) {
  bench::RegisterRounds(
      {{"BM_SetPlain", &BM_SetPlain, "BM_SetBound", &BM_SetBound},
       {"BM_NumericPlain", &BM_NumericPlain, "BM_NumericBound", &BM_NumericBound}},
      5, benchmark::kMicrosecond);
  bench::RegisterRounds(
      {{"BM_DevSetPlain", &BM_DevSetPlain, "BM_DevSetBound", &BM_DevSetBound},
       {"BM_DevNumericPlain", &BM_DevNumericPlain, "BM_DevNumericBound", &BM_DevNumericBound}},
      2, benchmark::kMicrosecond);
  bench::BestTimes times;
  bench::RunBenchmarks(argc, argv, times);
  times.PrintRatio("transform_set_10k", "BM_SetBound", "BM_SetPlain", 5);
  times.PrintRatio("transform_numeric_10k", "BM_NumericBound", "BM_NumericPlain", 3);
  // Development mode, for information: the bound loop's interpreted time against the released
  // plain loop's.
  bench::PrintTimes("transform_set_10k in development mode", times.Ns("BM_DevSetBound"),
                    times.Ns("BM_DevSetPlain"), " (compiler off, plain tables also interpreted)");
  bench::PrintTimes("transform_numeric_10k in development mode", times.Ns("BM_DevNumericBound"),
                    times.Ns("BM_DevNumericPlain"),
                    " (compiler off, plain tables also interpreted)");
  return 0;
}
