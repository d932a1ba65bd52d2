// The binding layer against hand-written Lua C API code doing the same work, measured in the same
// run. Each pair runs identical Lua loops (loaded from the same source text, so both get their own
// JIT traces) or identical host loops; only the binding differs.
//
// Prints:
//   ratio pcall_from_host       <binding / raw>  1.3
//   ratio method_from_lua       <binding / raw>  1.3
//   ratio property_from_lua     <binding / raw>  1.5
//   ratio update_10k            <UpdateBeat dispatch / plain Lua loop over the same closures>  1.5
//   ratio vector3_push          <Vector3 return / three-number return>  2
//   ratio handlers_remove_scale <per-handler removal time at 50,000 / at 5,000>  1.3
//   ratio handlers_remove_dup_scale <the same, for an event that once held a handler twice>  1.3
#include <benchmark/benchmark.h>

#include "bench/bench_report.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/engine/base/log.h"
#include "platform/engine/base/math.h"
#include "platform/engine/core/object.h"
#include "platform/lua/class.h"
#include "platform/lua/looper.h"
#include "platform/lua/state.h"

namespace {

constexpr int kLoop = 1000;  // calls per benchmark iteration for the Lua-side loops
constexpr int kHandlers = 10000;

// The bound engine object.
class Thing : public engine::Object {
 public:
  Thing() : Object("thing") {}
  std::string_view TypeName() const override { return "Thing"; }
  double Add(double x) { return total += x; }
  engine::Vector3 Position() const { return {static_cast<float>(total), 2, 3}; }
  std::tuple<float, float, float> Coords() const { return {static_cast<float>(total), 2, 3}; }
  double total = 0;
  double value = 0;
};

// The hand-written counterpart: a plain userdata.
struct RawThing {
  double total = 0;
  double value = 0;
};
constexpr const char* kRawMeta = "BenchRawThing";
constexpr const char* kRawPropsMeta = "BenchRawProps";

int RawAdd(lua_State* L) {
  auto* t = static_cast<RawThing*>(luaL_checkudata(L, 1, kRawMeta));
  double x = luaL_checknumber(L, 2);
  lua_pushnumber(L, t->total += x);
  return 1;
}

int RawIndex(lua_State* L) {
  auto* t = static_cast<RawThing*>(luaL_checkudata(L, 1, kRawPropsMeta));
  const char* k = luaL_checkstring(L, 2);
  if (std::strcmp(k, "value") == 0) {
    lua_pushnumber(L, t->value);
    return 1;
  }
  if (std::strcmp(k, "Add") == 0) {
    lua_pushcfunction(L, &RawAdd);
    return 1;
  }
  lua_pushnil(L);
  return 1;
}

int RawNewIndex(lua_State* L) {
  auto* t = static_cast<RawThing*>(luaL_checkudata(L, 1, kRawPropsMeta));
  const char* k = luaL_checkstring(L, 2);
  if (std::strcmp(k, "value") == 0) {
    t->value = luaL_checknumber(L, 3);
    return 0;
  }
  return luaL_error(L, "no field %s", k);
}

struct World {
  World() {
    engine::Log::SetStderrEnabled(false);
    state.OpenLibs();
    state.Start();
    lua_State* L = state.L();
    lua::Class<Thing>(state, "Engine", "Thing")
        .Method("Add", &Thing::Add)
        .Method("Position", &Thing::Position)
        .Method("Coords", &Thing::Coords)
        .Property("value", &Thing::value);
    state.SetGlobal("bound", &thing);

    // Raw userdata whose methods come from an __index table, as hand-written bindings do.
    new (lua_newuserdata(L, sizeof(RawThing))) RawThing();
    luaL_newmetatable(L, kRawMeta);
    lua_newtable(L);
    lua_pushcfunction(L, &RawAdd);
    lua_setfield(L, -2, "Add");
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "rawMethods");
    // Raw userdata with hand-written __index / __newindex functions for properties.
    new (lua_newuserdata(L, sizeof(RawThing))) RawThing();
    luaL_newmetatable(L, kRawPropsMeta);
    lua_pushcfunction(L, &RawIndex);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, &RawNewIndex);
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "rawProps");

    // Each loop comes from the same source text, compiled twice.
    MakeLoop("return function(o, n) local s = 0 for i = 1, n do s = s + o:Add(i) end return s end",
             "methodLoopBound");
    MakeLoop("return function(o, n) local s = 0 for i = 1, n do s = s + o:Add(i) end return s end",
             "methodLoopRaw");
    MakeLoop("return function(o, n) for i = 1, n do o.value = o.value + 1 end end",
             "propLoopBound");
    MakeLoop("return function(o, n) for i = 1, n do o.value = o.value + 1 end end", "propLoopRaw");
    state.DoString("local acc = 0 function target(x) acc = acc + x end");
    // vector3_push: the same binding returning a Vector3 table, or the three numbers.
    MakeLoop(
        "return function(o, n) local s = 0 for i = 1, n do local v = o:Position() "
        "s = s + v.x + v.z end return s end",
        "vectorLoop");
    MakeLoop(
        "return function(o, n) local s = 0 for i = 1, n do local x, y, z = o:Coords() "
        "s = s + x + z end return s end",
        "numbersLoop");

    // update_10k: the same 10,000 closures, once on UpdateBeat and once in a plain Lua loop.
    state.DoString(
        "count = 0 handlers = {} "
        "for i = 1, " +
        std::to_string(kHandlers) +
        " do "
        "  local f = function(dt) count = count + 1 end handlers[i] = f UpdateBeat:Add(f) "
        "end "
        "function plainLoop(dt, udt) local h = handlers for i = 1, #h do h[i](dt, udt) end end");
    // handlers_remove_scale: events of N handlers, every handler removed in the order added.
    state.DoString(
        "function fillEvent(n) local ev, fs = NewEvent('bench'), {} "
        "  for i = 1, n do local f = function() end fs[i] = f ev:Add(f) end return ev, fs end "
        "function drainEvent(ev, fs) for i = 1, #fs do ev:Remove(fs[i]) end end "
        // An event that held one handler twice before it was filled.
        "function fillEventDup(n) local ev, fs = NewEvent('bench'), {} "
        "  local g = function() end ev:Add(g) ev:Add(g) ev:Remove(g) ev:Remove(g) "
        "  for i = 1, n do local f = function() end fs[i] = f ev:Add(f) end return ev, fs end");
    lua_settop(L, 0);
  }

  void MakeLoop(const std::string& code, const char* name) {
    auto r = state.DoString(code);
    state.SetGlobal(name, std::get<lua::Function>((*r)[0]));
  }

  Thing thing;
  lua::State state;
};

World& TheWorld() {
  static World* w = new World();
  return *w;
}

void RunLoop(benchmark::State& st, const char* loop, const char* object) {
  World& w = TheWorld();
  lua_State* L = w.state.L();
  lua_getglobal(L, loop);
  int fn = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_getglobal(L, object);
  int obj = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : st) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
    lua_rawgeti(L, LUA_REGISTRYINDEX, obj);
    lua_pushinteger(L, kLoop);
    if (lua_pcall(L, 2, 0, 0) != 0) {
      st.SkipWithError(lua_tostring(L, -1));
      lua_pop(L, 1);
      break;
    }
  }
  luaL_unref(L, LUA_REGISTRYINDEX, fn);
  luaL_unref(L, LUA_REGISTRYINDEX, obj);
  st.SetItemsProcessed(st.iterations() * kLoop);
}

void BM_PcallRaw(benchmark::State& st) {
  World& w = TheWorld();
  lua_State* L = w.state.L();
  lua_getglobal(L, "target");
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  double x = 0;
  for (auto _ : st) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushnumber(L, x += 1);
    if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
  }
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

void BM_PcallBound(benchmark::State& st) {
  World& w = TheWorld();
  lua::Function f = w.state.GetFunction("target");
  double x = 0;
  for (auto _ : st) f.Call(x += 1);
}

void BM_MethodRaw(benchmark::State& st) {
  RunLoop(st, "methodLoopRaw", "rawMethods");
}
void BM_MethodBound(benchmark::State& st) {
  RunLoop(st, "methodLoopBound", "bound");
}
void BM_PropertyRaw(benchmark::State& st) {
  RunLoop(st, "propLoopRaw", "rawProps");
}
void BM_PropertyBound(benchmark::State& st) {
  RunLoop(st, "propLoopBound", "bound");
}

// The plain loop over the same closures, entered from the host the way the looper is.
void BM_Update10kRaw(benchmark::State& st) {
  World& w = TheWorld();
  lua::Function loop = w.state.GetFunction("plainLoop");
  for (auto _ : st) loop.Call(0.016f, 0.016f);
}

void BM_Update10kBound(benchmark::State& st) {
  World& w = TheWorld();
  lua::Looper looper(w.state);
  for (auto _ : st) looper.Update(0.016f, 0.016f);
}

void BM_Vector3Push(benchmark::State& st) {
  RunLoop(st, "vectorLoop", "bound");
}
void BM_NumbersPush(benchmark::State& st) {
  RunLoop(st, "numbersLoop", "bound");
}

// Removing every handler of an event of `count` handlers; filling it is not timed.
void RemoveHandlers(benchmark::State& st, int count, const char* fill = "fillEvent") {
  World& w = TheWorld();
  lua_State* L = w.state.L();
  for (auto _ : st) {
    st.PauseTiming();
    lua_getglobal(L, "drainEvent");
    lua_getglobal(L, fill);
    lua_pushinteger(L, count);
    lua_call(L, 1, 2);
    lua_gc(L, LUA_GCCOLLECT, 0);
    st.ResumeTiming();
    if (lua_pcall(L, 2, 0, 0) != 0) {
      st.SkipWithError(lua_tostring(L, -1));
      lua_pop(L, 1);
      break;
    }
  }
}
constexpr int kRemoveSmall = 5000;
constexpr int kRemoveLarge = 50000;
void BM_RemoveHandlersSmall(benchmark::State& st) {
  RemoveHandlers(st, kRemoveSmall);
}
void BM_RemoveHandlersLarge(benchmark::State& st) {
  RemoveHandlers(st, kRemoveLarge);
}
void BM_RemoveHandlersDupSmall(benchmark::State& st) {
  RemoveHandlers(st, kRemoveSmall, "fillEventDup");
}
void BM_RemoveHandlersDupLarge(benchmark::State& st) {
  RemoveHandlers(st, kRemoveLarge, "fillEventDup");
}

void RegisterAll() {
  bench::RegisterRounds(
      {
          {"BM_PcallRaw", &BM_PcallRaw, "BM_PcallBound", &BM_PcallBound},
          {"BM_MethodRaw", &BM_MethodRaw, "BM_MethodBound", &BM_MethodBound},
          {"BM_PropertyRaw", &BM_PropertyRaw, "BM_PropertyBound", &BM_PropertyBound},
          {"BM_Update10kRaw", &BM_Update10kRaw, "BM_Update10kBound", &BM_Update10kBound},
          {"BM_NumbersPush", &BM_NumbersPush, "BM_Vector3Push", &BM_Vector3Push},
      },
      5);
  // The scale pair swings most with load from elsewhere (its large side leaves the caches):
  // more rounds give each side a quiet one.
  bench::RegisterRounds({{"BM_RemoveHandlersSmall", &BM_RemoveHandlersSmall,
                          "BM_RemoveHandlersLarge", &BM_RemoveHandlersLarge},
                         {"BM_RemoveHandlersDupSmall", &BM_RemoveHandlersDupSmall,
                          "BM_RemoveHandlersDupLarge", &BM_RemoveHandlersDupLarge}},
                        11);
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  bench::BestTimes times;
  bench::RunBenchmarks(argc, argv, times);
  times.PrintRatio("pcall_from_host", "BM_PcallBound", "BM_PcallRaw", 1.3);
  times.PrintRatio("method_from_lua", "BM_MethodBound", "BM_MethodRaw", 1.3);
  times.PrintRatio("property_from_lua", "BM_PropertyBound", "BM_PropertyRaw", 1.5);
  times.PrintRatio("update_10k", "BM_Update10kBound", "BM_Update10kRaw", 1.5);
  times.PrintRatio("vector3_push", "BM_Vector3Push", "BM_NumbersPush", 2);
  times.PrintScaleRatio("handlers_remove_scale", "BM_RemoveHandlersLarge", kRemoveLarge,
                        "BM_RemoveHandlersSmall", kRemoveSmall, 1.3);
  times.PrintScaleRatio("handlers_remove_dup_scale", "BM_RemoveHandlersDupLarge", kRemoveLarge,
                        "BM_RemoveHandlersDupSmall", kRemoveSmall, 1.3);
  return 0;
}
